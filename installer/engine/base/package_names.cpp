// Package names and manufacturer folders (see package_names.h).
#include "installer/engine/base/package_names.h"

#include <algorithm>

#include "installer/engine/base/engine_log.h"
#include "installer/engine/base/handed_out.h"
#include "installer/engine/base/library_state.h"
#include "platform/core/files.h"

namespace orv::installer {

namespace {

// Splits text at its first '_': the part before it and the rest after it. Without a '_'
// the part is empty and the rest is the whole text.
std::pair<std::string, std::string> splitAtUnderscore(std::string_view text) {
    // For "abc_office_chairs_DE_3" this gives {"abc", "office_chairs_DE_3"}.
    const std::size_t at = text.find('_');
    if (at == std::string_view::npos) return {std::string(), std::string(text)};
    return {std::string(text.substr(0, at)), std::string(text.substr(at + 1))};
}

std::string reversed(std::string text) {
    std::reverse(text.begin(), text.end());
    return text;
}

} // namespace

std::string GetDefaultFolder() {
    // An empty DefaultDataFolder must give "" here, because GetHerstPath checks for that before it
    // appends the id.
    return platform::withTrailingSeparator(libraryState().DefaultDataFolder);
}

std::string GetHerstPath(std::string_view manufacturer) {
    const std::string folder = GetDefaultFolder();
    // "/data/" and "abc" give "/data/abc/"; an empty id gives the default folder itself.
    const std::string path =
        folder.empty() ? std::string() : platform::withTrailingSeparator(folder + std::string(manufacturer));
    WriteEngineLog("  -> Path = " + path);
    return path;
}

std::string GetParentFolder(std::string_view path) {
    if (path.empty() || path.back() != '/') return std::string(path);
    // "/a/b/" drops its last '/' and becomes "/a/b", whose folder is "/a/".
    return platform::folderOf(path.substr(0, path.size() - 1));
}

std::string GetPkgID(std::string_view packageName) {
    return splitAtUnderscore(packageName).first;
}

std::string GetSerie(std::string_view packageName) {
    if (packageName.empty()) return {};
    const auto [manufacturer, rest] = splitAtUnderscore(packageName);
    WriteEngineLog(" >>> Manufacturer = " + manufacturer);
    // Version and region are the last two parts: taken from the reversed rest.
    auto [version, remainder] = splitAtUnderscore(reversed(rest));
    version = reversed(version);
    WriteEngineLog(" >>> Version = " + version);
    auto [region, seriesReversed] = splitAtUnderscore(remainder);
    region = reversed(region);
    WriteEngineLog(" >>> Region = " + region);
    std::string series = reversed(seriesReversed);
    // With fewer parts, such as "abc_chairs", the version is empty, so the series becomes the
    // whole rest, "chairs".
    if (manufacturer.empty() || series.empty() || region.empty() || version.empty()) {
        series = rest;
        WriteEngineLog(" >>> Manufacturer = " + manufacturer);
    }
    WriteEngineLog(" >>> Serie = " + series);
    // Only an empty rest gets here, as in "abc_"; the whole name "abc_" is returned.
    if (series.empty()) series = std::string(packageName);
    return series;
}

std::int32_t getPackageInfo(const char* package, const char** manuPath) {
    WriteEngineLog("Enter function getPackageInfo");
    // A null package counts as an empty name; with forward slashes, fileNameOf takes the last
    // component.
    const std::string path = platform::toForwardSlashes(package ? package : "");
    const std::string name = platform::fileNameOf(path);
    WriteEngineLog("sPkgID = <" + name + ">");
    const std::string id = GetPkgID(name);
    WriteEngineLog("sPkgID = <" + id + ">");
    WriteEngineLog("GetHerstPath(sPkgID) = <" + GetHerstPath(id) + ">");
    // The second call logs "  -> Path" again.
    const std::string folder = GetHerstPath(id);
    // The copy is never freed here.
    if (manuPath) *manuPath = handOutText(folder);
    WriteEngineLog("Exit function getPackageInfo");
    // Even an empty folder gives 0; -1 comes only from a null manuPath, after the folder was still
    // worked out and logged.
    return manuPath ? 0 : -1;
}

} // namespace orv::installer
