// Plain file access: reads at offsets that must be complete, and new files that are never
// made over an existing name or through a link.
#include "platform/core/exceptions.h"
#include "platform/core/plain_file.h"
#include "testing/temp_dir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>

namespace fs = std::filesystem;

namespace orv::platform {
namespace {

using orv::testing::readFile;
using orv::testing::TempDir;
using orv::testing::writeFile;

TEST(FileReader, ReadsExactlyTheBytesAskedForOrNothing) {
    TempDir dir;
    writeFile(dir / "f.bin", "0123456789");
    const FileReader file(dir / "f.bin");
    EXPECT_EQ(file.size(), 10u);
    char bytes[10] = {};
    ASSERT_TRUE(file.readAt(3, bytes, 4));
    EXPECT_EQ(std::string(bytes, 4), "3456");
    EXPECT_TRUE(file.readAt(10, bytes, 0));
    EXPECT_FALSE(file.readAt(8, bytes, 3)) << "past the end";
    EXPECT_FALSE(file.readAt(UINT64_MAX - 1, bytes, 1));
    EXPECT_THROW(FileReader(dir / "missing"), EFOpenError);
}

TEST(NewFile, IsNeverMadeOverAnExistingNameOrThroughALink) {
    TempDir dir;
    writeFile(dir / "taken", "kept");
    fs::create_symlink(dir / "target", dir / "link");
    for (const char* name : {"taken", "link"}) {
        NewFile file;
        int error = 0;
        EXPECT_FALSE(file.create(dir / name, error)) << name;
        EXPECT_EQ(error, EEXIST) << name;
    }
    EXPECT_EQ(readFile(dir / "taken"), "kept");
    EXPECT_FALSE(fs::exists(dir / "target"));

    NewFile file;
    int error = 0;
    ASSERT_TRUE(file.create(dir / "new", error));
    EXPECT_TRUE(file.write("abc", 3));
    EXPECT_TRUE(file.setModified(1000000000));
    EXPECT_TRUE(file.close());
    EXPECT_EQ(readFile(dir / "new"), "abc");
    EXPECT_EQ(fs::last_write_time(dir / "new"),
              std::chrono::file_clock::from_sys(std::chrono::system_clock::from_time_t(1000000000)));
}

} // namespace
} // namespace orv::platform
