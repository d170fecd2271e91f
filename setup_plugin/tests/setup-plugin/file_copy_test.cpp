// Copying folder trees over real files: the tree level by level, read-only files on
// either side, missing folders, links, and a destination inside the source.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gmock/gmock.h>

#include <filesystem>

#include "platform/core/files.h"
#include "plugin_fixture.h"
#include "setup_plugin/plugin/file_copy.h"
#include "testing/temp_dir.h"

namespace fs = std::filesystem;

namespace orv::setup::testing {
namespace {

using orv::testing::readFile;
using orv::testing::TempDir;
using orv::testing::writeFile;
using ::testing::Contains;
using ::testing::ElementsAreArray;

// The four log lines of one file copy; ok == false ends them with "-> ERROR".
std::vector<std::string> copyLines(const std::string& from, const std::string& to, bool ok = true) {
    return {"CopyFile", "  from " + from, "  to " + to, ok ? "-> OK" : "-> ERROR"};
}

// Concatenates the expected log blocks in the order given.
std::vector<std::string> joined(std::vector<std::vector<std::string>> parts) {
    std::vector<std::string> all;
    for (auto& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

TEST(AddFiles, TreeOfTwoLevelsIntoEmptyFolder) {
    TempDir dir;
    const std::string from = dir / "from", to = dir / "to", log = dir / "setup.log";
    writeFile(from + "/a.txt", "a");
    writeFile(from + "/Sub/b.txt", "b");
    writeFile(from + "/Sub/deeper/c.txt", "c");
    // The empty folder is recreated in the destination but writes no copy line.
    fs::create_directories(from + "/empty");
    fs::create_directories(to);

    EXPECT_EQ(addFiles(from, to, log), 0);
    EXPECT_EQ(readFile(to + "/a.txt"), "a");
    EXPECT_EQ(readFile(to + "/Sub/b.txt"), "b");
    EXPECT_EQ(readFile(to + "/Sub/deeper/c.txt"), "c");
    EXPECT_TRUE(fs::is_directory(to + "/empty"));
    // The files of a level are logged before its subfolders: a.txt comes before Sub, although
    // "Sub" sorts before "a.txt" in byte order.
    EXPECT_THAT(logMessages(log), ElementsAreArray(joined({
                                      {"plinset_AddFiles"},
                                      copyLines(from + "/a.txt", to + "/a.txt"),
                                      copyLines(from + "/Sub/b.txt", to + "/Sub/b.txt"),
                                      copyLines(from + "/Sub/deeper/c.txt", to + "/Sub/deeper/c.txt"),
                                      resultLines(0, kAddFilesLegend, "plinset_AddFiles"),
                                  })));
}

TEST(AddFiles, ReadOnlyFilesOnEitherSide) {
    TempDir dir;
    const std::string from = dir / "from", to = dir / "to", log = dir / "setup.log";
    writeFile(from + "/a.txt", "new a");
    writeFile(from + "/b.txt", "new b");
    writeFile(from + "/c.txt", "new c");
    writeFile(to + "/b.txt", "old b");
    ::chmod((from + "/a.txt").c_str(), 0444);
    ::chmod((to + "/b.txt").c_str(), 0444);

    // The read-only b.txt in the destination makes the copy fail with 3, and no later file is
    // copied, so c.txt never arrives.
    EXPECT_EQ(addFiles(from, to, log), 3);
    // The read-only source was copied once its attribute was cleared.
    EXPECT_EQ(readFile(to + "/a.txt"), "new a");
    // The source's read-only attribute stays cleared after the copy.
    EXPECT_FALSE(platform::isReadOnly(from + "/a.txt"));
    // The read-only destination stays, and the copy ended there.
    EXPECT_EQ(readFile(to + "/b.txt"), "old b");
    EXPECT_FALSE(fs::exists(to + "/c.txt"));
    EXPECT_THAT(logMessages(log), ElementsAreArray(joined({
                                      {"plinset_AddFiles"},
                                      copyLines(from + "/a.txt", to + "/a.txt"),
                                      copyLines(from + "/b.txt", to + "/b.txt", false),
                                      resultLines(3, kAddFilesLegend, "plinset_AddFiles"),
                                  })));
}

TEST(AddFiles, FoldersThatAreMissingOrEmpty) {
    TempDir dir;
    fs::create_directories(dir.path() / "empty");
    fs::create_directories(dir.path() / "to");
    writeFile(dir / "file", "x");
    const struct {
        std::string from, to;
        int code;
    } cases[] = {
        {dir / "empty", dir / "to", 0},       {dir / "missing", dir / "to", 1}, {"", dir / "to", 1},
        {dir / "file", dir / "to", 1},        {dir / "empty", dir / "missing", 2}, {dir / "empty", "", 2},
        {dir / "EMPTY", dir / "To", 0},       // found ignoring case
        {dir / "empty", dir / R"(\to)", 0},   // '\' from the host is '/'
    };
    // A missing, empty-named or non-folder source gives 1, and a missing or empty-named
    // destination gives 2. Names are found ignoring case, and '\' is read as '/'.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.from + " -> " + c.to);
        const std::string log = dir / "setup.log";
        // The log is removed so that each case checks only its own lines.
        fs::remove(log);
        EXPECT_EQ(addFiles(c.from, c.to, log), c.code);
        // No copy lines: the call line and the result lines only.
        EXPECT_THAT(logMessages(log), ElementsAreArray(joined({{"plinset_AddFiles"},
                                                               resultLines(c.code, kAddFilesLegend, "plinset_AddFiles")})));
    }
}

TEST(AddFiles, LinkedFoldersAreCopiedEachTimeAndLoopsEnd) {
    TempDir dir;
    const std::string from = dir / "from", to = dir / "to";
    writeFile(dir / "outside/o.txt", "o");
    writeFile(from + "/a.txt", "a");
    fs::create_directories(to);
    // Two links lead to the same outside folder, and a third points back up to the source itself.
    fs::create_directory_symlink(dir / "outside", from + "/linked");
    fs::create_directory_symlink(dir / "outside", from + "/twice");
    fs::create_directory_symlink(from, from + "/up");

    EXPECT_EQ(addFiles(from, to, dir / "setup.log"), 0);
    EXPECT_EQ(readFile(to + "/linked/o.txt"), "o");
    // A linked folder arrives as a real folder holding copies, not as a link.
    EXPECT_FALSE(fs::is_symlink(to + "/linked"));
    // The same folder reached again through another link is copied again; a link back up
    // the tree ends there.
    EXPECT_EQ(readFile(to + "/twice/o.txt"), "o");
    // Following up would re-enter the tree being copied, so that branch ends, and up/a.txt never
    // appears.
    EXPECT_FALSE(fs::exists(to + "/up/a.txt"));
}

TEST(AddFiles, TemporariesOfKilledCopiesGoUnlessHeldOpen) {
    TempDir dir;
    const std::string from = dir / "from", to = dir / "to";
    writeFile(from + "/a.txt", "a");
    writeFile(from + "/b.txt", "b");
    // Leftover temporaries are named "." + file name + ".tmp" + digits; only a.txt and b.txt exist
    // in the source.
    writeFile(to + "/.a.txt.tmp123", "killed");
    writeFile(to + "/.b.txt.tmp456", "still written");
    writeFile(to + "/.c.txt.tmp789", "not ours");
    // An open descriptor on b's temporary file keeps it in place during the copy.
    const int writer = ::open((to + "/.b.txt.tmp456").c_str(), O_RDONLY);
    ASSERT_GE(writer, 0);

    EXPECT_EQ(addFiles(from, to, ""), 0);
    ::close(writer);
    // a's leftover is removed, b's stays while held open, and c's stays because the source has no
    // c.txt. b.txt itself is still copied.
    EXPECT_FALSE(fs::exists(to + "/.a.txt.tmp123"));
    EXPECT_TRUE(fs::exists(to + "/.b.txt.tmp456"));
    EXPECT_TRUE(fs::exists(to + "/.c.txt.tmp789"));
    EXPECT_EQ(readFile(to + "/b.txt"), "b");
}

TEST(AddFiles, DestinationInsideTheSourceIsRefused) {
    TempDir dir;
    const std::string from = dir / "from", log = dir / "setup.log";
    writeFile(from + "/a.txt", "a");
    fs::create_directories(from + "/inside");
    fs::create_directories(dir / "elsewhere");
    // root points at dir, the parent of both destinations, so through the link even "elsewhere"
    // lies inside the source.
    fs::create_directory_symlink(dir / "", from + "/root");  // a link up to the destination's parent

    for (const std::string& to : {from + "/inside", dir / "elsewhere"}) {
        SCOPED_TRACE(to);
        fs::remove(log);
        // Both destinations end with 3, the inner one directly and "elsewhere" because it is
        // reached through root.
        EXPECT_EQ(addFiles(from, to, log), 3);
        // The condition fails only if a.txt appears in the destination that lies directly inside
        // the source.
        EXPECT_FALSE(fs::exists(to + "/a.txt") && to == from + "/inside");
        EXPECT_THAT(logMessages(log), Contains(::testing::StartsWith("ErrorCode : enhCopyFilesRecursiv \n\r")));
    }
    // Nothing at all was copied into from/inside.
    EXPECT_TRUE(fs::is_empty(from + "/inside"));
}

} // namespace
} // namespace orv::setup::testing
