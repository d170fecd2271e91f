#pragma once
// Folder codes of the maker's own folders (and the platform's special folders by their
// identifiers), and rolling time-stamped file names that keep only the newest few.
#include <cstdint>
#include <functional>
#include <string>

namespace orv {

// Folder codes below 0; codes from 0 up are the platform's special-folder identifiers.
inline constexpr std::int32_t sfUserAppData = -1;
inline constexpr std::int32_t sfCommonAppData = -2;
inline constexpr std::int32_t sfProfileCompany = -3;
inline constexpr std::int32_t sfProfileApp = -4;
inline constexpr std::int32_t sfAppLog = -5;

// The maker's folder, with its trailing separator.
inline constexpr const char* CompanyFolderName = "Orvelin/";
// The application's folder below the maker's, with a trailing separator (added when
// missing); empty by default. Codes -1, -2, -4 and -5 need it.
void setAppFolderName(const std::string& name);
std::string getAppFolderName();

// Codes -1 to -5: the folder's path with a trailing '/', its folders created (failures
// ignored). Codes from 0 up: the platform's folder without a trailing '/', or "" when it
// has none. Raises EAssertionFailed for -1, -2, -4, -5 without an application folder
// name, and EDirectoryNotFoundException when a base folder can't be resolved (nothing
// is ever created at '/').
std::string getSpecialFolder(std::int32_t code);

// A local date and time to the millisecond.
struct TLocalDateTime {
    int Year = 0, Month = 0, Day = 0, Hour = 0, Minute = 0, Second = 0, Millisecond = 0;
};
using TLocalClock = std::function<TLocalDateTime()>;
// The local time now.
TLocalDateTime localNow();

// folder + prefix + "-" + "yyyy-MM-dd_hh-mm-ss_zzz" + extension (folder ends in '/');
// the file isn't created. With keep >= 0, the series' regular files beyond the newest
// `keep` are deleted (errors ignored); a negative keep deletes nothing.
std::string getRollingFileName(const std::string& folder, const std::string& prefix, const std::string& extension,
                               std::int32_t keep, const TLocalClock& clock = localNow);

} // namespace orv
