// Working folders: leftovers deleted at start, a second instance keeps off the first
// one's folders, links and other users' folders are not used; only their files are
// written as scratch.
#include "generator/engine/base/working_folders.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

#include "generator/engine/base/engine_state.h"
#include "testing/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using namespace orv;
using orv::testing::ScopedEnv;
using orv::testing::TempDir;
using orv::testing::writeFile;

// Tests how WorkingFolders picks its three scratch folders under a base folder: leftovers under
// the plain names in kNames are deleted at start, while a plain name held by a living instance, a
// link or another user's folder makes it use the name with the third constructor argument
// appended. The plain names are reclaimed once their holder has ended. The last tests cover
// startup under TMPDIR through initWorkingFolders, and which paths durabilityFor treats as
// scratch.
const WorkingFolderPaths kNames{"tesk_tmp", "tesk_preview_tmp", "tesk_bump_tmp"};

TEST(WorkingFolders, LeftoversAreDeletedAndNotRecreated) {
    TempDir base;
    writeFile(base / "tesk_tmp/old.mat", "");
    writeFile(base / "tesk_preview_tmp/old.png", "");
    writeFile(base / "tesk_bump_tmp/sub/old.png", "");

    // No other instance holds the plain names, so they are taken and 111 goes unused.
    WorkingFolders folders(base.path().string(), kNames, 111);
    EXPECT_TRUE(folders.ownsPlainNames());
    // Paths end in a slash so file names can be appended directly, as the next test does.
    EXPECT_EQ(folders.paths().tempFolder, base / "tesk_tmp/");
    EXPECT_EQ(folders.paths().previewTempFolder, base / "tesk_preview_tmp/");
    EXPECT_EQ(folders.paths().bumpTempFolder, base / "tesk_bump_tmp/");
    // The leftover folders are removed outright, not emptied, and are not made again here.
    for (const char* name : {"tesk_tmp", "tesk_preview_tmp", "tesk_bump_tmp"})
        EXPECT_FALSE(fs::exists(base.path() / name)) << name;
}

TEST(WorkingFolders, SecondInstanceLeavesTheFirstOnesFilesAlone) {
    TempDir base;
    // Held in a unique_ptr so it can end mid-test.
    auto first = std::make_unique<WorkingFolders>(base.path().string(), kNames, 111);
    writeFile(first->paths().tempFolder + "converting.mat", "busy");

    WorkingFolders second(base.path().string(), kNames, 222);
    EXPECT_FALSE(second.ownsPlainNames());
    // The living first instance holds the plain names, so 222 is appended.
    EXPECT_EQ(second.paths().tempFolder, base / "tesk_tmp_222/");
    EXPECT_EQ(second.paths().bumpTempFolder, base / "tesk_bump_tmp_222/");
    EXPECT_TRUE(fs::exists(base / "tesk_tmp/converting.mat"));

    // Once the first has ended, the next start takes the plain names and cleans them.
    first.reset();
    WorkingFolders third(base.path().string(), kNames, 333);
    EXPECT_TRUE(third.ownsPlainNames());
    EXPECT_FALSE(fs::exists(base / "tesk_tmp/converting.mat"));
}

TEST(WorkingFolders, LinksAndOtherUsersFoldersAreNotUsed) {
    TempDir base, elsewhere;
    writeFile(elsewhere / "precious.txt", "keep");
    // tesk_tmp is a link to another folder, which must be neither used nor cleaned through.
    fs::create_directory_symlink(elsewhere.path(), base.path() / "tesk_tmp");
    {
        WorkingFolders folders(base.path().string(), kNames, 111);
        EXPECT_EQ(folders.paths().tempFolder, base / "tesk_tmp_111/");
        EXPECT_TRUE(fs::exists(elsewhere / "precious.txt"));
    }
    // The link check above runs even without root; only chown needs it.
    if (::geteuid() != 0) GTEST_SKIP() << "handing a folder to another user needs root";
    TempDir other;
    writeFile(other / "tesk_preview_tmp/theirs.png", "");
    ASSERT_EQ(::chown((other / "tesk_preview_tmp").c_str(), 4242, 4242), 0);
    WorkingFolders folders(other.path().string(), kNames, 111);
    // The folder owned by someone else is passed over for the suffixed name, and its file stays.
    EXPECT_EQ(folders.paths().previewTempFolder, other / "tesk_preview_tmp_111/");
    EXPECT_TRUE(fs::exists(other / "tesk_preview_tmp/theirs.png"));
}

TEST(WorkingFolders, StartUpUsesTheTemporaryFolder) {
    TempDir tmp;
    // initWorkingFolders takes its base from TMPDIR and stores the paths in the shared engine
    // state.
    ScopedEnv env("TMPDIR", tmp.path().c_str());
    writeFile(tmp / "tesk_tmp/left.mat", "");
    initWorkingFolders();
    EXPECT_EQ(engineState().tempFolder, tmp / "tesk_tmp/");
    EXPECT_EQ(engineState().previewTempFolder, tmp / "tesk_preview_tmp/");
    EXPECT_EQ(engineState().bumpTempFolder, tmp / "tesk_bump_tmp/");
    EXPECT_FALSE(fs::exists(tmp / "tesk_tmp"));
}

TEST(WorkingFolders, OnlyFilesInsideAWorkingFolderAreScratch) {
    EngineState& state = engineState();
    state.tempFolder = "/w/tesk_tmp/";
    state.previewTempFolder = "/w/tesk_preview_tmp/";
    // An empty folder must match no path at all.
    state.bumpTempFolder = "";
    const struct {
        const char* path;
        bool scratch;
    } cases[] = {
        {"/w/tesk_tmp/wood.mat", true},
        {"/w/tesk_tmp/.orv-images/mat/l/wood.jpg", true},
        {"/w/tesk_preview_tmp/wood.png", true},
        {"/w/tesk_tmp", false},               // the folder itself
        {"/w/tesk_tmp/", false},
        {"/w/tesk_tmp2/wood.mat", false},     // a name that merely begins alike
        {"/w/tesk_tmp/../out/wood.mat", false},
        {"/out/wood.tesk", false},
        {"wood.mat", false},                  // the empty template folder holds nothing
    };
    // Durability none marks scratch; a path counts only below a working folder, so the folder
    // itself, a name that merely starts alike and a path climbing out with .. do not.
    for (const auto& c : cases)
        EXPECT_EQ(durabilityFor(c.path) == platform::Durability::none, c.scratch) << c.path;

    // Written either way, whole.
    TempDir dir;
    state.tempFolder = dir / "work/";
    fs::create_directories(dir / "work");
    writeWholeFile(dir / "work/a.txt", "scratch");
    writeWholeFile(dir / "kept.txt", "kept");
    EXPECT_EQ(orv::testing::readFile(dir / "work/a.txt"), "scratch");
    EXPECT_EQ(orv::testing::readFile(dir / "kept.txt"), "kept");
    // Exactly one entry in work: writing leaves no extra file behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir / "work"), fs::directory_iterator()), 1);
    // Reset so other tests don't inherit these folders.
    state.tempFolder.clear();
    state.previewTempFolder.clear();
}

} // namespace
