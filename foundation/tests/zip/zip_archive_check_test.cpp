// The archive check's limits are the caller's: the same archive is refused under one set
// and accepted under another, through the reader and through the component.
#include "foundation/zip/orv_zip.h"

#include "foundation/tests/zip/zip_test_support.h"
#include "testing/temp_dir.h"
#include "testing/zip_corpus.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace fs = std::filesystem;

namespace orv {
namespace {

using testing::TempDir;
using testing::writeFile;

ZipLimits limitsWith(void (*change)(ZipLimits&)) {
    ZipLimits limits;
    change(limits);
    return limits;
}

TEST(ZipArchiveCheck, LimitsAreTheCallersToSet) {
    TempDir dir;
    const std::string block(400 << 10, 'x');
    testing::writeRawArchive(dir / "three.zip", {{"a", block}, {"b", block}, {"c", block}});
    testing::writeRawArchive(dir / "zeros.zip", {{"z.bin", std::string(2 << 20, '\0'), 0100644, true}});
    // Entries just below the size from which each one's own ratio counts: 16 MiB from some 20 KiB.
    const ZipLimits defaults;
    testing::CraftedEntry small;
    small.data = testing::packData(std::string(defaults.ratioFloor - 1, '\0'), true);
    std::vector<testing::CraftedEntry> smalls(16, small);
    for (std::size_t i = 0; i < smalls.size(); ++i) smalls[i].name = "z" + std::to_string(i) + ".bin";
    writeFile(dir / "smalls.zip", testing::assembleArchive(smalls));
    std::vector<testing::CraftedEntry> many(70000); // past what the plain end record counts
    for (std::size_t i = 0; i < many.size(); ++i) many[i].name = "e" + std::to_string(i);
    writeFile(dir / "many.zip", testing::assembleArchive(many));

    const struct {
        const char* archive;
        ZipLimits limits;
        ZipRefusal expected;
    } cases[] = {
        {"three.zip", ZipLimits{}, ZipRefusal::none},
        {"three.zip", limitsWith([](ZipLimits& l) { l.maxEntries = 2; }), ZipRefusal::tooManyEntries},
        {"three.zip", limitsWith([](ZipLimits& l) { l.maxEntries = 3; }), ZipRefusal::none},
        {"three.zip", limitsWith([](ZipLimits& l) { l.maxTotalSize = 1 << 20; }), ZipRefusal::totalTooLarge},
        {"three.zip", limitsWith([](ZipLimits& l) { l.maxTotalSize = 3 * (400 << 10); }), ZipRefusal::none},
        {"zeros.zip", ZipLimits{}, ZipRefusal::ratioTooHigh},
        {"zeros.zip", limitsWith([](ZipLimits& l) { l.maxRatio = 5000; }), ZipRefusal::none},
        {"zeros.zip", limitsWith([](ZipLimits& l) { l.ratioFloor = 2 << 20; }), ZipRefusal::none},
        {"smalls.zip", ZipLimits{}, ZipRefusal::archiveRatioTooHigh},
        {"smalls.zip", limitsWith([](ZipLimits& l) { l.maxRatio = 5000; }), ZipRefusal::none},
        {"smalls.zip", limitsWith([](ZipLimits& l) { l.ratioFloor = 16 << 20; }), ZipRefusal::none},
        {"many.zip", ZipLimits{}, ZipRefusal::tooManyEntries},
        {"many.zip", limitsWith([](ZipLimits& l) { l.maxEntries = 70000; }), ZipRefusal::none},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.archive) + " " + std::to_string(c.limits.maxEntries));
        auto reader = ZipReader::openFile(dir / c.archive);
        reader->setLimits(c.limits);
        const ZipArchiveCheck verdict = reader->check();
        EXPECT_EQ(verdict.refusal, c.expected) << verdict.reason;
        if (verdict.ok()) {
            EXPECT_EQ(verdict.totalSize, reader->totalSize());
            EXPECT_TRUE(reader->run(ZipRunMode::test, {}, nullptr).ok());
        }

        TOrvUnZip zip;
        zip.SetLimits(c.limits);
        zip.SetZipFileName(dir / c.archive);
        EXPECT_EQ(zip.checkArchive().refusal, c.expected);
        if (c.archive == std::string("many.zip")) continue; // 70,000 files are written by no one
        TempDir out;
        zip.extract(out.path() / "x");
        EXPECT_EQ(fs::exists(out.path() / "x"), verdict.ok());
    }
}

