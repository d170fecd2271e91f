// The log slot: silent while empty, forwarding with quoted results, the dialog-logging
// flag, and loggers replaced while other threads log through them.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <thread>

#include "foundation/core/log_slot.h"
#include "recording_logger.h"

namespace orv {
namespace {

using ::testing::ElementsAre;

class LogSlotTest : public ::testing::Test {
protected:
    void TearDown() override { setAppLogger(nullptr); }
};

TEST_F(LogSlotTest, EmptySlotIsSilent) {
    EXPECT_FALSE(hasAppLogger());
    appLog("nobody listens", TOutputMsgType::omtError, "Zip");
    appLogCall({1, "x"}, "ok", TOutputMsgType::omtInfo);
    appLogException(true); // also without an exception being handled
    setLogDialogs(true);
    EXPECT_TRUE(getLogDialogs());
    setAppLogger(nullptr);
    EXPECT_FALSE(getLogDialogs());
}

TEST_F(LogSlotTest, ForwardsToTheLoggerWithQuotedResults) {
    auto logger = std::make_shared<testing::RecordingLogger>();
    setAppLogger(logger);
    EXPECT_TRUE(hasAppLogger());
    EXPECT_EQ(getAppLogger(), logger);
    appLog("open failed", TOutputMsgType::omtError, "Zip");
    appLog(Variant(), TOutputMsgType::omtInfo);
    appLogCall({1, Variant()}, "a,b", TOutputMsgType::omtError);
    appLogCall({}, "say \"hi\"", TOutputMsgType::omtInfo);
    appLogCall({}, "plain text", TOutputMsgType::omtInfo);
    try {
        throw std::runtime_error("boom");
    } catch (...) {
        appLogException(false);
    }
    EXPECT_THAT(logger->entries(),
                ElementsAre("exclude fAppLogInt", "log 3 Zip: open failed", "log 1 : ", "call 3 [1][] => \"a,b\"",
                            "call 1  => \"say \"\"hi\"\"\"", "call 1  => plain text", "exception : boom"));
}

TEST_F(LogSlotTest, ReplacedLoggerStaysTheCallersAndOutlivesRunningCalls) {
    auto first = std::make_shared<testing::RecordingLogger>();
    setAppLogger(first);
    setAppLogger(std::make_shared<testing::RecordingLogger>());
    appLog("to the second");
    EXPECT_EQ(first->entries().size(), 1u); // only its exclusion; still alive, still ours

    // Loggers owned by the slot alone are swapped while other threads log through them.
    std::atomic<bool> stop{false};
    std::vector<std::thread> writers;
    for (int t = 0; t < 4; ++t)
        writers.emplace_back([&, t] {
            while (!stop) appLogCall({t}, "r", TOutputMsgType::omtDebug);
        });
    for (int i = 0; i < 2000; ++i) setAppLogger(i % 3 ? std::make_shared<testing::RecordingLogger>() : nullptr);
    stop = true;
    for (auto& w : writers) w.join();
}

} // namespace
} // namespace orv
