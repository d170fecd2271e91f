#pragma once
// The registry entries by which the detection and HiCAD find an application the host
// installed: "Version", "Path" and "Language" below HiCAD's key and the maker's key.
#include <cstdint>
#include <optional>
#include <string>

namespace orv::installer {

// Writes both keys (created when missing), whatever the first gave. No path or
// language: that value is not written; an empty name writes into the base keys.
// 0, or -1 when either key failed (its remaining values are lost).
std::int32_t writeInstalledApplication(const std::string& appName, const std::string& appVersion,
                                       const std::optional<std::string>& appPath,
                                       const std::optional<std::string>& lang);

} // namespace orv::installer
