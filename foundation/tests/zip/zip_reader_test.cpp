// ZipReader, the layer the installer uses: entries with sizes, events of a run, test mode
// writing nothing, and the distinct results of a failed entry or archive.
#include "foundation/zip/zip_reader.h"

#include "foundation/tests/zip/zip_test_support.h"
#include "testing/temp_dir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <zip.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <numeric>

namespace fs = std::filesystem;

namespace orv {
namespace {

using testing::TempDir;
using testing::writeFile;

// Keeps every event as a line of text.
struct RecordingListener : ZipProgressListener {
    std::vector<std::string> events;
    std::uint64_t bytes = 0;
    void totalSize(std::uint64_t total) override { events.push_back("total " + std::to_string(total)); }
    void entryStarted(const ZipEntry& entry) override { events.push_back("start " + entry.name); }
    void bytesProcessed(std::uint64_t n) override { bytes += n; }
    void entryFinished(const ZipEntry& entry, ZipResult result, const std::string&) override {
        events.push_back("end " + entry.name + " " + zipResultText(result));
    }
    void batchEnded() override { events.push_back("batch end"); }
};

TEST(ZipReader, TestModeReadsEverythingChecksAndWritesNothing) {
    TempDir dir;
    testing::writeRawArchive(dir / "pkg.zip", {{"m/a.txt", std::string(600000, 'a'), 0100644, true},
                                               {"m/b.txt", "BROKEN-PAYLOAD"},
                                               {"m/", "", 040755}});
    testing::damageBytes(dir / "pkg.zip", "BROKEN-PAYLOAD");
    auto reader = ZipReader::openFile(dir / "pkg.zip");
    ASSERT_EQ(reader->entries().size(), 3u);
    EXPECT_EQ(reader->entries()[0].size, 600000u);
    EXPECT_EQ(reader->entries()[2].kind, ZipEntryKind::directory);

    RecordingListener listener;
    const ZipRunReport report = reader->run(ZipRunMode::test, {}, &listener);
    EXPECT_EQ(listener.events, (std::vector<std::string>{"total 600014", "start m/a.txt", "end m/a.txt ok",
                                                         "start m/b.txt", "end m/b.txt damaged entry",
                                                         "start m/", "end m/ ok", "batch end"}));
    EXPECT_GE(listener.bytes, 600000u);
    EXPECT_EQ(report.succeeded, 2u);
    EXPECT_EQ(report.lastError(), ZipResult::damagedEntry);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1); // only pkg.zip
}

// Text that packs about 3:1, like real data and unlike a run of one letter, so large
// entries pass the archive check's ratio limit.
std::string wordText(std::size_t size) {
    static const char* const words[] = {"oak ", "chrome ", "rough ", "0.25 ", "material\n", "normal ", "scale "};
    std::string text;
    text.reserve(size + 16);
    for (std::uint64_t state = 0x9E3779B97F4A7C15ull; text.size() < size;) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        text += words[state % 7];
    }
    text.resize(size);
    return text;
}

