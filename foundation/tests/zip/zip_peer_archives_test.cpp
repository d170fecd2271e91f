// Archives as other writers make them: read as the other tools read them (Info-ZIP's
// unzip extracts the same files), or refused with the real cause named.
#include "foundation/zip/zip_entry_path.h"
#include "foundation/zip/zip_reader.h"

#include "foundation/tests/zip/zip_test_support.h"
#include "testing/temp_dir.h"
#include "testing/zip_corpus.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <streambuf>

namespace fs = std::filesystem;

namespace orv {
namespace {

using testing::CraftedEntry;
using testing::TempDir;
using testing::writeFile;

const std::string kDefinition = testing::kCorpusDefinition;

CraftedEntry crafted(const std::string& name, const std::string& data, bool deflate = false) {
    CraftedEntry entry;
    entry.name = name;
    entry.data = testing::packData(data, deflate);
    return entry;
}

// Extracts the archive with our reader into <dir>/ours and with unzip into <dir>/unzip
// and expects the same files in both; returns ours.
std::map<std::string, std::string> extractedLikeUnzip(const fs::path& dir, const fs::path& archive) {
    const ZipRunReport report = ZipReader::openFile(archive)->run(ZipRunMode::extract, dir / "ours", nullptr);
    EXPECT_TRUE(report.ok()) << (report.ok() ? "" : report.failures[0].message);
    const std::string unzip =
        "LC_ALL=C.UTF-8 unzip -qq '" + archive.string() + "' -d '" + (dir / "unzip").string() + "' >/dev/null 2>&1";
    EXPECT_EQ(std::system(unzip.c_str()), 0) << unzip;
    const auto ours = testing::snapshot(dir / "ours");
    EXPECT_EQ(ours, testing::snapshot(dir / "unzip"));
    return ours;
}

// Windows archivers store a name in the OEM code page and its UTF-8 form in a Unicode path
// field; the field counts only when made for the stored name, and whichever name another
// tool may write must be a safe one.
TEST(ZipPeerArchives, UnicodePathFieldNamesTheEntryWhenMadeForItsStoredName) {
    const std::string oemName = "M\x81nchen.mat"; // code page 437
    const struct {
        const char* what;
        std::string stored, fieldName, fieldMadeFor;
        std::string written; // empty: refused
    } cases[] = {
        {"made for the stored name", oemName, "München.mat", oemName, "München.mat"},
        {"left from an earlier name", "x.mat", "ü.mat", "y.mat", "x.mat"},
        {"leading out of the folder", "safe.mat", "../evil.mat", "safe.mat", ""},
        {"for a stored name leading out", "..\\evil.mat", "good.mat", "..\\evil.mat", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        CraftedEntry entry = crafted(c.stored, kDefinition);
        entry.extra = testing::unicodePathField(c.fieldMadeFor, c.fieldName);
        writeFile(dir / "a.zip", testing::assembleArchive({entry}));

        const ZipArchiveCheck verdict = ZipReader::openFile(dir / "a.zip")->check();
        EXPECT_EQ(verdict.refusal, c.written.empty() ? ZipRefusal::unsafeName : ZipRefusal::none) << verdict.reason;
        if (!verdict.ok()) continue;
        EXPECT_EQ(extractedLikeUnzip(dir.path(), dir / "a.zip"), (std::map<std::string, std::string>{{c.written, kDefinition}}));
    }
}

// Writers that need Zip64 for one field saturate some or all fields of the classic end
// record, its disk numbers included.
TEST(ZipPeerArchives, Zip64EndRecordDecidesWhateverTheClassicOneHolds) {
    const std::vector<CraftedEntry> entries{crafted("m/a.mat", kDefinition, true), crafted("b.txt", "stored text")};
    for (const auto end : {testing::ArchiveEnd::zip64, testing::ArchiveEnd::zip64Saturated}) {
        SCOPED_TRACE(static_cast<int>(end));
        TempDir dir;
        writeFile(dir / "a.zip", testing::assembleArchive(entries, {}, end));
        const ZipArchiveCheck verdict = ZipReader::openFile(dir / "a.zip")->check();
        EXPECT_TRUE(verdict.ok()) << verdict.reason;
        EXPECT_EQ(extractedLikeUnzip(dir.path(), dir / "a.zip"),
                  (std::map<std::string, std::string>{
                      {"m", "<dir>"}, {"m/a.mat", kDefinition}, {"b.txt", "stored text"}}));
    }
}

// bsdtar archiving a folder given as "." stores that folder first, as "./": the
// destination folder itself, which is there already.
TEST(ZipPeerArchives, BsdtarArchivesOfAFolderGivenAsDotAreReadWhole) {
    TempDir dir;
    writeFile(dir / "src/m/a.mat", kDefinition);
    writeFile(dir / "src/b.txt", "stored text");
    for (const std::string options : {"", "--options zip:compression=store"}) {
        SCOPED_TRACE(options);
        const fs::path archive = dir.path() / "dot.zip";
        fs::remove(archive);
        const std::string bsdtar = "cd '" + (dir / "src") + "' && bsdtar -c --format zip " + options + " -f '" +
                                   archive.string() + "' .";
        ASSERT_EQ(std::system(bsdtar.c_str()), 0) << bsdtar;
        auto reader = ZipReader::openFile(archive);
        ASSERT_EQ(reader->entries().front().name, "./");
        const ZipArchiveCheck verdict = reader->check();
        EXPECT_TRUE(verdict.ok()) << verdict.reason;
        EXPECT_TRUE(reader->run(ZipRunMode::test, {}, nullptr).ok());
        TempDir out;
        EXPECT_EQ(extractedLikeUnzip(out.path(), archive),
                  (std::map<std::string, std::string>{{"m", "<dir>"}, {"m/a.mat", kDefinition}, {"b.txt", "stored text"}}));
    }
}

// Little-endian bytes of a ZIP field.
std::string field(std::uint64_t value, int bytes) {
    std::string out;
    for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
    return out;
}

// Which fields of a directory record its Zip64 extra field gives (their short forms
// saturated): the format's order is size, packed size, local header offset, disk number.
struct Zip64Fields {
    bool size, packedSize, offset;
};

// An archive of a plain stored entry "a.txt" and a deflated entry "m/b.mat" whose directory
// record takes the fields chosen, and always its disk start number, from a Zip64 extra
// field. Its local header is a plain one: its sizes fit.
std::string archiveWithZip64DiskStart(Zip64Fields zip64, std::uint32_t diskStart) {
    struct Entry {
        std::string name;
        testing::PackedData data;
        std::uint64_t offset = 0;
    };
    std::vector<Entry> entries{{"a.txt", testing::packData("plain", false)},
                               {"m/b.mat", testing::packData(kDefinition, true)}};
    std::string archive;
    for (Entry& entry : entries) {
        entry.offset = archive.size();
        archive += field(0x04034b50, 4) + field(20, 2) + field(0, 2) + field(entry.data.method, 2) + field(0, 4) +
                   field(entry.data.crc, 4) + field(entry.data.bytes.size(), 4) + field(entry.data.size, 4) +
                   field(entry.name.size(), 2) + field(0, 2) + entry.name + entry.data.bytes;
    }
    const std::uint64_t directoryOffset = archive.size();
    for (const Entry& entry : entries) {
        const bool viaZip64 = &entry == &entries.back();
        std::string extra;
        // The record's field, saturated when the extra field gives the value instead.
        const auto given = [&](bool inZip64, std::uint64_t value, int recordBytes, int zip64Bytes) {
            if (!viaZip64 || !inZip64) return field(value, recordBytes);
            extra += field(value, zip64Bytes);
            return field(recordBytes == 2 ? 0xFFFF : 0xFFFFFFFF, recordBytes);
        };
        // Called in the extra field's order; the record holds them in another.
        const std::string size = given(zip64.size, entry.data.size, 4, 8);
        const std::string packedSize = given(zip64.packedSize, entry.data.bytes.size(), 4, 8);
        const std::string offset = given(zip64.offset, entry.offset, 4, 8);
        const std::string disk = given(true, viaZip64 ? diskStart : 0, 2, 4);
        if (!extra.empty()) extra = field(0x0001, 2) + field(extra.size(), 2) + extra;
        archive += field(0x02014b50, 4) + field(0x031E, 2) + field(viaZip64 ? 45 : 20, 2) + field(0, 2) +
                   field(entry.data.method, 2) + field(0, 4) + field(entry.data.crc, 4) + packedSize + size +
                   field(entry.name.size(), 2) + field(extra.size(), 2) + field(0, 2) + disk + field(0, 2) +
                   field(std::uint64_t{0100644} << 16, 4) + offset + entry.name + extra;
    }
    const std::uint64_t directorySize = archive.size() - directoryOffset;
    return archive + field(0x06054b50, 4) + field(0, 4) + field(entries.size(), 2) + field(entries.size(), 2) +
           field(directorySize, 4) + field(directoryOffset, 4) + field(0, 2);
}

// The disk start number in a Zip64 extra field is 4 bytes, after whichever of the 8-byte
// fields the record saturated; an entry on another disk than the first is refused.
TEST(ZipPeerArchives, Zip64ExtraFieldWithTheDiskStartNumber) {
    for (const bool size : {false, true}) {
        for (const bool packedSize : {false, true}) {
            for (const bool offset : {false, true}) {
                SCOPED_TRACE(::testing::Message() << "size " << size << ", packed size " << packedSize << ", offset "
                                                  << offset);
                TempDir dir;
                writeFile(dir / "a.zip", archiveWithZip64DiskStart({size, packedSize, offset}, 0));
                const ZipArchiveCheck verdict = ZipReader::openFile(dir / "a.zip")->check();
                EXPECT_TRUE(verdict.ok()) << verdict.reason;
                EXPECT_EQ(extractedLikeUnzip(dir.path(), dir / "a.zip"),
                          (std::map<std::string, std::string>{
                              {"a.txt", "plain"}, {"m", "<dir>"}, {"m/b.mat", kDefinition}}));
            }
        }
    }
    TempDir dir;
    writeFile(dir / "a.zip", archiveWithZip64DiskStart({true, true, true}, 1));
    const ZipArchiveCheck verdict = ZipReader::openFile(dir / "a.zip")->check();
    EXPECT_EQ(verdict.refusal, ZipRefusal::inconsistentDirectory);
    EXPECT_EQ(verdict.reason, "its directory is inconsistent: an entry lies on another disk");
}

// Another tool may extract an entry as its local header tells it: a header telling another
// entry than the directory does is refused, except for a CRC and sizes left zero where a
// data descriptor after the data gives them.
TEST(ZipPeerArchives, LocalHeaderTellingAnotherEntryIsRefused) {
    const std::string field = testing::unicodePathField("a.mat", "c.mat");
    const std::string zero4(4, '\0');
    const struct {
        const char* what;
        std::uint16_t flags;
        std::string extra;
        std::size_t at; // in the local header
        std::string bytes;
        bool refused;
    } cases[] = {
        {"name", 0, "", 30, "b", true},
        {"Unicode path name", 0, field, 44, "d", true},
        {"method", 0, "", 8, std::string("\x08\0", 2), true},
        {"CRC", 0, "", 14, "\x01\x02\x03\x04", true},
        {"packed size", 0, "", 18, std::string("\x0e\0\0\0", 4), true},
        {"size", 0, "", 22, std::string("\x0e\0\0\0", 4), true},
        {"CRC and sizes zero without a descriptor", 0, "", 14, zero4 + zero4 + zero4, true},
        {"CRC and sizes zero before a descriptor", 0x0008, "", 14, zero4 + zero4 + zero4, false},
        {"another CRC before a descriptor", 0x0008, "", 14, "\x01\x02\x03\x04", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CraftedEntry entry = crafted("a.mat", kDefinition);
        entry.flags = c.flags;
        entry.extra = c.extra;
        std::string archive = testing::assembleArchive({entry});
        archive.replace(c.at, c.bytes.size(), c.bytes); // the first local header starts the archive
        TempDir dir;
        writeFile(dir / "a.zip", archive);

        auto reader = ZipReader::openFile(dir / "a.zip");
        const ZipArchiveCheck verdict = reader->check();
        if (c.refused) {
            EXPECT_EQ(verdict.refusal, ZipRefusal::inconsistentDirectory);
            EXPECT_NE(verdict.reason.find("the local header of entry \""), std::string::npos) << verdict.reason;
            continue;
        }
        EXPECT_TRUE(verdict.ok()) << verdict.reason;
        EXPECT_TRUE(reader->run(ZipRunMode::extract, dir / "out", nullptr).ok());
        EXPECT_EQ(testing::readFile(dir / "out/a.mat"), kDefinition);
    }
}

// A user must tell a broken download from an archive that is sound but can't be read here.
TEST(ZipPeerArchives, RefusalsNameTheirRealCause) {
    TempDir dir;
    const std::string sound = testing::assembleArchive({crafted("m.mat", kDefinition)});
    writeFile(dir / "padded.zip", "MZ" + std::string(1000, '\0') + sound); // its offsets don't count the front
    const std::string expected = "data before the archive (1002 bytes: self-extracting or padded)";
    for (const bool stream : {false, true}) {
        std::ifstream in(dir / "padded.zip", std::ios::binary);
        try {
            if (stream) ZipReader::openStream(in);
            else ZipReader::openFile(dir / "padded.zip");
            ADD_FAILURE() << "opened";
        } catch (const EZipError& e) {
            EXPECT_EQ(e.result(), ZipResult::refused);
            EXPECT_NE(std::string(e.what()).find(expected), std::string::npos) << e.what();
        }
    }

    CraftedEntry lzma = crafted("m.mat", kDefinition);
    lzma.data.method = 14;
    writeFile(dir / "lzma.zip", testing::assembleArchive({lzma}));
    auto reader = ZipReader::openFile(dir / "lzma.zip");
    const ZipArchiveCheck verdict = reader->check();
    EXPECT_EQ(verdict.refusal, ZipRefusal::unsupportedMethod);
    EXPECT_EQ(verdict.reason, "entry \"m.mat\": compression method 14 is not supported");
    EXPECT_THROW(reader->run(ZipRunMode::test, {}, nullptr), EZipError);
}

// A stream whose reads fail after it told its size.
class FailingStreamBuffer : public std::streambuf {
protected:
    pos_type seekoff(off_type offset, std::ios_base::seekdir way, std::ios_base::openmode) override {
        const off_type from = way == std::ios_base::beg ? 0 : way == std::ios_base::end ? kSize : position_;
        position_ = from + offset;
        return position_;
    }
    pos_type seekpos(pos_type position, std::ios_base::openmode mode) override {
        return seekoff(position, std::ios_base::beg, mode);
    }
    int_type underflow() override { throw std::runtime_error("the medium is gone"); }

private:
    static constexpr off_type kSize = 4096;
    off_type position_ = 0;
};

// When libzip can't open an archive, the reason is libzip's own text of its error: the
// system's part of it included, never what errno holds by then.
TEST(ZipPeerArchives, AnArchiveLibzipCantOpenIsRefusedWithLibzipsText) {
    TempDir dir;
    writeFile(dir / "text.zip", "not an archive at all\r\n");
    try {
        ZipReader::openFile(dir / "text.zip");
        ADD_FAILURE() << "opened";
    } catch (const EZipError& e) {
        EXPECT_EQ(e.result(), ZipResult::notZip);
        EXPECT_EQ(std::string(e.what()),
                  "\"" + (dir / "text.zip") + "\" is not a readable ZIP archive: Not a zip archive");
    }

    FailingStreamBuffer buffer;
    std::istream stream(&buffer);
    errno = ENOSPC;
    try {
        ZipReader::openStream(stream);
        ADD_FAILURE() << "opened";
    } catch (const EZipError& e) {
        EXPECT_EQ(e.result(), ZipResult::notZip);
        EXPECT_EQ(std::string(e.what()), "The stream is not a readable ZIP archive: Read error: Input/output error");
    }
}

// A reason shows a stored name as it is when it is UTF-8, and every byte that can't be
// shown (control characters, bytes of no valid UTF-8 sequence) as \xNN.
TEST(ZipPeerArchives, ReasonsQuoteStoredNamesAsValidUtf8) {
    const std::pair<std::string, std::string> cases[] = {
        {"m\u00fcnchen/\u20ac \U0001F600.mat", "\"m\u00fcnchen/\u20ac \U0001F600.mat\""},
        {"M\x81nchen.mat", "\"M\\x81nchen.mat\""},         // code page 437
        {"tab\there\x7f", "\"tab\\x09here\\x7F\""},
        {"cut\xC3", "\"cut\\xC3\""},                          // a sequence cut short
        {"\xC3(", "\"\\xC3(\""},                              // a lead byte without its follower
        {"\xC0\xAF", "\"\\xC0\\xAF\""},                    // overlong "/"
        {"\xE0\x80\xAF", "\"\\xE0\\x80\\xAF\""},        // overlong "/"
        {"\xED\xA0\x80", "\"\\xED\\xA0\\x80\""},        // a surrogate
        {"\xF4\x90\x80\x80", "\"\\xF4\\x90\\x80\\x80\""}, // past U+10FFFF
        {"\x80\xBF", "\"\\x80\\xBF\""},                    // followers alone
    };
    for (const auto& [name, quoted] : cases) EXPECT_EQ(quotedEntryName(name), quoted) << quoted;

    // A name in code page 437 (not flagged UTF-8) with a control character in it.
    TempDir dir;
    writeFile(dir / "a.zip", testing::assembleArchive({crafted("M\x81nchen\x01.mat", kDefinition)}));
    EXPECT_EQ(ZipReader::openFile(dir / "a.zip")->check().reason,
              "entry \"M\\x81nchen\\x01.mat\": its name holds a control character");
}

} // namespace
} // namespace orv
