// Plain file access: reads at offsets that must be complete, new files that are never
// made over an existing name or through a link, and files of other programs that are
// read only when they are regular files within their bound.
#include "platform/core/exceptions.h"
#include "platform/core/input_file.h"
#include "platform/core/plain_file.h"
#include "testing/temp_dir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

namespace fs = std::filesystem;

namespace orv::platform {
namespace {

using orv::testing::readFile;
using orv::testing::TempDir;
using orv::testing::writeFile;

// readAt reports success only when the whole range lies inside the file. A short read counts as
// failure, never as a partial result.
TEST(FileReader, ReadsExactlyTheBytesAskedForOrNothing) {
    TempDir dir;
    writeFile(dir / "f.bin", "0123456789");
    const FileReader file(dir / "f.bin");
    EXPECT_EQ(file.size(), 10u);
    char bytes[10] = {};
    ASSERT_TRUE(file.readAt(3, bytes, 4));
    EXPECT_EQ(std::string(bytes, 4), "3456");
    // A zero-length read exactly at the end (offset 10 of a 10-byte file) still counts as
    // complete.
    EXPECT_TRUE(file.readAt(10, bytes, 0));
    // Offset 8 plus 3 bytes would end at 11, one past the 10-byte size, so the two bytes that do
    // exist are not accepted.
    EXPECT_FALSE(file.readAt(8, bytes, 3)) << "past the end";
    // Adding the length to an offset this close to the 64-bit limit must be refused rather than
    // wrap around to a small position.
    EXPECT_FALSE(file.readAt(UINT64_MAX - 1, bytes, 1));
    EXPECT_THROW(FileReader(dir / "missing"), EFOpenError);
}

// The bound is 4 bytes: "bound" fits exactly and "over" is one byte too long. A link to a regular
// file is followed, while the FIFO, the device behind a link, the folder and the missing name all
// come out as Missing.
TEST(InputFile, OnlyARegularFileWithinTheBoundIsRead) {
    TempDir dir;
    writeFile(dir / "bound", "1234");
    writeFile(dir / "over", "12345");
    fs::create_symlink(dir / "bound", dir / "link");
    // Opening a FIFO for reading blocks until a writer appears, so it must be reported Missing and
    // never opened.
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0644), 0);
    fs::create_symlink("/dev/zero", dir / "device");
    fs::create_directory(dir / "folder");
    struct Case {
        const char* name;
        InputOutcome outcome;
        std::string bytes;
    };
    const Case cases[] = {
        {"bound", InputOutcome::Read, "1234"},  {"link", InputOutcome::Read, "1234"},
        {"over", InputOutcome::TooLarge, ""},   {"fifo", InputOutcome::Missing, ""},
        {"device", InputOutcome::Missing, ""},  {"folder", InputOutcome::Missing, ""},
        {"missing", InputOutcome::Missing, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const InputFile file = readInputFile(dir / c.name, 4);
        EXPECT_EQ(file.outcome, c.outcome);
        EXPECT_EQ(file.bytes, c.bytes);
        // isRegularFile and openRegularFile agree with readInputFile: a TooLarge file is still a
        // regular file, and only Missing cases are rejected.
        EXPECT_EQ(isRegularFile(dir / c.name), c.outcome != InputOutcome::Missing);
        const int fd = openRegularFile(dir / c.name);
        EXPECT_EQ(fd >= 0, c.outcome != InputOutcome::Missing);
        if (fd >= 0) ::close(fd);
    }
    // TooLarge still reports the real size, 5 bytes against the bound of 4.
    EXPECT_EQ(readInputFile(dir / "over", 4).size, 5u);
}

// create must fail with EEXIST both for an existing file and for a link, even one whose target
// does not exist.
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
    // The dangling link's target staying absent shows create did not follow the link.
    EXPECT_FALSE(fs::exists(dir / "target"));

    NewFile file;
    int error = 0;
    ASSERT_TRUE(file.create(dir / "new", error));
    EXPECT_TRUE(file.write("abc", 3));
    // The time is in seconds since the Unix epoch and is compared through file_clock.
    EXPECT_TRUE(file.setModified(1000000000));
    EXPECT_TRUE(file.close());
    EXPECT_EQ(readFile(dir / "new"), "abc");
    EXPECT_EQ(fs::last_write_time(dir / "new"),
              std::chrono::file_clock::from_sys(std::chrono::system_clock::from_time_t(1000000000)));
}

} // namespace
} // namespace orv::platform
