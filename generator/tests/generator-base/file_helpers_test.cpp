// File and text helpers of the generator.
#include "generator/engine/base/file_helpers.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>

#include "testing/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using namespace orv;
using orv::testing::readFile;
using orv::testing::TempDir;
using orv::testing::writeFile;

// Runs the file helpers against real files in a temporary folder: substring search, the
// texture-name test, a file search that matches names ignoring case but reports them in their real
// case, folder creation that reuses folders matched ignoring case, and two ways of clearing a
// folder that differ in whether subfolders go.
TEST(FileHelpers, FindSubString) {
    struct Case {
        const char* text;
        const char* sub;
        int position;
    } cases[] = {
        {"C:\\a\\b", "\\", 2}, {"abc", "abcd", -1}, {"abc", "", 0}, {"", "", 0},
        {"aXbx", "x", 3},      {"abab", "ab", 0},   {"abc", "C", -1},
    };
    // The search is case-sensitive and reports the first hit: "aXbx" skips the capital X and gives
    // 3, "abab" gives 0, and an empty needle gives 0 even in empty text.
    for (const Case& c : cases) EXPECT_EQ(FindSubString(c.text, c.sub), c.position) << c.text << " / " << c.sub;
}

TEST(FileHelpers, IsTextureFile) {
    struct Case {
        const char* name;
        bool texture;
    } cases[] = {
        {"wood.png", true},  {"wood.jpg", true},      {"/in/Wood.X.png", true}, {"wood.PNG", false},
        {"wood.jpeg", false}, {"x.png.bak", false},   {"png", false},           {"dir.png/file", false},
    };
    // Only a lowercase .png or .jpg at the very end counts: Wood.X.png passes on its last
    // extension, while wood.PNG, x.png.bak and dir.png/file do not.
    for (const Case& c : cases) EXPECT_EQ(isTextureFile(c.name), c.texture) << c.name;
}

TEST(FileHelpers, FindFilesKeepsRealCaseAndMatchesIgnoringCase) {
    TempDir dir;
    writeFile(dir / "In/Wood.PNG", "");
    writeFile(dir / "In/stone.png", "");
    writeFile(dir / "In/notes.txt", "");
    writeFile(dir / "In/Sub/Deep.Png", "");
    fs::create_directory(dir.path() / "In/folder.png");
    // A folder whose name fits the pattern must not be reported, and this link back to In would
    // make a recursive search loop if followed.
    fs::create_directory_symlink(dir.path() / "In", dir.path() / "In/Sub/loop");

    std::vector<std::string> flat;
    EXPECT_TRUE(findFiles(dir / "In", "*.png", false, flat));
    // Wood.PNG fits *.png ignoring case; stone.png comes first, which a byte-wise sort would
    // reverse.
    EXPECT_EQ(flat, (std::vector<std::string>{dir / "In/stone.png", dir / "In/Wood.PNG"}));

    std::vector<std::string> deep;
    // The folder is given as lowercase in/ with a trailing slash, yet results carry the real
    // spelling In, and the folder's own files come before those of Sub.
    EXPECT_TRUE(findFiles(dir / "in/", "*.PNG", true, deep));
    EXPECT_EQ(deep, (std::vector<std::string>{dir / "In/stone.png", dir / "In/Wood.PNG", dir / "In/Sub/Deep.Png"}));

    // Starts non-empty to show that a missing folder returns true and leaves earlier entries
    // untouched.
    std::vector<std::string> none{"kept"};
    EXPECT_TRUE(findFiles(dir / "missing", "*.*", true, none));
    EXPECT_EQ(none, std::vector<std::string>{"kept"});
}

TEST(FileHelpers, CreateFolderPath) {
    TempDir dir;
    fs::create_directory(dir.path() / "A");
    EXPECT_TRUE(createFolderPath(dir / "a/b/c"));
    EXPECT_TRUE(fs::is_directory(dir.path() / "A/b/c")) << "an existing folder is found ignoring case";
    EXPECT_TRUE(createFolderPath(dir / "A/b/"));

    writeFile(dir / "x/file", "");
    // A path through a file fails, also when the file is named in other case, and so do the root
    // and an empty path.
    EXPECT_FALSE(createFolderPath(dir / "x/file/y"));
    EXPECT_FALSE(createFolderPath(dir / "X/FILE"));
    EXPECT_FALSE(createFolderPath("/"));
    EXPECT_FALSE(createFolderPath(""));
}

TEST(FileHelpers, DeleteFolderFilesLeavesSubfoldersAndReadOnlyFiles) {
    TempDir dir;
    TempDir outside;
    writeFile(dir / "w/one.mat", "");
    writeFile(dir / "w/two.png", "");
    writeFile(dir / "w/sub/inner.mat", "");
    writeFile(dir / "w/ro.mat", "");
    ::chmod((dir / "w/ro.mat").c_str(), 0444);
    writeFile(outside / "target.mat", "kept");
    fs::create_symlink(outside / "target.mat", dir.path() / "w/link.mat");

    // Only files and links directly in w go; ro.mat stays although removing a file depends on its
    // folder's permission, so the helper skips it by its own mode.
    deleteFolderFiles(dir / "w/");
    std::vector<std::string> left;
    for (const auto& entry : fs::recursive_directory_iterator(dir.path() / "w"))
        left.push_back(entry.path().filename().string());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"inner.mat", "ro.mat", "sub"}));
    EXPECT_TRUE(fs::exists(outside / "target.mat")) << "a link is removed, not followed";
}

TEST(FileHelpers, EmptyFolderTakesSubfoldersAndNeverFollowsLinks) {
    TempDir dir;
    TempDir outside;
    writeFile(dir / "w/one.mat", "");
    writeFile(dir / "w/sub/deeper/inner.png", "");
    writeFile(outside / "kept/target.mat", "kept");
    fs::create_symlink(outside / "kept", dir.path() / "w/sub/folder-link");
    fs::create_symlink(outside / "kept/target.mat", dir.path() / "w/file-link.mat");

    // Unlike deleteFolderFiles this also takes subfolders and removes both links themselves,
    // leaving w as an empty folder.
    emptyFolder(dir / "w/");
    EXPECT_TRUE(fs::is_directory(dir / "w"));
    EXPECT_TRUE(fs::is_empty(dir / "w"));
    EXPECT_EQ(readFile(outside / "kept/target.mat"), "kept") << "links are removed, not followed";
}

} // namespace
