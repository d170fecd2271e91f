/*
 * Gives each engine test XDG_DATA_HOME pointed at an appdata folder in the test's temporary home,
 * a reset library state and a freshly started engine log, then reads that log back. The variable
 * must be set before initEngineLog, which places the log below it.
 */
#include "engine_fixture.h"

#include <filesystem>

#include "installer/engine/base/engine_log.h"
#include "installer/engine/base/library_state.h"

namespace orv::installer::testing {

void EngineTest::SetUp() {
    appData = std::make_unique<orv::testing::ScopedEnv>("XDG_DATA_HOME", (home / "appdata").c_str());
    resetLibraryState();
    initEngineLog();
    logFile = home / "appdata/Orvelin/Lumo.refresh/MIG/dldll.log";
}

void EngineTest::TearDown() {
    resetLibraryState();
    appData.reset();
}

std::string EngineTest::logBytes() const {
    return std::filesystem::exists(logFile) ? orv::testing::readFile(logFile) : std::string();
}

std::vector<std::string> EngineTest::logLines() const {
    std::vector<std::string> lines;
    const std::string bytes = logBytes();
    std::size_t start = 0;
    for (std::size_t end; (end = bytes.find("\r\n", start)) != std::string::npos; start = end + 2)
        lines.push_back(bytes.substr(start, end - start));
    // Bytes after the last CR LF mean an unfinished line: the test fails, but the whole lines are
    // still returned.
    EXPECT_EQ(start, bytes.size()) << "the log ends inside a line";
    return lines;
}

void EngineTest::clearLog() const {
    std::filesystem::remove(logFile);
}

} // namespace orv::installer::testing
