// Version resources: found by signature at aligned offsets, read in blocks.
#include "platform/core/version_resource.h"
#include "testing/machine.h"
#include "testing/temp_dir.h"

#include <gtest/gtest.h>

namespace orv::platform {
namespace {

using orv::testing::fixedFileInfo;
using orv::testing::programBytes;
using orv::testing::TempDir;
using orv::testing::writeFile;

// One table row: the name that SCOPED_TRACE shows, the file's bytes, and the version string
// expected from them.
struct VersionCase {
    const char* name;
    std::string bytes;
    const char* expected;
};

TEST(FileVersionString, Table) {
    // Each of the four parts is a 16-bit half, and 65535 is the largest value one can hold.
    const std::string info = fixedFileInfo("7.2.65535.12");
    const VersionCase cases[] = {
        {"program with resource", programBytes("1.2.3.4"), "1.2.3.4"},
        {"program without resource", programBytes(""), "0.0.0.0"},
        {"empty file", "", "0.0.0.0"},
        {"at offset 0, 16-bit halves", info, "7.2.65535.12"},
        {"unaligned signature is no resource", std::string(2, 'x') + info, "0.0.0.0"},
        {"unaligned skipped, aligned one found",
         std::string(2, 'x') + fixedFileInfo("9.9.9.9") + std::string(2, 'x') + info, "7.2.65535.12"},
        {"first of two wins", info + fixedFileInfo("1.0.0.0"), "7.2.65535.12"},
        {"truncated structure", info.substr(0, 51), "0.0.0.0"},
        {"structure across a read block", std::string(64 * 1024 - 8, 'a') + info, "7.2.65535.12"},
        {"far behind the first block", std::string(200 * 1024, 'a') + info, "7.2.65535.12"},
    };
    TempDir dir;
    for (const VersionCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case overwrites the same file, so no earlier case's bytes can leak into a later
        // result.
        writeFile(dir / "file.exe", c.bytes);
        EXPECT_EQ(fileVersionString(dir / "file.exe"), c.expected);
    }
}

TEST(FileVersionString, NoFileOrAFolder) {
    TempDir dir;
    EXPECT_EQ(fileVersionString(dir / "missing.exe"), "0.0.0.0");
    // A folder path gives the empty version rather than an error.
    EXPECT_EQ(fileVersionString(dir.path().string()), "0.0.0.0");
    EXPECT_FALSE(readFileVersion(dir / "missing.exe"));
}

TEST(FixedFileInfoScanner, ByteByByteFindsWhatOneBlockFinds) {
    // Eight bytes ("xxxxxx" and "ab") come before the structure, and "tail" follows it.
    const std::string bytes = std::string(6, 'x') + "ab" + fixedFileInfo("3.1.4.1") + "tail";
    FixedFileInfoScanner scanner;
    // Fed one byte per call, the scanner must carry a partial match across feeds to find what a
    // single block would.
    for (char c : bytes) scanner.feed(std::string_view(&c, 1));
    ASSERT_TRUE(scanner.result());
    EXPECT_EQ(formatFileVersion(*scanner.result()), "3.1.4.1");
}

} // namespace
} // namespace orv::platform
