#pragma once
// Test support for the plug-in: its log read back as messages.
#include <string>
#include <vector>

namespace orv::setup::testing {

// The messages of the log file in order, each line checked for its time stamp and
// " *** " and CR LF; a missing file gives none.
std::vector<std::string> logMessages(const std::string& logFile);

// The legend lines each export writes after "Result = ".
extern const std::vector<std::string> kAddFilesLegend;
extern const std::vector<std::string> kDeleteFilesLegend;

// "Result = <code>", the legend, then the call line: what ends a call's log.
std::vector<std::string> resultLines(int code, const std::vector<std::string>& legend, const std::string& callLine);

} // namespace orv::setup::testing
