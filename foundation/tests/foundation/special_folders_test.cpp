// The maker's folders under a redirected environment, and rolling file names with a
// fixed clock.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "foundation/core/exceptions.h"
#include "foundation/core/special_folders.h"
#include "testing/temp_dir.h"

namespace fs = std::filesystem;

namespace orv {
namespace {

using ::testing::ElementsAreArray;

// Points HOME, XDG_DATA_HOME and ORV_COMMON_APPDATA at subfolders of a fresh temporary root. The
// members are built in order, so root exists before the variables refer to it.
class SpecialFoldersTest : public ::testing::Test {
protected:
    // The application folder name is process-wide state, so it is cleared for the next test.
    void TearDown() override { setAppFolderName(""); }

    testing::TempDir root;
    testing::ScopedEnv home{"HOME", (root / "home").c_str()};
    testing::ScopedEnv data{"XDG_DATA_HOME", (root / "data").c_str()};
    testing::ScopedEnv common{"ORV_COMMON_APPDATA", (root / "common").c_str()};
};

TEST_F(SpecialFoldersTest, MakerFoldersAreBuiltAndCreated) {
    // The company folder needs no application name; it is built under HOME and created on disk.
    EXPECT_EQ(getSpecialFolder(sfProfileCompany), root / "home/Orvelin/");
    EXPECT_TRUE(fs::is_directory(root / "home/Orvelin"));

    // Folders that depend on the application name fail an assertion while it is unset, and nothing
    // is created under the data base.
    EXPECT_THROW(getSpecialFolder(sfUserAppData), EAssertionFailed);
    EXPECT_THROW(getSpecialFolder(sfAppLog), EAssertionFailed);
    EXPECT_FALSE(fs::exists(root / "data/Orvelin"));

    // The trailing backslash comes out as a slash, since every expected path below ends in
    // TeskGenerator/.
    setAppFolderName("TeskGenerator\\");
    const struct {
        std::int32_t code;
        std::string path;
    } rows[] = {
        {sfUserAppData, root / "data/Orvelin/TeskGenerator/"},
        {sfCommonAppData, root / "common/Orvelin/TeskGenerator/"},
        {sfProfileApp, root / "home/Orvelin/TeskGenerator/"},
        {sfAppLog, root / "home/Orvelin/TeskGenerator/log/"},
        {26, root / "data"},
        {35, root / "common"},
        {40, root / "home"},
        {99, ""},
        {-6, ""},
    };
    // Codes 26, 35 and 40 give the bare redirected bases, and 99 and -6 give an empty path.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.code);
        EXPECT_EQ(getSpecialFolder(row.code), row.path);
        // An empty path names no folder, so only non-empty results are checked on disk.
        if (!row.path.empty()) {
            EXPECT_TRUE(fs::is_directory(row.path));
        }
    }
}

TEST_F(SpecialFoldersTest, UnresolvableBaseRaisesAndCreatesNothingAtTheRoot) {
    setAppFolderName("App");
    // The stored name gets a trailing slash added.
    EXPECT_EQ(getAppFolderName(), "App/");
    testing::ScopedEnv rootHome("HOME", "/");
    testing::ScopedEnv rootData("XDG_DATA_HOME", "/");
    // With both bases at the filesystem root, each maker folder raises EDirectoryNotFoundException
    // and no folder is made at /Orvelin.
    EXPECT_THROW(getSpecialFolder(sfProfileCompany), EDirectoryNotFoundException);
    EXPECT_THROW(getSpecialFolder(sfAppLog), EDirectoryNotFoundException);
    EXPECT_THROW(getSpecialFolder(sfUserAppData), EDirectoryNotFoundException);
    EXPECT_FALSE(fs::exists("/Orvelin"));

    // Without an application folder name the assertion comes first, whatever the base.
    setAppFolderName("");
    EXPECT_THROW(getSpecialFolder(sfUserAppData), EAssertionFailed);
    EXPECT_THROW(getSpecialFolder(sfProfileApp), EAssertionFailed);
    EXPECT_THROW(getSpecialFolder(sfAppLog), EAssertionFailed);
}

// A fixed clock makes names predictable: the 12 milliseconds are written as three digits, giving
// app-2024-03-05_07-08-09_012.log.
TLocalDateTime fixedTime() { return {2024, 3, 5, 7, 8, 9, 12}; }

class RollingNameTest : public ::testing::Test {
protected:
    // Five files of the series app-*.log (one written in capitals), plus neighbours
    // that are not part of it.
    void SetUp() override {
        // Names with another prefix, another extension or no timestamp are neighbours, while the
        // upper-case APP file counts as one of the five.
        for (const char* name : {"app-2024-01-01_00-00-00_000.log", "APP-2024-01-02_00-00-00_000.LOG",
                                 "app-2024-01-03_00-00-00_000.log", "app-2024-01-04_00-00-00_000.log",
                                 "app-2024-01-05_00-00-00_000.log", "app.log", "other-2024-01-01_00-00-00_000.log",
                                 "app-2024-01-01_00-00-00_000.txt"})
            testing::writeFile(dir.path() / name, "x");
        // A folder and a link of the series' shape are neither counted nor deleted.
        fs::create_directory(dir.path() / "app-2000-01-01_00-00-00_000.log");
        // The link points outside dir, so the test can check that pruning does not reach the file
        // it targets.
        testing::writeFile(outside.path() / "target.log", "keep");
        fs::create_symlink(outside.path() / "target.log", dir.path() / "app-2000-01-02_00-00-00_000.log");
    }
    std::vector<std::string> entries() {
        std::vector<std::string> names;
        // Sorted so the comparisons do not depend on directory order.
        for (const auto& entry : fs::directory_iterator(dir.path())) names.push_back(entry.path().filename());
        std::sort(names.begin(), names.end());
        return names;
    }
    // getRollingFileName is given the folder with a trailing slash and puts the name directly
    // after it.
    std::string folder() { return dir.path().string() + "/"; }

