// The reader lists an archive as libzip does, entry for entry, whether it reads the listing
// from the archive's own directory or leaves it to libzip: names as libzip gives them,
// sizes, CRC, local times turned as libzip turns them (daylight saving's edges included),
// and kinds. An archive libzip refuses to open the reader refuses too.
#include "foundation/zip/zip_listing.h"
#include "foundation/zip/zip_reader.h"

#include "testing/temp_dir.h"
#include "testing/zip_archives.h"
#include "testing/zip_corpus.h"
#include "testing/zip_damaged_directories.h"

#include <zip.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <ostream>
#include <sstream>
#include <vector>

namespace fs = std::filesystem;

namespace orv {

// Printed by the tests' failures.
void PrintTo(const ZipEntry& entry, std::ostream* out) {
    *out << "{" << entry.index << " \"" << entry.name << "\" " << entry.size << "/" << entry.compressedSize << " crc "
         << entry.crc << " modified " << entry.modified << " kind " << static_cast<int>(entry.kind) << "}";
}

namespace {

using testing::CraftedEntry;

// From the file and from a stream alike.
void expectLibzipsListing(const fs::path& archive) {
    const std::string bytes = testing::readFile(archive);
    const std::optional<std::vector<ZipEntry>> expected = testing::libzipListing(bytes);
    for (const bool fromStream : {false, true}) {
        SCOPED_TRACE(fromStream ? "from a stream" : "from the file");
        std::istringstream stream(bytes);
        try {
            const auto reader = fromStream ? ZipReader::openStream(stream) : ZipReader::openFile(archive);
            if (expected) EXPECT_EQ(reader->entries(), *expected);
            else ADD_FAILURE() << "libzip refuses it, the reader lists " << ::testing::PrintToString(reader->entries());
        } catch (const EZipError& e) {
            if (expected) ADD_FAILURE() << "libzip lists it, the reader throws: " << e.what();
        }
    }
}

std::uint32_t dosTime(int year, int month, int day, int hour, int minute, int second) {
    return static_cast<std::uint32_t>((year - 1980) << 9 | month << 5 | day) << 16 |
           static_cast<std::uint32_t>(hour << 11 | minute << 5 | second / 2);
}

CraftedEntry entry(std::string name, std::uint32_t modified = dosTime(2024, 1, 15, 8, 30, 10)) {
    CraftedEntry e;
    e.name = std::move(name);
    e.data = testing::packData("data", false);
    e.dosTime = modified;
    return e;
}

CraftedEntry with(CraftedEntry e, std::uint16_t flags, std::string extra = {}) {
    e.flags = flags;
    e.extra = std::move(extra);
    return e;
}

CraftedEntry ofKind(std::string name, std::uint32_t unixMode) {
    CraftedEntry e = entry(std::move(name));
    e.unixMode = unixMode;
    return e;
}

TEST(ZipListing, IsLibzipsForEveryKindOfNameTimeAndEntry) {
    const testing::ScopedEnv zone("TZ", "Europe/Berlin"); // a zone with daylight saving time
    constexpr std::uint16_t kUtf8Flag = 0x0800;
    CraftedEntry dosFolder = entry("dosfolder");
    dosFolder.madeBy = 0x0014;
    dosFolder.attributes = 0x10;
    const std::string cp437Name = "caf\x82.txt";
    struct Case {
        const char* what;
        std::vector<CraftedEntry> entries;
    };
    const Case cases[] = {
        {"times through the year, daylight saving's gap and overlap, none and out of range",
         {entry("winter", dosTime(2024, 1, 15, 8, 30, 10)), entry("summer", dosTime(2024, 7, 1, 12, 0, 0)),
          entry("gap", dosTime(2024, 3, 31, 2, 30, 0)), entry("overlap", dosTime(2024, 10, 27, 2, 30, 0)),
          entry("again", dosTime(2024, 7, 1, 12, 0, 0)), entry("none", 0),
          entry("out of range", dosTime(2100, 15, 31, 31, 63, 62))}},
        {"ASCII, tab and UTF-8 names, flagged or not",
         {entry("plain.txt"), entry("tab\tname.txt"), entry("caf\xC3\xA9.txt"),
          with(entry("\xE2\x82\xAC.txt"), kUtf8Flag), entry("\xF0\x9F\x98\x80.txt")}},
        {"a name in code page 437", {entry("plain.txt"), entry(cp437Name)}},
        {"a UTF-8 sequence cut short", {entry("plain.txt"), entry("bad\xC3")}},
        {"a control character", {entry("ctl\x01.txt")}},
        {"a Unicode path field made for the stored name",
         {with(entry(cp437Name), 0, testing::unicodePathField(cp437Name, "caf\xC3\xA9.txt"))}},
        {"a Unicode path field left from another name",
         {with(entry(cp437Name), 0, testing::unicodePathField("other.txt", "x.txt"))}},
        {"folders, links, special files and plain files of Unix and MS-DOS",
         {ofKind("d/", 040755), ofKind("link", 0120777), ofKind("fifo", 010644), ofKind("typeless", 0), dosFolder,
          ofKind("file", 0100644)}},
    };
    testing::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path archive = dir.path() / "case.zip";
        testing::writeFile(archive, testing::assembleArchive(c.entries));
        ASSERT_TRUE(testing::libzipListing(testing::readFile(archive))) << "libzip must list it, else this proves nothing";
        expectLibzipsListing(archive);
    }
}

TEST(ZipListing, IsLibzipsOrRefusedForEveryHostileArchive) {
    testing::TempDir dir;
    for (const testing::HostileArchive& archive : testing::makeHostileCorpus(dir.path())) {
        SCOPED_TRACE(archive.name);
        expectLibzipsListing(archive.file);
    }
}

// Each way libzip finds a directory damaged when it opens an archive, and a near twin of
// each it still opens: refused by both, or listed alike.
TEST(ZipListing, IsLibzipsOrRefusedForEveryDamagedDirectory) {
    testing::TempDir dir;
    for (const testing::DamagedDirectory& damaged : testing::makeDamagedDirectories()) {
        SCOPED_TRACE(damaged.name);
        const fs::path archive = dir.path() / (damaged.name + ".zip");
        testing::writeFile(archive, damaged.bytes);
        ASSERT_EQ(testing::libzipListing(damaged.bytes).has_value(), damaged.libzipOpens)
            << "libzip's verdict is not the one the case is made for";
        expectLibzipsListing(archive);
    }
}

// An entry libzip reads makes it open the archive again; what it lists then must be what
// was listed, the times too: a libzip that turned them otherwise is noticed, not trusted.
TEST(ZipListing, LibzipOpeningTheArchiveAgainMustListTheSameTimes) {
    testing::TempDir dir;
    testing::writeRawArchive(dir / "pkg.zip", {{"a.geo", "stored"}, {"b.geo", "packed by bzip2", 0100644, false, ZIP_CM_BZIP2}});
    std::optional<testing::ScopedEnv> zone;
    zone.emplace("TZ", "UTC");
    const auto reader = ZipReader::openFile(dir / "pkg.zip");
    const ZipEntry packed = reader->entries().at(1);
    zone.emplace("TZ", "Asia/Tokyo");
    std::string read, message;
    const ZipResult result = reader->readEntry(
        packed, [&](const char* data, std::size_t size) { return read.append(data, size), true; }, nullptr, &message);
    EXPECT_EQ(result, ZipResult::damagedEntry);
    EXPECT_EQ(message, "\"b.geo\": the archive is no longer the one listed");
    EXPECT_EQ(read, "");
    zone.emplace("TZ", "UTC");
    read.clear();
    message.clear();
    EXPECT_EQ(reader->readEntry(packed, [&](const char* data, std::size_t size) { return read.append(data, size), true; },
                                nullptr, &message),
              ZipResult::ok)
        << message;
    EXPECT_EQ(read, "packed by bzip2");
}

} // namespace
} // namespace orv
