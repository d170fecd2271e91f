// The maker's folders below the platform's special folders, and rolling file names.
#include "foundation/core/special_folders.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <source_location>
#include <version>

#include "foundation/core/exceptions.h"
#include "platform/core/files.h"
#include "platform/core/special_folders.h"

namespace fs = std::filesystem;

namespace orv {

namespace {

// The platform's identifiers of the special folders we have.
constexpr std::int32_t kPersonalId = 5;
constexpr std::int32_t kAppDataId = 26;
constexpr std::int32_t kCommonAppDataId = 35;
constexpr std::int32_t kProfileId = 40;

struct AppFolder {
    std::mutex mutex;
    std::string name;
};

AppFolder& appFolder() {
    static AppFolder instance;
    return instance;
}

// "" for an identifier we have no folder for; throws when the folder can't be found.
std::string platformFolder(std::int32_t id) {
    switch (id) {
    case kPersonalId: return platform::documentsFolder();
    case kAppDataId: return platform::userAppDataFolder();
    case kCommonAppDataId: return platform::commonAppDataFolder();
    case kProfileId: return platform::userProfileFolder();
    default: return {};
    }
}

// A base folder of the maker's folders; never empty and never the root folder.
std::string baseFolder(std::int32_t id) {
    const std::string base = platformFolder(id);
    if (base.find_first_not_of('/') == std::string::npos)
        throw EDirectoryNotFoundException("Special folder " + std::to_string(id) + " is not available");
    return platform::withTrailingSeparator(base);
}

// The caller's source file and line. Clang 14 over libstdc++ 12 has no std::source_location;
// the builtins behind it give the same.
struct SourcePlace {
#ifdef __cpp_lib_source_location
    static SourcePlace current(std::source_location where = std::source_location::current()) {
        return {where.file_name(), where.line()};
    }
#else
    static SourcePlace current(const char* file = __builtin_FILE(), unsigned line = __builtin_LINE()) {
        return {file, line};
    }
#endif
    const char* file;
    unsigned line;
};

std::string requireAppFolderName(SourcePlace where = SourcePlace::current()) {
    std::string name = getAppFolderName();
    if (name.empty())
        throw EAssertionFailed("Assertion failure (" + fs::path(where.file).filename().string() + ", line " +
                               std::to_string(where.line) + ")");
    return name;
}

std::string makerFolder(std::int32_t code) {
    // The application folder name is asked for before any base folder is looked up.
    const std::string app = code == sfProfileCompany ? std::string() : requireAppFolderName();
    switch (code) {
    case sfUserAppData: return baseFolder(kAppDataId) + CompanyFolderName + app;
    case sfCommonAppData: return baseFolder(kCommonAppDataId) + CompanyFolderName + app;
    case sfProfileCompany: return baseFolder(kProfileId) + CompanyFolderName;
    case sfProfileApp: return baseFolder(kProfileId) + CompanyFolderName + app;
    default: return makerFolder(sfProfileApp) + "log/";
    }
}

std::string formatStamp(const TLocalDateTime& t) {
    char stamp[64];
    std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02d_%02d-%02d-%02d_%03d", t.Year, t.Month, t.Day, t.Hour, t.Minute,
                  t.Second, t.Millisecond);
    return stamp;
}

// Deletes the oldest regular files of the series so that `keep` remain.
void pruneSeries(const std::string& folder, const std::string& mask, std::size_t keep) {
    const std::string listed = platform::resolveCaseInsensitive(folder.empty() ? "." : folder);
    std::vector<std::string> series;
    for (const std::string& name : platform::listFolder(listed, platform::EntryKinds::Files, mask)) {
        std::error_code ec;
        const std::string path = platform::withTrailingSeparator(listed) + name;
        if (fs::is_regular_file(fs::symlink_status(path, ec))) series.push_back(path);
    }
    for (std::size_t i = 0; i + keep < series.size(); ++i) {
        std::error_code ec;
        fs::remove(series[i], ec);
    }
}

} // namespace

void setAppFolderName(const std::string& name) {
    AppFolder& folder = appFolder();
    std::lock_guard guard(folder.mutex);
    folder.name = platform::withTrailingSeparator(platform::toForwardSlashes(name));
}

std::string getAppFolderName() {
    AppFolder& folder = appFolder();
    std::lock_guard guard(folder.mutex);
    return folder.name;
}

std::string getSpecialFolder(std::int32_t code) {
    if (code < sfAppLog || code > sfUserAppData) {
        std::string folder;
        try {
            folder = platformFolder(code);
        } catch (const EDirectoryNotFoundException&) {
            return {};
        }
        if (!folder.empty()) {
            std::error_code ec;
            fs::create_directories(folder, ec);
        }
        return folder;
    }
    const std::string path = makerFolder(code);
    std::error_code ec;
    fs::create_directories(path, ec);
    return path;
}

TLocalDateTime localNow() {
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    std::tm local{};
    localtime_r(&seconds, &local);
    const auto millis =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
            local.tm_min,         local.tm_sec,     static_cast<int>(millis)};
}

std::string getRollingFileName(const std::string& folder, const std::string& prefix, const std::string& extension,
                               std::int32_t keep, const TLocalClock& clock) {
    const std::string stamp = formatStamp(clock());
    const std::string name = folder + prefix + "-" + stamp + extension;
    if (keep >= 0) {
        // Any name of the stamp's shape belongs to the series: one '?' per digit.
        std::string anyStamp = stamp;
        std::replace_if(anyStamp.begin(), anyStamp.end(), [](char c) { return c >= '0' && c <= '9'; }, '?');
        pruneSeries(folder, prefix + "-" + anyStamp + extension, static_cast<std::size_t>(keep));
    }
    return name;
}

} // namespace orv