// Whether an entry is inflated at once, streamed block by block or copied as stored, data
// that doesn't match its headers is damaged, and no file is left behind even when the
// fault shows after blocks went out.
TEST(ZipReader, EntryThatDoesNotMatchItsHeadersIsDamagedAndNeverWritten) {
    const std::string small(300000, 'x');
    const std::string large = wordText(ZipDataDecoder::kWholeLimit + ZipDataDecoder::kBlockSize + 3);
    const testing::PackedData inflatedAtOnce = testing::packData(small, true),
                              streamed = testing::packData(large, true), stored = testing::packData(large, false);
    const auto declareSize = [](std::int64_t change) {
        return [change](testing::CraftedEntry& e) { e.declaredSize = e.data.size + change; };
    };
    const auto flipCrc = [](testing::CraftedEntry& e) { e.data.crc ^= 1; };
    const auto notDeflate = [](testing::CraftedEntry& e) { e.data.bytes[0] = '\xff'; };
    struct Case {
        const char* what;
        const testing::PackedData& data;
        std::function<void(testing::CraftedEntry&)> spoil;
        const char* reason;
    };
    const std::vector<Case> cases = {
        {"checksum", inflatedAtOnce, flipCrc, "CRC error"},
        {"longer than declared", inflatedAtOnce, declareSize(-10), "more data than its stored size"},
        {"shorter than declared", inflatedAtOnce, declareSize(10), "less data than its stored size"},
        {"not a deflate stream", inflatedAtOnce, notDeflate, "Compressed data invalid"},
        {"streamed: checksum", streamed, flipCrc, "CRC error"},
        {"streamed: longer than declared", streamed, declareSize(-10), "more data than its stored size"},
        {"streamed: shorter than declared", streamed, declareSize(10), "less data than its stored size"},
        {"streamed: not a deflate stream", streamed, notDeflate, "Compressed data invalid"},
        {"streamed: cut short", streamed,
         [](testing::CraftedEntry& e) { e.declaredPackedSize = e.data.bytes.size() - 1000; },
         "less data than its stored size"},
        {"streamed: broken in a later block", streamed,
         [](testing::CraftedEntry& e) {
             for (std::size_t i = e.data.bytes.size() / 2; i < e.data.bytes.size() / 2 + 64; ++i) e.data.bytes[i] ^= 0x5A;
         },
         ""},
        {"stored: checksum", stored, flipCrc, "CRC error"},
        {"stored: longer than declared", stored, declareSize(-10), "more data than its stored size"},
        {"stored: shorter than declared", stored, declareSize(10), "less data than its stored size"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        testing::CraftedEntry entry{"a.txt", c.data};
        c.spoil(entry);
        writeFile(dir / "pkg.zip", testing::assembleArchive({entry}));
        for (const ZipRunMode mode : {ZipRunMode::test, ZipRunMode::extract}) {
            auto reader = ZipReader::openFile(dir / "pkg.zip");
            const ZipRunReport report = reader->run(mode, dir / "out", nullptr);
            ASSERT_EQ(report.failures.size(), 1u) << c.what;
            EXPECT_EQ(report.lastError(), ZipResult::damagedEntry) << c.what;
            EXPECT_NE(report.failures[0].message.find(c.reason), std::string::npos)
                << c.what << ": " << report.failures[0].message;
        }
        EXPECT_TRUE(fs::is_empty(dir / "out")) << c.what;
    }
}

// Extraction works on several entries at once: entries that fail (a folder that can't be
// made, damaged data) drop out on their own, and every other entry lands whole, its events
// in archive order.
TEST(ZipReader, ExtractionGoesOnPastEntriesThatFail) {
    TempDir dir;
    const std::string streamedLarge = wordText(2 * ZipDataDecoder::kWholeLimit + (1 << 20));
    const std::string large = wordText(ZipDataDecoder::kWholeLimit + 3 * ZipDataDecoder::kBlockSize);
    testing::CraftedEntry damaged{"two.txt", testing::packData(large, true)};
    damaged.data.crc ^= 1;
    const std::vector<std::pair<std::string, std::string>> good = {
        {"a/one.txt", "one"}, {"four.txt", large}, {"five.txt", large.substr(7)}, {"six.txt", "six"}};
    writeFile(dir / "pkg.zip", testing::assembleArchive({{"a/one.txt", testing::packData("one", true)},
                                                         damaged,
                                                         {"blocked/three.txt", testing::packData(streamedLarge, true)},
                                                         {"four.txt", testing::packData(large, false)},
                                                         {"five.txt", testing::packData(large.substr(7), true)},
                                                         {"six.txt", testing::packData("six", false)}}));
    const fs::path dest = dir.path() / "out";
    writeFile(dest / "blocked", "in the way");

    RecordingListener listener;
    const ZipRunReport report = ZipReader::openFile(dir / "pkg.zip")->run(ZipRunMode::extract, dest.string(), &listener);
    ASSERT_EQ(report.failures.size(), 2u);
    EXPECT_EQ(report.failures[0].name, "two.txt");
    EXPECT_EQ(report.failures[0].result, ZipResult::damagedEntry);
    EXPECT_EQ(report.failures[1].name, "blocked/three.txt");
    EXPECT_EQ(report.failures[1].result, ZipResult::writeFailed);
    for (const auto& [name, data] : good) EXPECT_TRUE(testing::readFile(dest / name) == data) << name;
    EXPECT_FALSE(fs::exists(dest / "two.txt"));
    EXPECT_EQ(listener.events,
              (std::vector<std::string>{"total " + std::to_string(3 + large.size() + streamedLarge.size() +
                                                                  large.size() + large.size() - 7 + 3),
                                        "start a/one.txt", "end a/one.txt ok", "start two.txt",
                                        "end two.txt damaged entry", "start blocked/three.txt",
                                        "end blocked/three.txt write failed", "start four.txt", "end four.txt ok",
                                        "start five.txt", "end five.txt ok", "start six.txt", "end six.txt ok",
                                        "batch end"}));
}

TEST(ZipReader, DistinctResultsForBrokenArchivesAndUnwritableEntries) {
    TempDir dir;
    writeFile(dir / "text.zip", "PK but not really an archive");
    writeFile(dir / "empty.zip", "");
    for (const char* name : {"text.zip", "empty.zip"}) {
        try {
            ZipReader::openFile(dir / name);
            ADD_FAILURE() << name << " opened";
        } catch (const EZipError& e) {
            EXPECT_EQ(e.result(), ZipResult::notZip) << name;
        }
    }
    EXPECT_THROW(ZipReader::openFile(dir / "missing.zip"), EFOpenError);

    // A file stands where a folder of the archive must go.
    testing::writeRawArchive(dir / "w.zip", {{"blocked/a.txt", "a"}, {"free.txt", "f"}});
    writeFile(dir / "out/blocked", "in the way");
    const ZipRunReport report = ZipReader::openFile(dir / "w.zip")->run(ZipRunMode::extract, dir / "out", nullptr);
    ASSERT_EQ(report.failures.size(), 1u);
    EXPECT_EQ(report.failures[0].name, "blocked/a.txt");
    EXPECT_EQ(report.failures[0].result, ZipResult::writeFailed);
    EXPECT_EQ(testing::readFile(dir / "out/free.txt"), "f");

    for (const std::string destination : {"", "/"}) {
        try {
            ZipReader::openFile(dir / "w.zip")->run(ZipRunMode::extract, destination, nullptr);
            ADD_FAILURE() << "extracted into '" << destination << "'";
        } catch (const EZipError& e) {
            EXPECT_EQ(e.result(), ZipResult::writeFailed);
        }
    }
}

} // namespace
} // namespace orv

