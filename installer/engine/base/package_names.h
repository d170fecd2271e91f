#pragma once
// How packages, manufacturers and their data folders are named. A package name is
// manufacturer id "_" series "_" region "_" version (abc_office_chairs_DE_3); the
// manufacturer's data folder is the default data folder followed by the id.
#include <cstdint>
#include <string>
#include <string_view>

namespace orv::installer {

// The default data folder with a trailing '/'; "" when none is set (never the root).
std::string GetDefaultFolder();

// GetDefaultFolder() followed by the manufacturer id and '/'; "" when no default data
// folder is set. Logs "  -> Path = " with the result.
std::string GetHerstPath(std::string_view manufacturer);

// For a path ending in '/': the path up to and including the '/' before its last
// component ("" when there is none). Any other path is returned unchanged.
std::string GetParentFolder(std::string_view path);

// The text before the first '_' ("" when there is none).
std::string GetPkgID(std::string_view packageName);

// The series of a package name; logs the parts it found.
std::string GetSerie(std::string_view packageName);

// getPackageInfo: *manuPath receives a new copy of the data folder of the package's
// manufacturer. 0, or -1 when manuPath is null.
std::int32_t getPackageInfo(const char* package, const char** manuPath);

} // namespace orv::installer
