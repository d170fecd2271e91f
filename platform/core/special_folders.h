#pragma once
// The Windows special folders on Linux. The environment is read at every call, so a
// test redirects each folder with environment variables. Results have no trailing '/';
// nothing is created.
//   user profile             $HOME
//   user application data    $XDG_DATA_HOME, else ~/.local/share
//   common application data  $ORV_COMMON_APPDATA, else /var/lib when writable, else
//                            the user application data
//   documents                $XDG_DOCUMENTS_DIR, else $HOME
//   temporary folder         the first of TMPDIR, TEMP, TMP that is set, else
//                            $XDG_CACHE_HOME or ~/.cache
// An empty variable counts as unset. Without $HOME the account's home folder is used;
// when there is none either (or it is "/"), orv::EDirectoryNotFoundException is thrown.
#include <string>

namespace orv::platform {

std::string userProfileFolder();
std::string userAppDataFolder();
std::string commonAppDataFolder();
std::string documentsFolder();
std::string tempFolder();

// True when folder is an existing folder we may create files in.
bool isWritableFolder(const std::string& folder);

} // namespace orv::platform