// 65,535 entries fit the plain end record (its count 0xFFFF, no Zip64 record), and a
// count above the limit is refused as that.
TEST(ZipArchiveCheck, AllEntriesTheEndRecordCanCount) {
    TempDir dir;
    std::vector<testing::CraftedEntry> entries(65536);
    for (std::size_t i = 0; i < entries.size(); ++i) entries[i].name = "e" + std::to_string(i);
    writeFile(dir / "zip64.zip", testing::assembleArchive(entries));
    entries.pop_back();
    writeFile(dir / "plain.zip", testing::assembleArchive(entries));

    const struct {
        const char* archive;
        std::uint64_t maxEntries;
        std::string reason;
    } cases[] = {
        {"plain.zip", 65535, ""},
        {"plain.zip", 65534, "it holds 65535 entries, more than 65534"},
        {"zip64.zip", 65535, "it holds 65536 entries, more than 65535"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.archive) + " " + std::to_string(c.maxEntries));
        auto reader = ZipReader::openFile(dir / c.archive);
        ZipLimits limits;
        limits.maxEntries = c.maxEntries;
        reader->setLimits(limits);
        EXPECT_EQ(reader->check().reason, c.reason);
        if (c.reason.empty()) {
            EXPECT_TRUE(reader->run(ZipRunMode::test, {}, nullptr).ok());
        }
    }
}

// The names the layer gives its own files beside an extraction (run records, temporaries,
// backups) are no entry's, in any folder: a planted record would be honoured by the next
// run. ASCII case is ignored, as the extraction lands on an existing file of another
// spelling. The caller's reserved names count at the destination's root only, where
// they would land; a '*' in one stands for any run of characters. Names that merely look
// alike are extracted.
TEST(ZipArchiveCheck, EntriesNamedLikeTheLayersOrTheCallersOwnFilesAreRefused) {
    enum Kept { no, layer, caller };
    const struct {
        std::string entry;
        Kept kept;
        std::string reserved; // the component the reason quotes
        std::uint32_t mode = 0100644;
    } cases[] = {
        {".~orvzip1_2_3.run", layer, ".~orvzip1_2_3.run"},
        {"sub/.~orvzip1_2_3.run", layer, ".~orvzip1_2_3.run"},
        {".~orvzip12_7.tmp", layer, ".~orvzip12_7.tmp"},
        {"a/b/.~orvzip12_7.tmp", layer, ".~orvzip12_7.tmp"},
        {".~orvzip12_7.bak", layer, ".~orvzip12_7.bak"},
        {"sub\\.~orvzip12_7.bak", layer, ".~orvzip12_7.bak"},
        {"./.~orvzip1_2_3.run", layer, ".~orvzip1_2_3.run"},
        {".~ORVZIP1_2_3.RUN", layer, ".~ORVZIP1_2_3.RUN"},
        {"Sub/.~OrvZip12_7.Tmp", layer, ".~OrvZip12_7.Tmp"},
        {"sub/.~orvzip12_7.BAK", layer, ".~orvzip12_7.BAK"},
        {".~orvzip12_7.tmp/", layer, ".~orvzip12_7.tmp", 040755},
        {".~orvzip1_2_3.run/x.txt", layer, ".~orvzip1_2_3.run"},
        {"caller.lock", caller, "caller.lock"},
        {"CALLER.LOCK", caller, "CALLER.LOCK"},
        {"./caller.lock", caller, "caller.lock"},
        {"caller.lock/", caller, "caller.lock", 040755},
        {"caller.lock/x.txt", caller, "caller.lock"},
        {"sub/caller.lock", no, ""},
        {"keep/kept.lock", caller, "keep/kept.lock"},
        {"Keep/KEPT.lock/x.txt", caller, "Keep/KEPT.lock"},
        {"kept.lock", no, ""},
        {"keep/sub/kept.lock", no, ""},
        {"keep/kept.lock.txt", no, ""},
        {"keep/kept.lock.7-0.new", caller, "keep/kept.lock.7-0.new"},
        {"KEEP/Kept.Lock.X.NEW/x.txt", caller, "KEEP/Kept.Lock.X.NEW"},
        {"keep/kept.lock.new", no, ""}, // prefix and suffix of the pattern can't share a dot
        {"keep/kept.lock.7-0.newer", no, ""},
        {"keep/sub/kept.lock.7-0.new", no, ""},
        {"kept.lock.7-0.new", no, ""},
        {".~orvzip.txt", no, ""},
        {"x.run", no, ""},
        {".~orvzip1_2.tmp.txt", no, ""},
        {".~orvzip1_2.run", no, ""},   // a record's name holds three numbers
        {".~orvzip1_2_3.tmp", no, ""}, // a temporary's two
        {".~orvzip1_2_3.run.bak", no, ""},
        {".~orvzip-1_2.tmp", no, ""},
        {"orvzip1_2.tmp", no, ""},
        {".~orvzipa_2.bak", no, ""},
    };
    ZipLimits limits;
    limits.reservedPaths = {"Caller.lock", "keep/Kept.lock", "keep/Kept.lock.*.new"};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entry);
        TempDir dir;
        testing::writeRawArchive(dir / "a.zip", {{"m.mat", "definition"}, {c.entry, "", c.mode}});
        auto reader = ZipReader::openFile(dir / "a.zip");
        reader->setLimits(limits);
        const ZipArchiveCheck verdict = reader->check();
        const fs::path out = dir.path() / "out";
        if (c.kept == no) {
            EXPECT_TRUE(verdict.ok()) << verdict.reason;
            EXPECT_TRUE(reader->run(ZipRunMode::extractAllOrNothing, out, nullptr).ok());
            EXPECT_TRUE(fs::exists(out / c.entry));
            continue;
        }
        EXPECT_EQ(verdict.refusal, ZipRefusal::reservedName);
        EXPECT_EQ(verdict.reason, "entry \"" + c.entry + "\": \"" + c.reserved + "\" is a name reserved " +
                                      (c.kept == layer ? "for the extraction's own files" : "in the destination folder"));
        EXPECT_THROW(reader->run(ZipRunMode::extractAllOrNothing, out, nullptr), EZipError);
        EXPECT_FALSE(fs::exists(out));
        // Without the caller's names, only the layer's are kept.
        reader->setLimits(ZipLimits{});
        EXPECT_EQ(reader->check().ok(), c.kept == caller) << reader->check().reason;
    }
}

