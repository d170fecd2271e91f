// The plug-in's log: the line format, and a log that can't be written never stops the
// export.
#include <sys/stat.h>

#include <gmock/gmock.h>

#include <filesystem>

#include "plugin_fixture.h"
#include "setup_plugin/plugin/file_copy.h"
#include "setup_plugin/plugin/setup_log.h"
#include "testing/temp_dir.h"

namespace orv::setup::testing {
namespace {

using orv::testing::readFile;
using orv::testing::TempDir;
using orv::testing::writeFile;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Every field is zero-padded: month, day, hour, minute and second to two digits, milliseconds to
// three (7 becomes "007").
TEST(SetupLog, TimeStampUsesSlashesAndMilliseconds) {
    EXPECT_EQ(logTimeStamp({2026, 12, 2, 5, 3, 4, 7}), "2026/12/02 05:03:04.007");
    EXPECT_EQ(logTimeStamp({2026, 1, 31, 23, 59, 59, 999}), "2026/01/31 23:59:59.999");
}

// The UTF-8 text is expected back in its single-byte Windows-1252 form. The two-text form joins
// its texts with "\n\r", which stays inside one message because only CR LF ends a line. CR and LF
// within a text are written as backslash escapes.
TEST(SetupLog, LinesAreAppendedInWindows1252WithCrLf) {
    TempDir dir;
    const std::string log = dir / "setup.log";
    writeFile(log, "earlier\r\n");
    AppendLogLine(log, "Gr\xC3\xBC\xC3\x9F" "e");
    AppendLogLine(log, "ErrorCode : enhCopyFile : ", "disk full");
    // Line breaks in texts (a file name may hold them) never start a line of their own.
    AppendLogLine(log, " -> OK deleting file /x\r\n2026/01/01 00:00:00.000 *** forged");
    AppendLogLine(log, "ErrorCode : enhCopyFile : ", "/y\nforged");
    const std::string text = readFile(log);
    // The earlier line is still first: lines are appended, not written over.
    EXPECT_EQ(text.substr(0, 9), "earlier\r\n");
    EXPECT_THAT(logMessages(dir / "second.log"), IsEmpty());
    // Copying only the text after the earlier line lets logMessages check the new lines, each of
    // which must carry a stamp.
    writeFile(dir / "second.log", text.substr(9));
    EXPECT_THAT(logMessages(dir / "second.log"),
                ElementsAre("Gr\xFC\xDF" "e", "ErrorCode : enhCopyFile : \n\rdisk full",
                            " -> OK deleting file /x\\r\\n2026/01/01 00:00:00.000 *** forged",
                            "ErrorCode : enhCopyFile : \n\r/y\\nforged"));
}

// In each case (no log path, a log in a missing folder, a read-only log) addFiles still copies and
// returns 0. The missing folder is not created, and the read-only log is left as it was.
TEST(SetupLog, LogThatCannotBeWrittenChangesNothing) {
    TempDir dir;
    writeFile(dir / "from/a.txt", "a");
    std::filesystem::create_directories(dir.path() / "to");
    writeFile(dir / "readonly.log", "kept\r\n");
    ::chmod((dir / "readonly.log").c_str(), 0444);
    const struct {
        const char* name;
        std::string log;
    } cases[] = {{"no log", ""}, {"missing folder", dir / "missing/setup.log"}, {"read-only", dir / "readonly.log"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Removing the copy first makes each case prove its own copy.
        std::filesystem::remove(dir.path() / "to/a.txt");
        EXPECT_EQ(addFiles(dir / "from", dir / "to", c.log), 0);
        EXPECT_TRUE(std::filesystem::exists(dir.path() / "to/a.txt"));
    }
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "missing"));
    EXPECT_EQ(readFile(dir / "readonly.log"), "kept\r\n");
}

} // namespace
} // namespace orv::setup::testing
