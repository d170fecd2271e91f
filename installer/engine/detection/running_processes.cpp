// Running processes and files in use (see running_processes.h).
#include "installer/engine/detection/running_processes.h"

#include <utility>

#include "platform/core/files.h"
#include "platform/core/running_processes.h"
#include "platform/core/text_case.h"

namespace orv::installer {

namespace {

// Codes are compared exactly and in order, so the first match wins; the three LD codes all map to
// the same "tablo.exe".
constexpr std::pair<std::string_view, std::string_view> kExecutableNames[] = {
    {"LD", "tablo.exe"},  {"LDK6SE", "tablo.exe"},     {"LDK6EXP", "tablo.exe"}, {"LC", "cart.exe"},
    {"OSS", "oss.exe"},   {"INTERIO", "interio.exe"}, {"MIG", "mig.exe"},
};

// Cuts after the last '/', '\' or ':', so "C:/x/tablo.exe" gives "tablo.exe"; a path with none of
// these comes back whole.
std::string_view fileNamePart(std::string_view path) {
    const std::size_t at = path.find_last_of("/\\:");
    return at == std::string_view::npos ? path : path.substr(at + 1);
}

// An empty folder returns false without probing; otherwise the folder gets forward slashes and a
// trailing separator, so "C:\Prog" and "bin/shaper.exe" give "C:/Prog/bin/shaper.exe".
bool isFileBelowInUse(const std::string& installFolder, const char* relative) {
    if (installFolder.empty()) return false;
    return IsFileInUse(platform::withTrailingSeparator(platform::toForwardSlashes(installFolder)) + relative);
}

} // namespace

std::vector<std::string> GetProcessList() {
    return platform::runningProcesses();
}

bool IsProcessRunning(std::string_view name, bool fullPath) {
    // Both sides are turned to forward slashes, so in fullPath mode "C:\a\b.exe" matches
    // "C:/a/b.exe"; the process list is fetched anew on every call.
    const std::string wanted = platform::toForwardSlashes(name);
    for (const std::string& process : GetProcessList()) {
        const std::string entry = platform::toForwardSlashes(process);
        if (platform::equalsIgnoreCase(fullPath ? std::string_view(entry) : fileNamePart(entry), wanted))
            return true;
    }
    return false;
}

std::string_view executableNameOf(std::string_view code) {
    for (const auto& [known, name] : kExecutableNames)
        if (known == code) return name;
    return {};
}

bool IsApplicationRunning(std::string_view code) {
    const std::string_view name = executableNameOf(code);
    // The empty check short-circuits, so a code with no program never fetches the process list.
    return !name.empty() && IsProcessRunning(name, false);
}

bool IsFileInUse(const std::string& path) {
    // The path is first resolved ignoring case, so a name spelled with other letter case still
    // finds the existing file.
    return platform::isFileInUseForWriting(platform::resolveCaseInsensitive(path));
}

bool IsShaperInUse(const std::string& installFolder) {
    return isFileBelowInUse(installFolder, "bin/shaper.exe");
}

bool IsAdrwInUse(const std::string& installFolder) {
    return isFileBelowInUse(installFolder, "bin/adrw.arx");
}

} // namespace orv::installer