// Two entries landing on one file, or a file where a folder goes, are named as the archive
// spells them: the one seen first, then the one that clashes with it, at the depth where
// they meet. Paths equal but for letter case lower down are no clash.
TEST(ZipArchiveCheck, ClashingNamesAreToldAsTheArchiveSpellsThem) {
    const struct {
        std::vector<std::string> names;
        std::string reason;
    } cases[] = {
        {{"Tex/a.png", "tex/b.png"}, "entries \"Tex\" and \"tex\" differ only in letter case"},
        {{"m/Tex/a.png", "x.txt", "m/TEX/b.png"}, "entries \"m/Tex\" and \"m/TEX\" differ only in letter case"},
        {{"a/b.png", "A/B.PNG"}, "entries \"a\" and \"A\" differ only in letter case"},
        {{"a", "a/b"}, "entry \"a\" is both a file and a folder"},
        {{"a/b", "x", "a"}, "entry \"a\" is both a file and a folder"},
        {{"sub\\a.txt", "sub/a.txt"}, "entry \"sub/a.txt\" appears twice"},
        {{"m/a.png", "m/b.png", "M.png", "n/m/a.png"}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.names.back());
        TempDir dir;
        std::vector<testing::RawEntry> entries;
        for (const std::string& name : c.names) entries.push_back({name, "x"});
        testing::writeRawArchive(dir / "a.zip", entries);
        const ZipArchiveCheck verdict = ZipReader::openFile(dir / "a.zip")->check();
        EXPECT_EQ(verdict.reason, c.reason);
    }
}

TEST(ZipArchiveCheck, EncryptedEntriesNeedThePassword) {
    TempDir dir;
    writeFile(dir / "m.mat", testing::kCorpusDefinition);
    ASSERT_EQ(std::system(("cd '" + dir.path().string() + "' && zip -q -P secret locked.zip m.mat").c_str()), 0);

    TOrvUnZip zip;
    zip.SetZipFileName(dir / "locked.zip");
    EXPECT_EQ(zip.checkArchive().refusal, ZipRefusal::encrypted);
    zip.SetPassword("secret");
    EXPECT_TRUE(zip.checkArchive().ok());
    zip.extract(dir / "out");
    EXPECT_EQ(testing::readFile(dir.path() / "out/m.mat"), testing::kCorpusDefinition);
}

} // namespace
} // namespace orv