namespace orv {
namespace {

// Names on disk differing only in ASCII case are the same name, as on Windows: an
// existing folder or file is used rather than a second one made beside it.
TEST(ZipReader, ExtractionUsesExistingNamesThatDifferOnlyInCase) {
    TempDir dir;
    const fs::path dest = dir.path() / "data";
    writeFile(dest / "abc/old.geo", "kept");
    writeFile(dest / "Readme.TXT", "old");
    fs::create_directories(dest / "Dup");
    fs::create_directories(dest / "DUP");
    fs::create_directories(dir.path() / "elsewhere");
    fs::create_symlink(dir.path() / "elsewhere", dest / "lnk");
    testing::writeRawArchive(dir / "pkg.zip", {{"ABC/x.geo", "x"}, {"README.txt", "new"}, {"dup/y.geo", "y"}});
    ZipRunReport report = ZipReader::openFile(dir / "pkg.zip")->run(ZipRunMode::extract, dest.string(), nullptr);
    EXPECT_TRUE(report.ok());

    std::vector<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(dest))
        names.push_back(entry.path().lexically_relative(dest).string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"DUP", "Dup", "Readme.TXT", "abc", "abc/old.geo", "abc/x.geo",
                                               "dup", "dup/y.geo", "lnk"}))
        << "two folders matching ignoring case: neither is picked";
    EXPECT_EQ(testing::readFile(dest / "Readme.TXT"), "new");

    testing::writeRawArchive(dir / "link.zip", {{"LNK/z.geo", "z"}});
    report = ZipReader::openFile(dir / "link.zip")->run(ZipRunMode::extract, dest.string(), nullptr);
    EXPECT_EQ(report.lastError(), ZipResult::unsafeEntry) << "a link is no folder, whatever its case";
    EXPECT_TRUE(fs::is_empty(dir.path() / "elsewhere"));
}

} // namespace
} // namespace orv

