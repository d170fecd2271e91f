#pragma once
// The web-enabled generation of the machine's data folder ("1.0": every application
// lists its manufacturers itself; "1.1": one registration file "profiles/
// default.profiles" in the data folder), and the conversion from 1.0 to 1.1.
#include <cstdint>
#include <optional>
#include <string>

namespace orv::installer {

struct WebEnabledAnswer {
    std::int32_t result = 0;               // 0; -1 no data folder; -2 several; -3 neither generation
    std::optional<std::string> dataFolder; // set when exactly one data folder was found
    std::optional<std::string> version;    // "1.0" or "1.1" on success
};

// Finds the single data folder (a data-folder search, so a detection pass) and tells
// its generation; WebEnabledVersion is set on success. Writes its lines to the engine
// log.
WebEnabledAnswer determineWebEnabledVersion();

// Converts the data folder dataRoot and every installed application to generation
// 1.1. 0, or -1 to -6 (see the log lines); nothing is created for an empty root.
std::int32_t convertToWebEnabled(const std::string& dataRoot);

} // namespace orv::installer
