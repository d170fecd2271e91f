// Files replaced in one step: the target changes only when the whole new content is on
// disk, a staged file that isn't committed leaves nothing, and copies go in blocks.
#include "platform/core/staged_file.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

#include "platform/core/exceptions.h"
#include "platform/core/files.h"
#include "testing/file_size_limit.h"
#include "testing/temp_dir.h"

namespace orv::platform {
namespace {

namespace fs = std::filesystem;
using orv::testing::FileSizeLimit;
using orv::testing::readFile;
using orv::testing::TempDir;
using orv::testing::writeFile;

// Lists every entry kind in the folder, so a leftover temporary of any kind shows up in the
// comparisons at the end of a test.
std::vector<std::string> entries(const TempDir& dir) { return listFolder(dir.path().string(), EntryKinds::All); }

TEST(StagedFile, TargetChangesOnlyAtCommit) {
    TempDir dir;
    writeFile(dir / "out.mat", "old");
    {
        StagedFile staged(dir / "out.mat");
        staged.write("new ");
        staged.write("content");
        EXPECT_EQ(readFile(dir / "out.mat"), "old");
        // The temporary sits in the same folder as the target, so the commit replaces the target
        // by a rename within one folder.
        EXPECT_EQ(fs::path(staged.temporaryPath()).parent_path(), dir.path());
        staged.commit();
        // The size counts every byte written: "new " (4) plus "content" (7) gives 11.
        EXPECT_EQ(staged.size(), 11u);
    }
    EXPECT_EQ(readFile(dir / "out.mat"), "new content");
    {
        StagedFile dropped(dir / "out.mat");
        dropped.write("never");
        // finish without a commit leaves the target as it was and removes the temporary, as the
        // listing below confirms.
        dropped.finish();
    }
    EXPECT_EQ(readFile(dir / "out.mat"), "new content");
    EXPECT_EQ(entries(dir), std::vector<std::string>{"out.mat"});
}

TEST(StagedFile, CopiesAFileLargerThanOneBlock) {
    TempDir dir;
    std::string bytes;
    // 3u << 20 is 3,145,728, so the loop stops at the first length of at least 3,145,745 bytes:
    // more than one block, and not ending on a mebibyte boundary.
    for (int i = 0; bytes.size() < (3u << 20) + 17; ++i) bytes += std::to_string(i) + ",";
    writeFile(dir / "texture.png", bytes);
    StagedFile staged(dir / "copy.png");
    staged.copyFrom(dir / "texture.png");
    staged.commit();
    EXPECT_EQ(readFile(dir / "copy.png"), bytes);
}

TEST(StagedFile, FailuresLeaveTheOldFileAndNoTemporary) {
    TempDir dir;
    writeFile(dir / "big.png", std::string(8192, 'b'));
    writeFile(dir / "out.png", "old");
    {
        // The 8192-byte source is twice the 4096-byte limit.
        const FileSizeLimit full(4096); // as a full disk: the write fails part-way
        StagedFile staged(dir / "out.png");
        EXPECT_THROW(staged.copyFrom(dir / "big.png"), EInOutError);
        // A commit after a failed copy throws as well, so a half-written temporary never replaces
        // out.png.
        EXPECT_THROW(staged.commit(), EInOutError);
    }
    {
        StagedFile staged(dir / "out.png");
        EXPECT_THROW(staged.copyFrom(dir / "missing.png"), EFOpenError);
    }
    {
        StagedFile staged(dir / "folder");
        // The folder appears after construction, between staging and commit.
        writeFile(dir / "folder/inside", "x"); // a folder in the way: the rename fails
        EXPECT_THROW(staged.commit(), EInOutError);
    }
    // A missing parent folder fails at construction, before anything is written.
    EXPECT_THROW(StagedFile(dir / "missing/out.png"), EFCreateError);
    EXPECT_EQ(readFile(dir / "out.png"), "old");
    // None of the four failures leaves a temporary; "folder" is the one made by the third case.
    EXPECT_EQ(entries(dir), (std::vector<std::string>{"big.png", "folder", "out.png"}));
}

} // namespace
} // namespace orv::platform