namespace orv {
namespace {

struct ByteCounter : ZipProgressListener {
    std::uint64_t bytes = 0;
    void bytesProcessed(std::uint64_t n) override { bytes += n; }
};

// Sizes around the blocks entries are read in and the bound up to which a deflated entry
// is inflated at once: every byte arrives, in order, whichever way it was decoded.
TEST(ZipReader, EntriesAroundTheReadBoundsArriveWhole) {
    constexpr std::size_t block = ZipDataDecoder::kBlockSize;
    constexpr std::size_t whole = ZipDataDecoder::kWholeLimit;
    const std::string text = wordText(whole + 2 * block + 7);
    for (const bool deflate : {false, true}) {
        for (const std::size_t size : {std::size_t{0}, std::size_t{1}, block - 1, block, block + 1, whole,
                                       whole + 1, whole + 2 * block + 7}) {
            const std::string what = (deflate ? "deflated " : "stored ") + std::to_string(size);
            TempDir dir;
            const std::string data = text.substr(0, size);
            writeFile(dir / "pkg.zip",
                      testing::assembleArchive({{"a.txt", testing::packData(data, deflate)}, {"b.txt", testing::packData("b", deflate)}}));
            ByteCounter counter;
            const ZipRunReport report =
                ZipReader::openFile(dir / "pkg.zip")->run(ZipRunMode::extract, dir / "out", &counter);
            EXPECT_TRUE(report.ok()) << what << ": " << (report.ok() ? "" : report.failures[0].message);
            EXPECT_TRUE(testing::readFile(dir / "out/a.txt") == data) << what;
            EXPECT_EQ(testing::readFile(dir / "out/b.txt"), "b") << what;
            EXPECT_EQ(counter.bytes, size + 1) << what;
            EXPECT_TRUE(ZipReader::openFile(dir / "pkg.zip")->run(ZipRunMode::test, {}, nullptr).ok()) << what;
        }
    }
}

} // namespace
} // namespace orv