    testing::TempDir dir;
    testing::TempDir outside;
};

TEST_F(RollingNameTest, NameAndPruning) {
    const std::vector<std::string> others = {"app-2000-01-01_00-00-00_000.log", "app-2000-01-02_00-00-00_000.log",
                                             "app-2024-01-01_00-00-00_000.txt", "app.log",
                                             "other-2024-01-01_00-00-00_000.log"};
    // Adds the entries outside the series, which every step must leave in place, to the expected
    // series files.
    auto with = [&](std::vector<std::string> kept) {
        kept.insert(kept.end(), others.begin(), others.end());
        std::sort(kept.begin(), kept.end());
        return kept;
    };
    // A keep count of -1 only returns the name and deletes nothing; the new file itself is not
    // created.
    EXPECT_EQ(getRollingFileName(folder(), "app", ".log", -1, fixedTime), folder() + "app-2024-03-05_07-08-09_012.log");
    EXPECT_THAT(entries(), ElementsAreArray(with({"APP-2024-01-02_00-00-00_000.LOG", "app-2024-01-01_00-00-00_000.log",
                                                  "app-2024-01-03_00-00-00_000.log", "app-2024-01-04_00-00-00_000.log",
                                                  "app-2024-01-05_00-00-00_000.log"})));

    // Keeping 2 leaves the two latest series files and deletes the three before them. A count of 0
    // then deletes them all, while the link's target still holds keep.
    getRollingFileName(folder(), "app", ".log", 2, fixedTime);
    EXPECT_THAT(entries(),
                ElementsAreArray(with({"app-2024-01-04_00-00-00_000.log", "app-2024-01-05_00-00-00_000.log"})));

    getRollingFileName(folder(), "app", ".log", 0, fixedTime);
    EXPECT_THAT(entries(), ElementsAreArray(with({})));
    EXPECT_EQ(testing::readFile(outside.path() / "target.log"), "keep");
}

TEST_F(RollingNameTest, EmptyPrefixAndShapedNamesBelongToTheSeries) {
    // Both names have the series' shape for an empty prefix, even the one whose fields are
    // letters.
    testing::writeFile(dir.path() / "-abcd-ef-gh_ij-kl-mn_opq.log", "x");
    testing::writeFile(dir.path() / "-2024-01-01_00-00-00_000.log", "x");
    // With a keep count of 1, the digit name sorts before the lettered one and is deleted, leaving
    // the latter.
    EXPECT_EQ(getRollingFileName(folder(), "", ".log", 1, fixedTime), folder() + "-2024-03-05_07-08-09_012.log");
    EXPECT_FALSE(fs::exists(dir.path() / "-2024-01-01_00-00-00_000.log")); // sorts first
    EXPECT_TRUE(fs::exists(dir.path() / "-abcd-ef-gh_ij-kl-mn_opq.log"));
    // With the clock fixed, a pruning call and a non-pruning call return the same name.
    EXPECT_EQ(getRollingFileName(folder(), "", ".log", 1, fixedTime),
              getRollingFileName(folder(), "", ".log", -1, fixedTime)); // same millisecond, same name
}

} // namespace
} // namespace orv
