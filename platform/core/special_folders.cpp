// Special folders from the environment, read at every call (see special_folders.h).
#include "platform/core/special_folders.h"

#include "platform/core/exceptions.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <initializer_list>
#include <optional>
#include <vector>

namespace orv::platform {

namespace {

// A variable's value without trailing '/', or nothing when unset or empty.
std::optional<std::string> folderFromEnv(const char* name) {
    const char* value = std::getenv(name);
    if (!value || !*value) return std::nullopt;
    // Trailing slashes are dropped, but a lone "/" is kept: "/tmp//" becomes "/tmp", while "/"
    // stays "/".
    std::string folder = value;
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    return folder;
}

std::string homeFolder() {
    if (auto home = folderFromEnv("HOME")) return *home;
    // This is storage for the strings of the account entry; when the entry needs more, getpwuid_r
    // fails with ERANGE and the exception below is thrown.
    std::vector<char> buffer(16384);
    passwd entry;
    passwd* found = nullptr;
    // The account's home counts only when it is set, non-empty and not "/".
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir &&
        *found->pw_dir && std::string(found->pw_dir) != "/")
        return found->pw_dir;
    throw EDirectoryNotFoundException("The user profile folder is unknown: HOME is not set");
}

} // namespace

std::string userProfileFolder() { return homeFolder(); }

std::string userAppDataFolder() {
    if (auto folder = folderFromEnv("XDG_DATA_HOME")) return *folder;
    return homeFolder() + "/.local/share";
}

std::string commonAppDataFolder() {
    if (auto folder = folderFromEnv("ORV_COMMON_APPDATA")) return *folder;
    // The access check uses the real user, so an ordinary account usually falls through to its own
    // application data.
    if (isWritableFolder("/var/lib")) return "/var/lib";
    return userAppDataFolder();
}

std::string documentsFolder() {
    if (auto folder = folderFromEnv("XDG_DOCUMENTS_DIR")) return *folder;
    return homeFolder();
}

std::string tempFolder() {
    // The order matters: TMPDIR wins over TEMP, and TEMP over TMP; an empty one is skipped like an
    // unset one.
    for (const char* name : {"TMPDIR", "TEMP", "TMP"})
        if (auto folder = folderFromEnv(name)) return *folder;
    // With none of the three set, the result is the cache folder, not /tmp.
    if (auto folder = folderFromEnv("XDG_CACHE_HOME")) return *folder;
    return homeFolder() + "/.cache";
}

bool isWritableFolder(const std::string& folder) {
    struct stat st;
    // Creating files in a folder needs both write and search permission on it; access checks them
    // for the real user and group.
    return !folder.empty() && ::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) &&
           ::access(folder.c_str(), W_OK | X_OK) == 0;
}

} // namespace orv::platform