namespace orv {
namespace {

// An all-or-nothing run over many more entries than threads. With entries failing at two
// places, it reports the first in archive order (also when the later one fails sooner on
// another thread), tells no event past it and leaves the destination exactly as it was,
// without a temporary or a folder it made, however deep. A sound run writes every entry
// with its time.
TEST(ZipReader, AllOrNothingRunStopsAtTheFirstFailureInArchiveOrderAndLeavesNothing) {
    constexpr int kEntries = 300;
    const std::string large = wordText(3 * ZipDataDecoder::kWholeLimit) + "BROKEN-LARGE";
    const auto entriesWith = [&](const std::map<int, testing::RawEntry>& replaced) {
        std::vector<testing::RawEntry> entries;
        for (int i = 0; i < kEntries; ++i) {
            const auto found = replaced.find(i);
            entries.push_back(found != replaced.end()
                                  ? found->second
                                  : testing::RawEntry{"f" + std::to_string(i % 7) + "/e" + std::to_string(i) + ".txt",
                                                      wordText(100 + i * 37), 0100644, i % 2 == 0});
        }
        return entries;
    };
    const testing::RawEntry damagedSmall{"late.txt", "BROKEN-SMALL"};
    struct Case {
        const char* what;
        std::map<int, testing::RawEntry> replaced;
        std::vector<std::string> damaged; // markers of the bytes spoilt
        std::string failing;
        ZipResult result;
    };
    const Case cases[] = {
        {"a damaged large entry, a small one after it", {{40, {"big.txt", large}}, {250, damagedSmall}},
         {"BROKEN-LARGE", "BROKEN-SMALL"}, "big.txt", ZipResult::damagedEntry},
        {"a read-only file in the way, a damaged entry after it", {{100, {"f1/locked.txt", "new"}}, {250, damagedSmall}},
         {"BROKEN-SMALL"}, "f1/locked.txt", ZipResult::writeFailed},
        {"a file where a folder goes, a damaged entry after it", {{120, {"f2/blocker/x.txt", "x"}}, {250, damagedSmall}},
         {"BROKEN-SMALL"}, "f2/blocker/x.txt", ZipResult::writeFailed},
        {"folders made three deep, a damaged entry after them", {{60, {"abc/new/deeper/x.txt", "x"}}, {250, damagedSmall}},
         {"BROKEN-SMALL"}, "late.txt", ZipResult::damagedEntry},
        {"sound", {}, {}, "", ZipResult::ok},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const fs::path dest = dir.path() / "data";
        writeFile(dest / "f0/e7.txt", "old");
        writeFile(dest / "abc/old.geo", "old");
        writeFile(dest / "f2/blocker", "a file");
        writeFile(dest / "f1/locked.txt", "read-only");
        fs::permissions(dest / "f1/locked.txt", fs::perms::owner_write, fs::perm_options::remove);
        const std::vector<testing::RawEntry> entries = entriesWith(c.replaced);
        testing::writeRawArchive(dir / "pkg.zip", entries);
        for (const std::string& marker : c.damaged) testing::damageBytes(dir / "pkg.zip", marker);
        const auto before = testing::snapshot(dest);

        RecordingListener listener;
        const auto reader = ZipReader::openFile(dir / "pkg.zip");
        const ZipRunReport report = reader->run(ZipRunMode::extractAllOrNothing, dest.string(), &listener);
        if (c.result == ZipResult::ok) {
            ASSERT_TRUE(report.ok()) << report.failures[0].message;
            EXPECT_EQ(report.succeeded, static_cast<std::size_t>(kEntries));
            for (const ZipEntry& entry : reader->entries()) {
                ASSERT_TRUE(testing::readFile(dest / entry.name) == entries[entry.index].data) << entry.name;
                struct stat written {};
                ASSERT_EQ(::stat((dest / entry.name).c_str(), &written), 0);
                EXPECT_EQ(written.st_mtime, entry.modified) << entry.name;
            }
            continue;
        }
        ASSERT_EQ(report.failures.size(), 1u);
        EXPECT_EQ(report.failures[0].name, c.failing);
        EXPECT_EQ(report.failures[0].result, c.result);
        ASSERT_GE(listener.events.size(), 3u);
        EXPECT_EQ(std::vector<std::string>(listener.events.end() - 3, listener.events.end()),
                  (std::vector<std::string>{"start " + c.failing, "end " + c.failing + " " + zipResultText(c.result),
                                            "batch end"}));
        EXPECT_EQ(testing::snapshot(dest), before);
    }
}

} // namespace
} // namespace orv

