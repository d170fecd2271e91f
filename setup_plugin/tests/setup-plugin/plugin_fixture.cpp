// Test support for the plug-in (see plugin_fixture.h).
#include "plugin_fixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

#include "testing/temp_dir.h"

namespace orv::setup::testing {

// The text is split only at CR LF. Each line must start with the stamp, which match_continuous
// anchors at the line start, and the stamp is stripped. A last line without CR LF fails the test
// but is still returned.
std::vector<std::string> logMessages(const std::string& logFile) {
    std::vector<std::string> messages;
    if (!std::filesystem::exists(logFile)) return messages;
    const std::string text = orv::testing::readFile(logFile);
    // Digits in the layout logTimeStamp produces, followed by " *** ".
    static const std::regex stamped(R"(\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2}\.\d{3} \*\*\* )");
    std::size_t at = 0;
    while (at < text.size()) {
        // A message may hold "\n\r" of its own; only CR LF ends a line.
        const std::size_t end = text.find("\r\n", at);
        EXPECT_NE(end, std::string::npos) << "line without CR LF: " << text.substr(at);
        const std::string line = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
        std::smatch match;
        EXPECT_TRUE(std::regex_search(line, match, stamped, std::regex_constants::match_continuous)) << line;
        // A line without a stamp is kept whole, so later expectations show it as it was written.
        messages.push_back(line.substr(match.empty() ? 0 : match.length()));
        if (end == std::string::npos) break;
        // Skips the two bytes of CR LF.
        at = end + 2;
    }
    return messages;
}

const std::vector<std::string> kAddFilesLegend = {"(0 = OK)", "(1 = source path is empty)",
                                                  "(2 = destination path os empty)", "(3 = error copying file)"};
const std::vector<std::string> kDeleteFilesLegend = {"(0 = OK)", "(1 = error deleting file)",
                                                     "(2 = error deleting folder)"};

// For example, code 2 with kDeleteFilesLegend gives five lines: "Result = 2", the three legend
// lines, then the call line.
std::vector<std::string> resultLines(int code, const std::vector<std::string>& legend, const std::string& callLine) {
    std::vector<std::string> lines{"Result = " + std::to_string(code)};
    lines.insert(lines.end(), legend.begin(), legend.end());
    lines.push_back(callLine);
    return lines;
}

} // namespace orv::setup::testing
