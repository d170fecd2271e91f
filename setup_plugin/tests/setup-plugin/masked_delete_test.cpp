// Masked delete over real trees: recursion with its inner frames, folders that stay,
// a file locked by another process, links, and arguments that could reach outside.
#include <sys/stat.h>
#include <unistd.h>

#include <gmock/gmock.h>

#include <algorithm>
#include <filesystem>

#include "platform/core/files.h"
#include "plugin_fixture.h"
#include "setup_plugin/plugin/masked_delete.h"
#include "testing/child_process.h"
#include "testing/temp_dir.h"

namespace fs = std::filesystem;

namespace orv::setup::testing {
namespace {

using orv::testing::LockHolder;
using orv::testing::readFile;
using orv::testing::TempDir;
using orv::testing::writeFile;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::Not;

std::string call(const std::string& folder, const std::string& mask) {
    return "plinset_DeleteFiles(" + folder + ", " + mask + ")";
}

std::vector<std::string> lines(std::initializer_list<std::vector<std::string>> parts) {
    std::vector<std::string> all;
    for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

// With recursion the mask matches regardless of letter case, so b.TMP goes, and a read-only file
// is deleted too. A subfolder left empty (only) is removed without a log line. One still holding
// keep.txt (sub) cannot be removed, so the outer call returns 2.
TEST(DeleteFiles, MaskRecursiveLeavesFoldersWithOtherFiles) {
    TempDir dir;
    const std::string root = dir / "tree", log = dir / "setup.log";
    writeFile(root + "/a.tmp", "");
    writeFile(root + "/keep.txt", "");
    writeFile(root + "/sub/b.TMP", "");
    writeFile(root + "/sub/keep.txt", "");
    writeFile(root + "/sub/only/c.tmp", "");
    ::chmod((root + "/sub/only/c.tmp").c_str(), 0444); // read-only goes too

    // 2 is the folder error: sub still holds keep.txt once its .tmp file is gone.
    EXPECT_EQ(deleteFiles(root, "*.tmp", true, log), 2);
    EXPECT_FALSE(fs::exists(root + "/a.tmp"));
    EXPECT_FALSE(fs::exists(root + "/sub/b.TMP"));
    EXPECT_FALSE(fs::exists(root + "/sub/only"));
    EXPECT_TRUE(fs::exists(root + "/keep.txt"));
    EXPECT_TRUE(fs::exists(root + "/sub/keep.txt"));
    const std::string sub = root + "/sub", only = root + "/sub/only";
    // Each frame opens with its own call line and closes with its own result lines. The failed
    // removal of sub is logged by the outer frame after the inner frame's result lines, and the
    // inner frame's own code stays 0.
    EXPECT_THAT(logMessages(log),
                ElementsAreArray(lines({
                    {call(root, "*.tmp"), " -> OK deleting file " + root + "/a.tmp"},
                    {call(sub, "*.tmp"), " -> OK deleting file " + sub + "/b.TMP"},
                    {call(only, "*.tmp"), " -> OK deleting file " + only + "/c.tmp"},
                    resultLines(0, kDeleteFilesLegend, call(only, "*.tmp")),
                    resultLines(0, kDeleteFilesLegend, call(sub, "*.tmp")),
                    {" -> ERROR deleting folder " + root + "/sub"},
                    resultLines(2, kDeleteFilesLegend, call(root, "*.tmp")),
                })));
}

// "*.*" matches every entry, including a dot-file and a name without a dot. The emptied subfolders
// are removed, but the given folder itself stays even with a trailing slash, and the result is 0.
TEST(DeleteFiles, EverythingRecursiveKeepsTheFolderItself) {
    TempDir dir;
    const std::string root = dir / "tree";
    writeFile(root + "/a", "");
    writeFile(root + "/.hidden", "");
    writeFile(root + "/sub/deeper/b.txt", "");
    EXPECT_EQ(deleteFiles(root + "/", "*.*", true, dir / "setup.log"), 0);
    EXPECT_TRUE(fs::is_directory(root));
    EXPECT_TRUE(fs::is_empty(root));
}

// Without recursion only plain files are deleted: folders named to match the mask stay, whether
// they hold files or are empty.
TEST(DeleteFiles, NonRecursiveNeverTouchesSubfolders) {
    TempDir dir;
    const std::string root = dir / "tree";
    writeFile(root + "/a.tmp", "");
    writeFile(root + "/x.tmp/b.tmp", "");
    fs::create_directories(root + "/empty.tmp");
    EXPECT_EQ(deleteFiles(root, "*.tmp", false, dir / "setup.log"), 0);
    EXPECT_FALSE(fs::exists(root + "/a.tmp"));
    EXPECT_TRUE(fs::exists(root + "/x.tmp/b.tmp"));
    EXPECT_TRUE(fs::exists(root + "/empty.tmp"));
}

// An empty log path still deletes. Folder b is emptied and removed, while a keeps keep.txt and
// fails to go, giving 2.
TEST(DeleteFiles, FolderThatStayedKeepsCodeTwo) {
    TempDir dir;
    const std::string root = dir / "tree";
    writeFile(root + "/a/keep.txt", "");
    writeFile(root + "/b/x.tmp", "");
    EXPECT_EQ(deleteFiles(root, "*.tmp", true, ""), 2);
    EXPECT_TRUE(fs::exists(root + "/a/keep.txt"));
    EXPECT_FALSE(fs::exists(root + "/b"));
}

TEST(DeleteFiles, LockedFileEndsTheCallWithoutResultLines) {
    TempDir dir;
    const std::string root = dir / "tree", log = dir / "setup.log";
    writeFile(root + "/a.tmp", "");
    writeFile(root + "/b.tmp", "");
    writeFile(root + "/c.tmp", "");
    writeFile(root + "/sub/d.tmp", "");
    // The lock is held by another process; the ASSERT makes sure it is really held before
    // deleting.
    LockHolder lock(root + "/b.tmp");
    ASSERT_TRUE(lock.started);

    EXPECT_EQ(deleteFiles(root, "*.tmp", true, log), 1);
    EXPECT_FALSE(fs::exists(root + "/a.tmp"));
    EXPECT_TRUE(fs::exists(root + "/b.tmp"));
    EXPECT_TRUE(fs::exists(root + "/c.tmp"));
    EXPECT_TRUE(fs::exists(root + "/sub/d.tmp"));
    EXPECT_THAT(logMessages(log), ElementsAre(call(root, "*.tmp"), " -> OK deleting file " + root + "/a.tmp",
                                              " -> ERROR deleting file " + root + "/b.tmp"));

    // Locked in a subfolder: the inner call and the outer one end alike.
    lock.stop();
    // Second run: b.tmp and c.tmp can go now, but the locked sub/d.tmp gives 1 in the inner frame,
    // and that ends the outer frame as well.
    LockHolder inner(root + "/sub/d.tmp");
    ASSERT_TRUE(inner.started);
    // Removing the log lets the check below see only the second call's messages.
    fs::remove(log);
    EXPECT_EQ(deleteFiles(root, "*.tmp", true, log), 1);
    EXPECT_THAT(logMessages(log), Not(Contains(::testing::StartsWith("Result = "))));
}

// File links, folder links (matching the mask or not) and a dangling link are each removed as
// entries. The files behind them stay, with their content and read-only mode.
TEST(DeleteFiles, LinksAreRemovedNeverFollowed) {
    TempDir dir;
    const std::string root = dir / "tree", outside = dir / "outside";
    writeFile(outside + "/kept.tmp", "kept");
    ::chmod((outside + "/kept.tmp").c_str(), 0444);
    fs::create_directories(root);
    fs::create_symlink(outside + "/kept.tmp", root + "/file-link.tmp");
    fs::create_directory_symlink(outside, root + "/folder-link");
    fs::create_directory_symlink(outside, root + "/folder-link.tmp");
    fs::create_symlink(dir / "nowhere", root + "/dangling.tmp");

    EXPECT_EQ(deleteFiles(root, "*.*", true, dir / "setup.log"), 0);
    EXPECT_TRUE(fs::is_empty(root));
    EXPECT_EQ(readFile(outside + "/kept.tmp"), "kept");
    EXPECT_TRUE(platform::isReadOnly(outside + "/kept.tmp"));
}

// Each case either has an empty folder or a mask that names a parent (with either slash), a
// subpath, "*..*" or nothing. Each must delete nothing in or outside the tree and still log
// "Result = 0".
TEST(DeleteFiles, ArgumentsThatCouldReachOutsideDeleteNothing) {
    TempDir dir;
    const std::string root = dir / "tree", log = dir / "setup.log";
    writeFile(dir / "outside.tmp", "");
    writeFile(root + "/sub/in.tmp", "");
    writeFile(root + "/in.tmp", "");
    const std::string cwd = fs::current_path();
    ASSERT_EQ(::chdir(root.c_str()), 0); // an empty folder must not mean the current one
    const struct {
        std::string folder, mask;
    } cases[] = {{"", "*.*"}, {root, "../*.tmp"}, {root, "..\\*.tmp"}, {root, "sub/*.tmp"}, {root, "*..*"}, {root, ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder + " " + c.mask);
        fs::remove(log);
        // Deleting nothing counts as success, so every case returns 0.
        EXPECT_EQ(deleteFiles(c.folder, c.mask, false, log), 0);
        EXPECT_TRUE(fs::exists(dir / "outside.tmp"));
        EXPECT_TRUE(fs::exists(root + "/in.tmp"));
        EXPECT_TRUE(fs::exists(root + "/sub/in.tmp"));
        EXPECT_THAT(logMessages(log), Contains("Result = 0"));
    }
    // The working folder is restored before the last call.
    ASSERT_EQ(::chdir(cwd.c_str()), 0);
    // With recursion, an empty folder also gives 0 and logs its own message.
    EXPECT_EQ(deleteFiles("", "*.*", true, log), 0);
    EXPECT_THAT(logMessages(log), Contains(" -> no folder given, nothing deleted"));
}

// The folder as the setup names it may differ in letter case from the disk, as on Windows:
// the call finds it and deletes exactly what it deletes given the exact name, with the
// same code.
TEST(DeleteFiles, FolderGivenInOtherLettersIsTheFolderOnDisk) {
    // Each tree gets the same entries. a.tmp, Sub/b.tmp and Sub/only/c.TMP match; Sub/only is then
    // emptied and removed, and Sub stays for its keep.txt.
    const auto plant = [](const std::string& root) {
        writeFile(root + "/a.tmp", "");
        writeFile(root + "/keep.txt", "");
        writeFile(root + "/Sub/b.tmp", "");
        writeFile(root + "/Sub/keep.txt", "");
        writeFile(root + "/Sub/only/c.TMP", "");
    };
    // Entries are listed relative to the root and sorted, so trees in different temporary folders
    // compare equal.
    const auto remaining = [](const std::string& root) {
        std::vector<std::string> names;
        for (const auto& entry : fs::recursive_directory_iterator(root))
            names.push_back(entry.path().lexically_relative(root).string());
        std::sort(names.begin(), names.end());
        return names;
    };
    TempDir dir;
    const std::string exact = dir / "exact/Data/Tree";
    plant(exact);
    const std::int32_t exactCode = deleteFiles(exact, "*.tmp", true, dir / "exact.log");
    // Each spelling differs from the disk in letter case, and some use backslashes or a trailing
    // separator. The code and the remaining entries must match the exact-name run.
    for (const std::string given : {"data/TREE", "DATA\\tree\\", "Data/tree/"}) {
        SCOPED_TRACE(given);
        TempDir other;
        plant(other / "Data/Tree");
        EXPECT_EQ(deleteFiles(other / given, "*.tmp", true, other / "setup.log"), exactCode);
        EXPECT_EQ(remaining(other / "Data/Tree"), remaining(exact));
    }
    // Sub could not be removed because it keeps keep.txt, giving 2; only Sub, Sub/keep.txt and
    // keep.txt remain.
    EXPECT_EQ(exactCode, 2);
    EXPECT_EQ(remaining(exact), (std::vector<std::string>{"Sub", "Sub/keep.txt", "keep.txt"}));
}

// A folder that does not exist is no error: nothing matches, so the result is 0.
TEST(DeleteFiles, MissingFolderMatchesNothing) {
    TempDir dir;
    EXPECT_EQ(deleteFiles(dir / "missing", "*.*", true, ""), 0);
}

} // namespace
} // namespace orv::setup::testing
