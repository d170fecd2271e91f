// Many threads through one logger: every line arrives whole, exactly once.
#include <gmock/gmock.h>

#include <set>
#include <thread>

#include "foundation/logger/logger.h"
#include "foundation/tests/logger/logger_test_support.h"

namespace orv::testing {
namespace {

// Eight threads each log 500 lines through one logger. The file must then hold exactly 4002 lines,
// with the start and stop lines at the ends.
TEST(LoggerThreads, EightThreadsWriteWholeLines) {
    constexpr int kThreads = 8;
    constexpr int kLines = 500;
    TempDir dir;
    const std::string file = dir / "app.log";
    {
        ScopedEnv options("ORV_DEBUG_PARAM", "-logTime 2 -logCSV");
        TLogger logger(file, fixedClock());
        logger.initWithParameters();
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t)
            threads.emplace_back([&logger, t] {
                for (int n = 0; n < kLines; ++n)
                    logger.log("line " + std::to_string(n) + " of thread " + std::to_string(t),
                               TOutputMsgType::omtInfo, "T" + std::to_string(t));
            });
        for (auto& thread : threads) thread.join();
    }
    const auto lines = logLines(file);
    ASSERT_EQ(lines.size(), kThreads * kLines + 2u);
    EXPECT_EQ(lines.front(), "789, " + kStartLine);
    EXPECT_EQ(lines.back(), "789, " + kStopLine);
    // With the line count exact, a set of 4000 entries shows that no line came twice and none was
    // lost.
    std::set<std::string> seen(lines.begin() + 1, lines.end() - 1);
    EXPECT_EQ(seen.size(), kThreads * kLines + 0u);
    for (int t = 0; t < kThreads; ++t)
        for (int n = 0; n < kLines; n += 97)
            EXPECT_TRUE(seen.contains("789, Info,T" + std::to_string(t) + ",line " + std::to_string(n) +
                                      " of thread " + std::to_string(t)));
    // Each entry must match the whole pattern, so no line can mix text from two threads.
    for (auto it = lines.begin() + 1; it != lines.end() - 1; ++it)
        EXPECT_THAT(*it, ::testing::MatchesRegex("789, Info,T[0-7],line [0-9]+ of thread [0-7]"));
}

} // namespace
} // namespace orv::testing
