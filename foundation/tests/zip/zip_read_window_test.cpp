// Reads through a window of a file give what reading the file itself gives, however they
// fall against the block held: inside it, across its end, larger than it, at and past the
// file's end, and backwards.
#include "foundation/zip/zip_directory.h"

#include "testing/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace orv {
namespace {

TEST(ZipReadWindow, ReadsGiveWhatTheFileHoldsWhereverTheyFall) {
    constexpr std::uint64_t kBlock = ZipReadWindow::kBlock;
    std::string content(2 * kBlock + 1000, '\0');
    for (std::size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>(i * 7919 % 251);
    testing::TempDir dir;
    testing::writeFile(dir / "bytes", content);
    ZipFileBytes file(dir / "bytes");
    ZipReadWindow window;
    window.over(file);
    const struct {
        std::uint64_t offset;
        std::size_t size;
    } reads[] = {
        {10, 100},                   // fills the block
        {200, 1000},                 // inside it
        {kBlock - 50, 100},          // across its end
        {kBlock + 60, kBlock},       // as large as a block: read past it
        {100, 30},                   // backwards
        {2 * kBlock + 900, 100},     // the file's last bytes
        {2 * kBlock + 950, 100},     // across the file's end: fewer
        {content.size(), 10},        // at the end: none
        {content.size() + 5000, 10}, // past it
    };
    for (const auto& r : reads) {
        SCOPED_TRACE(std::to_string(r.offset) + " + " + std::to_string(r.size));
        std::string viaWindow(r.size, '\0'), direct(r.size, '\0');
        const std::int64_t got = window.readSome(r.offset, viaWindow.data(), r.size);
        ASSERT_EQ(got, file.readSome(r.offset, direct.data(), r.size));
        EXPECT_EQ(viaWindow.substr(0, static_cast<std::size_t>(got)), direct.substr(0, static_cast<std::size_t>(got)));
        EXPECT_EQ(window.read(r.offset, viaWindow.data(), r.size), file.read(r.offset, direct.data(), r.size));
    }
}

} // namespace
} // namespace orv
