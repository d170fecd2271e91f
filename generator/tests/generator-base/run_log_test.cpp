// The run log: file name and lines, pruning, threads, and a log that can't be created.
#include "generator/engine/base/run_log.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <sstream>
#include <thread>
#include <vector>

#include "foundation/core/dialogs.h"
#include "foundation/core/log_slot.h"
#include "generator/engine/base/run_log_app_logger.h"
#include "generator/engine/base/interface_texts.h"
#include "testing/private_mounts.h"
#include "testing/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using namespace orv;
using orv::testing::readFile;
using orv::testing::ScopedEnv;
using orv::testing::TempDir;
using orv::testing::writeFile;

// Drives the run log through its public calls with the outside replaced: an environment variable
// moves the common application-data folder into a temporary one, an injected clock fixes every
// timestamp, and RecordingPresenter collects message boxes as "text | caption" and answers IDOK.
// The tests check file name and line layout, forwarding from appLog, pruning of old files, lines
// from two threads, and two failure paths that must each show one box. SetUp must install texts,
// presenter and clock before initLog, and TearDown removes them again.
struct RecordingPresenter : IMessageBoxPresenter {
    std::vector<std::string> boxes;
    std::int32_t showMessageBox(const std::string& text, const std::string& caption, std::int32_t,
                                bool) override {
        boxes.push_back(text + " | " + caption);
        return IDOK;
    }
};

// Used as 2024-03-05 14:07:09 and 42 ms, which gives the file name 2024-03-05_14-07-09_042.log and
// the line stamp [140709.042].
const TLocalDateTime kStart{2024, 3, 5, 14, 7, 9, 42};