namespace orv {
namespace {

// Entries only libzip reads (encrypted ones, another method) are read on the caller's
// thread while the threads decode the plain ones beside them. They are as long as each
// other, so one read in place of another shows only in the content: every file of a run
// must be its own source, and a test run must find every entry sound.
TEST(ZipReader, EntriesOnlyLibzipReadsArriveWholeBesidePlainOnes) {
    constexpr std::size_t kSize = 3 * ZipDataDecoder::kBlockSize + 100; // several reads each
    const std::string password = "s3cret";
    const struct {
        const char* kind;
        bool deflate;
        std::int32_t method;
        std::uint16_t encryption;
    } packings[] = {
        {"stored", false, -1, ZIP_EM_NONE},       {"encrypted", true, -1, ZIP_EM_TRAD_PKWARE},
        {"deflated", true, -1, ZIP_EM_NONE},      {"bzip2", false, ZIP_CM_BZIP2, ZIP_EM_NONE},
        {"aes", true, -1, ZIP_EM_AES_256},
    };
    std::vector<testing::RawEntry> entries;
    for (int i = 0; i < 30; ++i) {
        const auto& p = packings[i % std::size(packings)];
        entries.push_back({"m" + std::to_string(i % 3) + "/" + p.kind + std::to_string(i) + ".geo",
                           (std::to_string(1000 + i) + wordText(kSize)).substr(0, kSize), 0100644, p.deflate,
                           p.method, p.encryption, p.encryption != ZIP_EM_NONE ? password : ""});
    }
    TempDir dir;
    testing::writeRawArchive(dir / "pkg.zip", entries);
    for (const ZipRunMode mode : {ZipRunMode::extract, ZipRunMode::extractAllOrNothing, ZipRunMode::test}) {
        const fs::path dest = dir.path() / ("out" + std::to_string(static_cast<int>(mode)));
        const auto reader = ZipReader::openFile(dir / "pkg.zip");
        reader->setPassword(password);
        const ZipRunReport report = reader->run(mode, dest.string(), nullptr);
        ASSERT_TRUE(report.ok()) << report.failures[0].name << ": " << report.failures[0].message;
        EXPECT_EQ(report.succeeded, entries.size());
        if (mode == ZipRunMode::test) continue;
        for (const testing::RawEntry& entry : entries)
            EXPECT_TRUE(testing::readFile(dest / entry.name) == entry.data) << entry.name;
    }
}

// libzip's handle goes once the archive is listed and comes back when an entry needs it:
// it reads the file the reader opened, not one put in its place meanwhile (of the same
// listing but for the data, which only the content tells).
TEST(ZipReader, AnEntryLibzipReadsComesFromTheArchiveOpened) {
    const std::string password = "s3cret";
    const auto encrypted = [&](const std::string& data) {
        return testing::RawEntry{"a.geo", data, 0100644, true, -1, ZIP_EM_TRAD_PKWARE, password};
    };
    TempDir dir;
    testing::writeRawArchive(dir / "pkg.zip", {encrypted("first content")});
    testing::writeRawArchive(dir / "other.zip", {encrypted("other content")});
    const auto reader = ZipReader::openFile(dir / "pkg.zip");
    reader->setPassword(password);
    ASSERT_TRUE(reader->check().ok());
    fs::rename(dir / "other.zip", dir / "pkg.zip");
    std::string read, message;
    const ZipResult result = reader->readEntry(
        reader->entries().front(), [&](const char* data, std::size_t size) { return read.append(data, size), true; },
        nullptr, &message);
    EXPECT_EQ(result, ZipResult::ok) << message;
    EXPECT_EQ(read, "first content");
}

} // namespace
} // namespace orv

namespace orv {
namespace {

// Keeps the parts of progress heard for each entry.
struct PartsListener : ZipProgressListener {
    std::map<std::string, std::vector<std::uint64_t>> parts;
    std::string current;
    void entryStarted(const ZipEntry& entry) override { current = entry.name; }
    void bytesProcessed(std::uint64_t bytes) override { parts[current].push_back(bytes); }
};

// A large entry's progress is told block by block as it is extracted, whichever way it is
// read, not once when it is done: the caller hears it in parts, none of them the whole.
TEST(ZipReader, ALargeEntryIsHeardInPartsWhileItIsExtracted) {
    const std::string text = wordText(ZipDataDecoder::kWholeLimit + 3 * ZipDataDecoder::kBlockSize);
    const struct {
        const char* what;
        std::size_t size;
        bool deflate;
        std::int32_t method;
        bool fromStream;
    } cases[] = {
        {"inflated at once", ZipDataDecoder::kWholeLimit - 1000, true, -1, false},
        {"streamed", text.size(), true, -1, false},
        {"stored", text.size(), false, -1, false},
        {"through libzip", text.size(), false, ZIP_CM_BZIP2, false},
        {"from a stream", text.size(), true, -1, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const std::string data = text.substr(0, c.size);
        testing::writeRawArchive(dir / "pkg.zip", {{"big.geo", data, 0100644, c.deflate, c.method}, {"small.txt", "s"}});
        std::ifstream stream(dir / "pkg.zip", std::ios::binary);
        const auto reader = c.fromStream ? ZipReader::openStream(stream) : ZipReader::openFile(dir / "pkg.zip");
        PartsListener listener;
        ASSERT_TRUE(reader->run(ZipRunMode::extract, dir / "out", &listener).ok());
        EXPECT_TRUE(testing::readFile(dir / "out/big.geo") == data);
        const std::vector<std::uint64_t>& parts = listener.parts["big.geo"];
        ASSERT_GT(parts.size(), 1u) << "heard at once";
        EXPECT_LT(*std::max_element(parts.begin(), parts.end()), c.size) << "heard at once";
        EXPECT_EQ(std::accumulate(parts.begin(), parts.end(), std::uint64_t{0}), c.size);
    }
}

} // namespace
} // namespace orv
