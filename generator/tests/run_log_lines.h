#pragma once
// Test support shared by the generator's test binaries: this run's log as the lines after
// its three start lines, each without its "[HHmmss.zzz] " stamp.
#include <sstream>
#include <string>
#include <vector>

#include "generator/engine/base/run_log.h"
#include "testing/temp_dir.h"

namespace orv::testing {

inline std::vector<std::string> runLogLines() {
    std::istringstream text(readFile(logFileName()));
    std::vector<std::string> lines;
    int startLines = 3;
    for (std::string line; std::getline(text, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (startLines > 0) {
            --startLines;
            continue;
        }
        const std::size_t stamp = line.find("] ");
        lines.push_back(line.starts_with("[") && stamp != std::string::npos ? line.substr(stamp + 2) : line);
    }
    return lines;
}

} // namespace orv::testing