std::vector<std::string> filesIn(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

class RunLog : public ::testing::Test {
protected:
    void SetUp() override {
        setLanguage("en");
        setMessageBoxPresenter(presenter);
        // The lambda captures this and reads clock at every call, so a test can move the time
        // mid-run.
        setLogClock([this] { return clock; });
    }
    void TearDown() override {
        // Undone here so later tests see no clock, presenter or texts from this one.
        setLogClock({});
        setMessageBoxPresenter(nullptr);
        clearInterfaceTexts();
    }
    std::string logs() const { return common / "Orvelin/TeskGenerator/log"; }

    TempDir common;
    // Declared after common, so the temporary folder exists when the variable is set; members are
    // built in declaration order.
    ScopedEnv commonEnv{"ORV_COMMON_APPDATA", common.path().c_str()};
    std::shared_ptr<RecordingPresenter> presenter = std::make_shared<RecordingPresenter>();
    TLocalDateTime clock = kStart;
};

TEST_F(RunLog, FileNameAndLines) {
    initLog();
    const std::string file = logs() + "/2024-03-05_14-07-09_042.log";
    EXPECT_EQ(logFileName(), file);
    // Written as UTF-8, yet the file holds the a-umlaut as the single byte 0xE4, so lines are
    // stored in a one-byte encoding.
    writeLog("B\xC3\xA4r");
    writeLog("");
    // Only the shutdown line takes the new hour: it is stamped [090709.042] and shows 09:07:09.
    clock.Hour = 9;
    closeLog();
    EXPECT_EQ(readFile(file), "[140709.042] Application startup 2024-03-05 14:07:09\r\n"
                              "[140709.042] TeskGenerator 1.4.0 (1.4.0.102)\r\n"
                              "\r\n"
                              "[140709.042] B\xE4r\r\n"
                              "[140709.042] \r\n"
                              "\r\n"
                              "[090709.042] Application shutdown 2024-03-05 09:07:09\r\n");
    EXPECT_TRUE(presenter->boxes.empty());

    // A second start in the same millisecond starts the file afresh.
    clock = kStart;
    // The same clock gives the same name, and the file is rewritten rather than appended to.
    initLog();
    EXPECT_EQ(readFile(file).find("B\xE4r"), std::string::npos);
}

TEST_F(RunLog, TheLogSlotWritesIntoTheRunLog) {
    initLog();
    // Routes appLog into the run log: errors and warnings get an indented tag, and a facility
    // becomes a prefix.
    installRunLogAppLogger();
    appLog("ZIP: Archive refused: /in/a.tesk: entry \"../x\": its path leaves the destination folder",
           TOutputMsgType::omtError);
    appLog("ZIP: Entry skipped (unsafe entry): \"l\"", TOutputMsgType::omtWarning);
    appLog("plain", TOutputMsgType::omtInfo, "Facility");
    try {
        throw std::runtime_error("thrown");
    } catch (...) {
        // Logs the caught exception's message as an error line.
        appLogException(false);
    }
    setAppLogger(nullptr);
    // With the logger removed this line reaches no file, as the expected text shows.
    appLog("after", TOutputMsgType::omtError);
    EXPECT_EQ(readFile(logFileName()),
              "[140709.042] Application startup 2024-03-05 14:07:09\r\n"
              "[140709.042] TeskGenerator 1.4.0 (1.4.0.102)\r\n"
              "\r\n"
              "[140709.042]   ERROR: ZIP: Archive refused: /in/a.tesk: entry \"../x\": its path leaves the "
              "destination folder\r\n"
              "[140709.042]   WARNING: ZIP: Entry skipped (unsafe entry): \"l\"\r\n"
              "[140709.042] Facility: plain\r\n"
              "[140709.042]   ERROR: thrown\r\n");
}

// After initLog 19 old logs remain beside the new one, so 25 loses its 6 oldest, 20 loses 1 and 19
// none.
TEST_F(RunLog, PruningKeepsNineteenOldLogs) {
    struct Case {
        int oldLogs;
        int deleted;
    } cases[] = {{25, 6}, {20, 1}, {19, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.oldLogs);
        // Each case starts without a log folder, so counts don't carry over.
        fs::remove_all(logs());
        std::vector<std::string> names;
        for (int i = 0; i < c.oldLogs; ++i) {
            char name[40];
            // Days from 01 on, so name order is time order and the first names are the oldest.
            std::snprintf(name, sizeof name, "2023-01-%02d_10-00-00_000.log", i + 1);
            names.push_back(name);
        }
        // Created newest first, so the folder's own order isn't time order.
        for (auto it = names.rbegin(); it != names.rend(); ++it) writeFile(logs() + "/" + *it, "old");
        // A file that is not a log is neither counted nor deleted.
        writeFile(logs() + "/notes.txt", "");

        initLog();
        std::vector<std::string> expected(names.begin() + c.deleted, names.end());
        expected.push_back("2024-03-05_14-07-09_042.log");
        expected.push_back("notes.txt");
        EXPECT_EQ(filesIn(logs()), expected);
    }
}

TEST_F(RunLog, TwoThreadsWriteWholeLines) {
    initLog();
    auto writer = [](const char* who) {
        for (int i = 0; i < 500; ++i) writeLog(std::string(who) + " line " + std::to_string(i));
    };
    std::thread first(writer, "t1"), second(writer, "t2");
    first.join();
    second.join();

    std::istringstream in(readFile(logFileName()));
    const std::regex whole(R"(\[\d{6}\.\d{3}\] t[12] line \d{1,3}\r)");
    int lines = 0;
    // getline stops at the line feed and leaves the carriage return, which the pattern expects; a
    // torn or mixed line fails, so 1000 means every line arrived whole.
    for (std::string line; std::getline(in, line);) lines += std::regex_match(line, whole) ? 1 : 0;
    EXPECT_EQ(lines, 1000);
}

TEST_F(RunLog, FolderThatCantBeCreatedGivesOneMessage) {
    writeFile(common / "blocker", "a file where a folder should be");
    // The folder path now names a file, so the log folder can't be made.
    ScopedEnv blocked("ORV_COMMON_APPDATA", (common / "blocker").c_str());
    initLog();
    writeLog("dropped");
    closeLog();
    // One box for the failed start, none for the write and close after it, and nothing is created
    // beside the blocker.
    EXPECT_EQ(presenter->boxes, std::vector<std::string>{"Can not create log file | ORV-TeskGenerator - Error"});
    EXPECT_EQ(logFileName(), "");
    EXPECT_EQ(filesIn(common.path()), std::vector<std::string>{"blocker"});
}

TEST_F(RunLog, FullDiskToldOnceAndTheLostLinesCountedWhenSpaceReturns) {
    ORV_TEST_IN_PRIVATE_MOUNTS();
    const std::string disk = common / "disk";
    // A 64 KiB disk mounted at disk, so the test can fill and free it.
    orv::testing::mountSmallDisk(disk, 64 * 1024);
    ScopedEnv onDisk("ORV_COMMON_APPDATA", disk.c_str());
    initLog();
    const std::string file = logFileName();
    writeLog("before");
    // A line that ends exactly at the end of the file's block: nothing more fits.
    const std::string padding(orv::testing::slackOf(file) + 4096 - std::string("[140709.042] \r\n").size(), 'p');
    writeLog(padding);
    // Fatal on failure, because the later checks need a file whose last block is full.
    ASSERT_EQ(orv::testing::slackOf(file), 0u);
    orv::testing::fillDisk(disk);
    writeLog("lost 1");
    // Neither line fits, and the single box checked below covers both.
    writeLog("lost 2");
    const std::string warning = "The run log " + file +
                                " can't be written (No space left on device); log lines are lost. | "
                                "ORV-TeskGenerator - Error";
    EXPECT_EQ(presenter->boxes, std::vector<std::string>{warning});
    orv::testing::freeDisk(disk);
    // Once space returns, a line counting the lost ones is written before this one.
    writeLog("after");
    closeLog();

    // Recovery adds no second box.
    EXPECT_EQ(presenter->boxes, std::vector<std::string>{warning});
    const std::string text = readFile(file);
    const std::string tail = "[140709.042] before\r\n"
                             "[140709.042] " + padding + "\r\n"
                             "[140709.042] 2 log lines could not be written (No space left on device)\r\n"
                             "[140709.042] after\r\n";
    EXPECT_TRUE(text.ends_with(tail + "\r\n[140709.042] Application shutdown 2024-03-05 14:07:09\r\n"))
        << text.substr(text.size() - std::min<std::size_t>(text.size(), 300));
    // Not even part of a lost line reached the file.
    EXPECT_EQ(text.find("] lost"), std::string::npos) << "no part of a lost line stays";
}

} // namespace
