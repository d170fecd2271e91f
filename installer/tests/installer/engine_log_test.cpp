// The engine log: its place, its bytes, and lines that can't be written.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

#include "engine_fixture.h"
#include "installer/engine/base/engine_log.h"
#include "installer/engine/base/library_state.h"
#include "platform/core/files.h"

namespace orv::installer::testing {
namespace {

namespace fs = std::filesystem;
using orv::testing::readFile;
using orv::testing::writeFile;

using EngineLog = EngineTest;

// SetUp's initEngineLog has already made the folders down to MIG, and the folder path ends in a
// separator.
TEST_F(EngineLog, LiesBelowTheUserApplicationDataFolderWhoseChainIsCreated) {
    EXPECT_TRUE(fs::is_directory(home / "appdata/Orvelin/Lumo.refresh/MIG"));
    EXPECT_EQ(libraryState().EngineLogFolder, home / "appdata/Orvelin/Lumo.refresh/MIG/");
    EXPECT_EQ(libraryState().EngineLogFile, logFile);
    EXPECT_FALSE(fs::exists(logFile)) << "the log is created by its first line";
}

TEST_F(EngineLog, WritesEachMessageAsItStandsWithCrLf) {
    WriteEngineLog("Enter function initCallbacks");
    WriteEngineLog("");
    WriteEngineLog("  -> Path = /data/abc/");
    WriteEngineLog("Gr\xC3\xB6\xC3\x9F" "e \xE2\x82\xAC"); // "Größe €" as Windows-1252
    EXPECT_EQ(readFile(logFile), "Enter function initCallbacks\r\n"
                                 "\r\n"
                                 "  -> Path = /data/abc/\r\n"
                                 "Gr\xF6\xDF" "e \x80\r\n");
}

TEST_F(EngineLog, AppendsToWhatEarlierRunsWrote) {
    writeFile(logFile, "earlier run\r\n");
    initEngineLog(); // a new load of the library
    WriteEngineLog("this run");
    EXPECT_EQ(readFile(logFile), "earlier run\r\nthis run\r\n");
}

// Both missing and appdata are absent. Since only one level would be created, nothing is made and
// the line is dropped.
TEST_F(EngineLog, CreatesOnlyOneLevelOfTheApplicationDataFolder) {
    orv::testing::ScopedEnv deep("XDG_DATA_HOME", (home / "missing/appdata").c_str());
    initEngineLog();
    WriteEngineLog("lost");
    EXPECT_FALSE(fs::exists(home / "missing"));
}

// Inside a session each line reaches the file at once, appended after whatever another writer
// added meanwhile rather than written back from a buffer.
TEST_F(EngineLog, DuringAnExportCallEachLineIsInTheFileAtOnce) {
    writeFile(logFile, "earlier\r\n");
    {
        const EngineLogSession call;
        WriteEngineLog("first");
        EXPECT_EQ(readFile(logFile), "earlier\r\nfirst\r\n");
        appendLogLine(logFile, "another writer"); // another process appending meanwhile
        WriteEngineLog("second");
        EXPECT_EQ(readFile(logFile), "earlier\r\nfirst\r\nanother writer\r\nsecond\r\n");
    }
    WriteEngineLog("after the call");
    EXPECT_EQ(readFile(logFile), "earlier\r\nfirst\r\nanother writer\r\nsecond\r\nafter the call\r\n");
}

// Writability is judged once, when the session starts. A log that is read-only at the start loses
// the whole session's lines even if it is made writable later, and one that is writable at the
// start keeps them. Outside a session, the state at each write decides.
TEST_F(EngineLog, ReadOnlyIsDecidedWhenTheExportCallStarts) {
    writeFile(logFile, "");
    ASSERT_TRUE(platform::setReadOnly(logFile, true));
    {
        const EngineLogSession call;
        ASSERT_TRUE(platform::setReadOnly(logFile, false));
        WriteEngineLog("lost: the log was read-only when the call started");
    }
    {
        const EngineLogSession call;
        ASSERT_TRUE(platform::setReadOnly(logFile, true));
        WriteEngineLog("kept: the log was writable when the call started");
    }
    WriteEngineLog("lost: read-only now");
    EXPECT_EQ(readFile(logFile), "kept: the log was writable when the call started\r\n");
}

// A failed write raises nothing; the line is simply dropped.
TEST_F(EngineLog, ReadOnlyFileLosesLinesSilently) {
    WriteEngineLog("kept");
    ASSERT_TRUE(platform::setReadOnly(logFile, true));
    WriteEngineLog("lost");
    EXPECT_EQ(readFile(logFile), "kept\r\n");
}

// Writing does not recreate the removed folder chain.
TEST_F(EngineLog, MissingFolderLosesLinesSilently) {
    fs::remove_all(home / "appdata/Orvelin");
    WriteEngineLog("lost");
    EXPECT_FALSE(fs::exists(logFile));
}

} // namespace
} // namespace orv::installer::testing
