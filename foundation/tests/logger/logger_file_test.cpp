// Life of the log file: created at the first line, replaced or continued, closed with the
// stop line, removed when empty; lines that can't be written are dropped, never raised.
#include <gmock/gmock.h>

#include <sys/resource.h>

#include <csignal>
#include <ctime>

#include <filesystem>

#include "foundation/core/options.h"
#include "foundation/logger/live_log_files.h"
#include "foundation/logger/logger.h"
#include "foundation/tests/logger/logger_test_support.h"
#include "platform/core/files.h"
#include "testing/private_mounts.h"

namespace orv::testing {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::StartsWith;
using T = TOutputMsgType;

// The constructor leaves an existing file alone. The first line replaces that file with the start
// line and the entry, and destruction appends the stop line. A logger that never logs leaves no
// file at all.
TEST(LoggerFile, CreatedAtTheFirstLineAndClosedWithTheStopLine) {
    TempDir dir;
    const std::string file = dir / "app.log";
    writeFile(file, "old line\r\n");
    {
        // fixedClock dates every start and stop line as kStartLine and kStopLine, so whole file
        // contents can be compared literally.
        TLogger logger(file, fixedClock());
        EXPECT_EQ(readFile(file), "old line\r\n") << "nothing happens before the first line";
        logger.log("first", T::omtInfo, "Zip");
        EXPECT_EQ(readFile(file), kStartLine + "\r\nInfo: Zip: first\r\n");
        // A plain message with an empty facility is written bare, with no kind or facility prefix.
        logger.log("second", T::omtMessage, "");
    }
    EXPECT_EQ(readFile(file), kStartLine + "\r\nInfo: Zip: first\r\nsecond\r\n" + kStopLine + "\r\n");

    TempDir empty;
    { TLogger logger(empty / "never.log", fixedClock()); }
    EXPECT_FALSE(fs::exists(empty / "never.log"));
}

// With "-keepLogs" the old content stays and the start line follows it, instead of the old file
// being replaced.
TEST(LoggerFile, KeepLogsContinuesTheOldFile) {
    TempDir dir;
    const std::string file = dir / "app.log";
    writeFile(file, "old line\r\n");
    {
        ScopedEnv options("ORV_DEBUG_PARAM", "-keepLogs");
        TLogger logger(file, fixedClock());
        // Options reach the logger from ORV_DEBUG_PARAM only through this call, so it must follow
        // construction while ScopedEnv is still alive.
        logger.initWithParameters();
        logger.log("new", T::omtInfo, "");
    }
    EXPECT_THAT(logLines(file), ElementsAre("old line", kStartLine, "Info: new", kStopLine));
}

TEST(LoggerFile, OldFileIsDeletedNeverEmptiedAndNoLinkIsWrittenThrough) {
    TempDir dir;
    const std::string file = dir / "app.log";
    const std::string target = dir / "precious.txt";
    writeFile(target, "precious\r\n");
    // The log name starts as a symbolic link to another file. Replacing the log must remove the
    // link and create a fresh file, leaving the target's text as it was.
    fs::create_symlink(target, file);
    {
        TLogger logger(file, fixedClock());
        logger.log("first", T::omtInfo, "");
    }
    EXPECT_EQ(readFile(target), "precious\r\n");
    EXPECT_FALSE(fs::is_symlink(file));
    EXPECT_THAT(logLines(file), ElementsAre(kStartLine, "Info: first", kStopLine));

    // Another name of the old file keeps its content.
    fs::create_hard_link(file, dir / "other name.log");
    {
        // The hard link made just before shares the old file. Because the old file is deleted
        // rather than truncated, "other name.log" keeps the first run's three lines.
        TLogger logger(file, fixedClock());
        logger.log("second", T::omtInfo, "");
    }
    EXPECT_THAT(logLines(dir / "other name.log"), ElementsAre(kStartLine, "Info: first", kStopLine));
    EXPECT_THAT(logLines(file), ElementsAre(kStartLine, "Info: second", kStopLine));

    // A log that is continued is never continued through a link: its lines are dropped.
    fs::remove(file);
    // A continued log is never opened through a link.
    fs::create_symlink(target, file);
    {
        ScopedEnv options("ORV_DEBUG_PARAM", "-keepLogs");
        TLogger logger(file, fixedClock());
        logger.initWithParameters();
        // The line is dropped without an exception, and both the link and its target stay as they
        // were.
        EXPECT_NO_THROW(logger.log("lost", T::omtInfo, ""));
    }
    EXPECT_EQ(readFile(target), "precious\r\n");
    EXPECT_TRUE(fs::is_symlink(file));
}

// Only "Log" kinds pass and only a plain message is logged, so nothing is ever written. No file
// appears, and an existing one is not replaced.
TEST(LoggerFile, FullyFilteredLoggerNeverTouchesItsFile) {
    TempDir dir;
    const std::string file = dir / "app.log";
    {
        ScopedEnv options("ORV_DEBUG_PARAM", "-logFilterType Log");
        TLogger logger(file, fixedClock());
        logger.initWithParameters();
        logger.log("plain", T::omtMessage, "");
    }
    EXPECT_FALSE(fs::exists(file));

    writeFile(file, "old line\r\n");
    {
        ScopedEnv options("ORV_DEBUG_PARAM", "-logFilterType Log");
        TLogger logger(file, fixedClock());
        logger.initWithParameters();
        logger.log("plain", T::omtMessage, "");
    }
    EXPECT_EQ(readFile(file), "old line\r\n");
}

TEST(LoggerFile, LinesThatCantBeOpenedAreDroppedSilently) {
    TempDir dir;
    // a missing folder: nothing raised, nothing created, the next line tries again
    const std::string missing = dir / "no/such/folder/app.log";
    {
        // The folder is missing at the first line, which is dropped. The start line is written
        // with the first line that succeeds, so it appears once, just before "kept".
        TLogger logger(missing, fixedClock());
        EXPECT_NO_THROW(logger.log("lost", T::omtInfo, ""));
        fs::create_directories(dir / "no/such/folder");
        logger.log("kept", T::omtInfo, "");
    }
    EXPECT_THAT(logLines(missing), ElementsAre(kStartLine, "Info: kept", kStopLine));

    // a read-only file stays as it is
    const std::string readOnly = dir / "readonly.log";
    writeFile(readOnly, "old line\r\n");
    // A read-only file is neither written nor replaced, and the logger raises nothing.
    ASSERT_TRUE(platform::setReadOnly(readOnly, true));
    {
        TLogger logger(readOnly, fixedClock());
        EXPECT_NO_THROW(logger.log("lost", T::omtInfo, ""));
    }
    EXPECT_EQ(readFile(readOnly), "old line\r\n");
}

TEST(LoggerFile, SecondWriterIsKeptOut) {
    TempDir dir;
    const std::string file = dir / "app.log";
    {
        TLogger first(file, fixedClock());
        first.log("first", T::omtInfo, "");
        {
            // A second logger on the same name while the first holds it has its line dropped. Its
            // destruction adds no stop line and removes nothing, so only the first logger's lines
            // remain.
            TLogger second(file, fixedClock());
            EXPECT_NO_THROW(second.log("second", T::omtInfo, ""));
        }
        first.log("again", T::omtInfo, "");
    }
    EXPECT_THAT(logLines(file), ElementsAre(kStartLine, "Info: first", "Info: again", kStopLine));
}

TEST(LoggerFile, FailedWriteDropsTheLineAndDestructionStaysQuiet) {
    // Every write to /dev/full fails, which drives the error path of log, write and logStack as
    // well as of the destructor.
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
    {
        TLogger logger("/dev/full", fixedClock());
        EXPECT_NO_THROW(logger.log("lost", T::omtInfo, ""));
        EXPECT_NO_THROW(logger.write("lost"));
        EXPECT_NO_THROW(logger.logStack("lost"));
    }
    // Removing an empty log at destruction must not touch a device file.
    EXPECT_TRUE(fs::exists("/dev/full")) << "a device is never removed";
}

TEST(LoggerFile, LineCutShortByTheFileSizeLimitIsTakenBack) {
    TempDir dir;
    const std::string file = dir / "app.log";
    const std::string longMessage(200, 'x');
    rlimit old{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    // With SIGXFSZ ignored, a write past RLIMIT_FSIZE fails instead of ending the process.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    {
        TLogger logger(file, fixedClock());
        rlimit limited = old;
        limited.rlim_cur = 100;
        // The start line is 48 characters plus CR LF, which makes 50 bytes, and "Info: short" with
        // CR LF adds 13, so 63 bytes fit under 100. The 208-byte long line would cross the limit,
        // and any part of it that was written must be taken back.
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
        logger.log("short", T::omtInfo, "");
        EXPECT_NO_THROW(logger.log(longMessage, T::omtInfo, ""));
        ::setrlimit(RLIMIT_FSIZE, &old);
        logger.log("after", T::omtInfo, "");
    }
    // The handler is restored only after the logger is gone, because the stop line is written
    // during destruction.
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_THAT(logLines(file), ElementsAre(kStartLine, "Info: short", "Info: after", kStopLine));
}

TEST(LoggerFile, FullDiskDropsLinesAndTheNextLineAfterSpaceReturnsIsWritten) {
    ORV_TEST_IN_PRIVATE_MOUNTS();
    TempDir dir;
    const std::string disk = dir / "disk";
    mountSmallDisk(disk, 64 * 1024);
    const std::string file = disk + "/app.log";
    std::string padding;
    {
        TLogger logger(file, fixedClock());
        logger.log("before", T::omtInfo, "");
        // A line that ends exactly at the end of the file's block: nothing more fits.
        padding = std::string(slackOf(file) + 4096 - std::string("Info: \r\n").size(), 'p');
        logger.log(padding, T::omtInfo, "");
        ASSERT_EQ(slackOf(file), 0u);
        fillDisk(disk);
        // Each lost line must be dropped whole, so no partial text is left once space returns.
        for (int i = 0; i < 100; ++i) EXPECT_NO_THROW(logger.log("lost", T::omtInfo, ""));
        freeDisk(disk);
        // The line after freeDisk is written, so failed writes do not stop the logger for good.
        logger.log("after", T::omtInfo, "");
    }
    EXPECT_THAT(logLines(file), ElementsAre(kStartLine, "Info: before", "Info: " + padding, "Info: after", kStopLine));
}

TEST(LoggerFile, LiveLoggersFileNames) {
    TempDir dir;
    // Counts are taken relative to the start, since other live loggers may already be listed.
    const auto before = liveLogFiles().size();
    {
        TLogger a(dir / "a.log", fixedClock());
        TLogger b(dir / "b.log", fixedClock());
        EXPECT_THAT(liveLogFiles(), ::testing::IsSupersetOf({dir / "a.log", dir / "b.log"}));
        // Each logger is listed from its construction, before any line is logged, and is removed
        // when it is destroyed.
        EXPECT_EQ(liveLogFiles().size(), before + 2);
    }
    EXPECT_EQ(liveLogFiles().size(), before);
}

TEST(LoggerFile, NamesInTheApplicationsLogFolder) {
    setAppFolderName("LogTest/");
    const std::string folder = std::string(std::getenv("HOME")) + "/Orvelin/LogTest/log/";
    {
        // An empty file name makes the logger choose a name in the application's log folder. The
        // name is "-" followed by a date and time, as long as the pattern
        // "-yyyy-MM-dd_hh-mm-ss_zzz.log".
        TLogger logger("", fixedClock());
        EXPECT_THAT(logger.fileName(), StartsWith(folder + "-"));
        EXPECT_EQ(logger.fileName().size(), folder.size() + std::string("-yyyy-MM-dd_hh-mm-ss_zzz.log").size());
        logger.log("x", T::omtInfo, "");
        EXPECT_TRUE(fs::exists(logger.fileName()));
    }
    ScopedEnv options("ORV_DEBUG_PARAM", "-staticLogs");
    // With "-staticLogs" the rolling name is the base name plus ".log", and the count 3 leaves no
    // trace in it.
    EXPECT_EQ(TLogger::getRollingLogFileName("teskgen", 3), folder + "teskgen.log");
    // Resetting the application folder keeps it from leaking into later tests.
    setAppFolderName("");
}

// Today's local date, "yyyy-mm-dd".
std::string today() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    char text[16];
    // localtime_r fills the caller's tm, and the 16-byte buffer holds the 10 date characters plus
    // NUL.
    std::strftime(text, sizeof text, "%Y-%m-%d", localtime_r(&now, &local));
    return text;
}

TEST(LoggerFile, RealClockDatesTheRollingNameAndTheStartLine) {
    setAppFolderName("LogClockTest/");
    const std::string folder = std::string(std::getenv("HOME")) + "/Orvelin/LogClockTest/log/";
    const std::string before = today();
    std::string file;
    {
        // No clock is given, so the real clock dates both the file name and the start line.
        TLogger logger("");
        file = logger.fileName();
        logger.log("x", T::omtInfo, "");
    }
    const std::string after = today(); // a run across midnight may see either date
    setAppFolderName("");

    ASSERT_THAT(file, StartsWith(folder + "-"));
    // The date sits right after the "-" that follows the folder and is ten characters long.
    EXPECT_THAT(file.substr(folder.size() + 1, 10), ::testing::AnyOf(before, after));
    const std::string started = "===== Logging STARTED: ";
    EXPECT_THAT(logLines(file).front(), ::testing::AnyOf(StartsWith(started + before), StartsWith(started + after)));
}

} // namespace
} // namespace orv::testing
