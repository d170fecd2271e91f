// TOrvUnZip: opening, find, single-entry extraction, damaged and truncated archives,
// and where progress reports are delivered.
#include "foundation/zip/orv_zip.h"

#include "foundation/tests/zip/zip_test_support.h"
#include "platform/core/files.h"
#include "testing/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

namespace fs = std::filesystem;

namespace orv {
namespace {

using testing::RawEntry;
using testing::readFile;
using testing::TempDir;
using testing::writeFile;
using testing::writeRawArchive;

// A missing file leaves no archive, so Count is 0, find gives null and extract writes nothing. The
// A.ZIP lookup finds a.zip although the case differs. Setting the same name again keeps the
// archive object, which the equal entry pointer shows. A file that is not an archive throws,
// empties the entry list and logs exactly one line.
TEST(OrvUnZip, OpeningByName) {
    TempDir dir;
    writeRawArchive(dir / "a.zip", {{"x.txt", "x"}});
    writeFile(dir / "plain.txt", "not an archive");
    testing::LoggerScope log;

    TOrvUnZip zip;
    zip.SetZipFileName(dir / "missing.zip"); // no file: no archive object
    EXPECT_EQ(zip.Count(), 0);
    EXPECT_EQ(zip.find("x.txt"), nullptr);
    EXPECT_EQ(zip.extract(dir / "out"), 0);
    EXPECT_FALSE(fs::exists(dir / "out"));

    zip.SetZipFileName(dir / "A.ZIP"); // found ignoring case
    ASSERT_EQ(zip.Count(), 1);
    const ZipEntry* entry = zip.getDirEntry(0);
    zip.SetZipFileName(dir / "A.ZIP"); // the same name again: the archive object stays
    EXPECT_EQ(zip.getDirEntry(0), entry);
    EXPECT_THROW(zip.getDirEntry(1), std::out_of_range);

    EXPECT_THROW(zip.SetZipFileName(dir / "plain.txt"), EZipError);
    EXPECT_EQ(zip.Count(), 0);
    EXPECT_EQ(log.logger->count("ZIP: Error processing " + (dir / "plain.txt")), 1u);
}

// After setZipStream the stream supplies the archive, not the named file, which does not exist.
// The log still names the file name set earlier when the stream is garbage.
TEST(OrvUnZip, ReadingFromAStream) {
    TempDir dir;
    writeRawArchive(dir / "m.zip", {{"one.txt", "1"}, {"two.txt", "22"}});
    testing::LoggerScope log;
    TOrvUnZip zip;
    zip.SetZipFileName("name.zip");
    std::istringstream archive(readFile(dir / "m.zip"));
    zip.setZipStream(archive);
    ASSERT_EQ(zip.Count(), 2);
    std::stringstream* stream = nullptr;
    ASSERT_TRUE(zip.extractToStream("two.txt", stream));
    EXPECT_EQ(stream->str(), "22");

    std::istringstream garbage("no archive at all");
    EXPECT_THROW(zip.setZipStream(garbage), EZipError);
    EXPECT_EQ(zip.Count(), 0);
    EXPECT_EQ(log.logger->count("ZIP: Error processing name.zip"), 1u);
}

TEST(OrvUnZip, FindIgnoresTheCaseOfAsciiLettersOnly) {
    TempDir dir;
    writeRawArchive(dir / "find.zip", {{"preview.jpeg", "p"},
                                       {"Dup.txt", "first"},
                                       {"DUP.TXT", "second"},
                                       {"sub/Inner.TXT", "i"},
                                       {"caf\xc3\xa9.txt", "accent"}});
    TOrvUnZip zip;
    zip.SetZipFileName(dir / "find.zip");
    // Each case pairs a lookup spec with the stored name expected back.
    struct Case {
        const char* spec;
        const char* found; // nullptr: no entry
    } cases[] = {
        {"Preview.JPEG", "preview.jpeg"},
        {"dup.txt", "DUP.TXT"},               // of case-duplicates the later one
        {"SUB\\inner.txt", "sub/Inner.TXT"},  // '\' counts as '/'
        {"CAF\xc3\x89.TXT", nullptr},          // É is no letter from a to z
        {"cafe.txt", nullptr},                // accents count
        {"missing.txt", nullptr},
    };
    // The text "(none)" stands for a null result on both sides, so a mismatch prints readable
    // names.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.spec);
        const ZipEntry* entry = zip.find(c.spec);
        EXPECT_EQ(entry ? entry->name : "(none)", c.found ? c.found : "(none)");
    }
}

// A failed lookup sets the pointer to null even though it pointed at an existing stream. An empty
// entry gives an empty stream with its read position at 0.
TEST(OrvUnZip, ExtractToStreamOfMissingAndEmptyEntries) {
    TempDir dir;
    writeRawArchive(dir / "s.zip", {{"empty.txt", ""}, {"full.txt", "content"}});
    TOrvUnZip zip;
    zip.SetZipFileName(dir / "s.zip");
    std::stringstream unrelated;
    std::stringstream* stream = &unrelated;
    EXPECT_FALSE(zip.extractToStream("missing.txt", stream));
    EXPECT_EQ(stream, nullptr);

    ASSERT_TRUE(zip.extractToStream("full.txt", stream));
    EXPECT_EQ(stream->str(), "content");
    ASSERT_TRUE(zip.extractToStream("EMPTY.TXT", stream));
    EXPECT_EQ(stream->str(), "");
    EXPECT_EQ(stream->tellg(), 0);
}

// damageBytes corrupts the stored data of bad.txt only. The presenter counts message boxes, so the
// test can show that a missing target folder fails quietly.
TEST(OrvUnZip, ExtractToFileNeverHarmsTheDestinationOnFailure) {
    TempDir dir;
    writeRawArchive(dir / "f.zip", {{"good.txt", "good data"}, {"bad.txt", "BROKEN-ENTRY-DATA"}});
    testing::damageBytes(dir / "f.zip", "BROKEN-ENTRY-DATA");
    struct CountingPresenter : IMessageBoxPresenter {
        int shown = 0;
        std::int32_t showMessageBox(const std::string&, const std::string&, std::int32_t, bool) override {
            return ++shown, 0;
        }
    };
    auto presenter = std::make_shared<CountingPresenter>();
    setMessageBoxPresenter(presenter);
    writeFile(dir / "dest.txt", "old");
    TOrvUnZip zip;
    zip.SetZipFileName(dir / "f.zip");

    EXPECT_FALSE(zip.extractToFile("good.txt", dir / "no/such/folder/x.txt"));
    EXPECT_EQ(presenter->shown, 0);
    EXPECT_FALSE(zip.extractToFile("missing.txt", dir / "dest.txt"));
    EXPECT_EQ(readFile(dir / "dest.txt"), "old");
    EXPECT_FALSE(zip.extractToFile("bad.txt", dir / "dest.txt"));
    EXPECT_EQ(readFile(dir / "dest.txt"), "old");
    EXPECT_TRUE(zip.extractToFile("GOOD.txt", dir / "dest.txt"));
    EXPECT_EQ(readFile(dir / "dest.txt"), "good data");
    // Only f.zip and dest.txt may remain, so none of the failed attempts leaves a file behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 2); // no temporaries
    // The presenter is set globally, so it is reset before other tests run.
    setMessageBoxPresenter(nullptr);
}

// The read-only kept.txt survives both a full extract and a single-entry extract, with its flag
// intact. The same extract still creates sub/ for fresh.txt.
TEST(OrvUnZip, ReadOnlyFilesAtTheDestinationAreNotOverwritten) {
    TempDir dir;
    writeRawArchive(dir / "f.zip", {{"kept.txt", "new"}, {"sub/fresh.txt", "fresh"}});
    writeFile(dir / "out/kept.txt", "old");
    ASSERT_TRUE(platform::setReadOnly(dir / "out/kept.txt", true));
    TOrvUnZip zip;
    zip.SetZipFileName(dir / "f.zip");

    EXPECT_EQ(zip.extract(dir / "out"), 0);
    EXPECT_EQ(readFile(dir / "out/kept.txt"), "old");
    EXPECT_EQ(readFile(dir / "out/sub/fresh.txt"), "fresh");
    EXPECT_FALSE(zip.extractToFile("kept.txt", dir / "out/kept.txt"));
    EXPECT_EQ(readFile(dir / "out/kept.txt"), "old");
    EXPECT_TRUE(platform::isReadOnly(dir / "out/kept.txt"));
}

TEST(OrvUnZip, DamagedArchiveIsExtractedInPartOrRetriedOnce) {
    TempDir dir;
    writeRawArchive(dir / "d.zip", {{"a.txt", "aaa"}, {"b.txt", "DAMAGED-DATA-HERE"}, {"c.txt", "ccc"}});
    testing::damageBytes(dir / "d.zip", "DAMAGED-DATA-HERE");

    TOrvUnZip quiet;
    quiet.SetZipFileName(dir / "d.zip");
    // Without OnRetryOnException the damaged entry is skipped: extract returns 0, and the entries
    // before and after it are written.
    EXPECT_EQ(quiet.extract(dir / "out1"), 0); // no handler: no error, fewer files
    EXPECT_TRUE(fs::exists(dir / "out1/a.txt"));
    EXPECT_FALSE(fs::exists(dir / "out1/b.txt"));
    EXPECT_EQ(readFile(dir / "out1/c.txt"), "ccc");

    TOrvUnZip retrying;
    retrying.SetZipFileName(dir / "d.zip");
    int calls = 0;
    retrying.OnRetryOnException = [&](TOrvZipBase* sender) {
        EXPECT_EQ(sender, &retrying);
        ++calls;
    };
    // The handler runs once. The failure after it propagates as EZipError, yet c.txt is present in
    // out2 after the throw.
    EXPECT_THROW(retrying.extract(dir / "out2"), EZipError); // the second failure reaches the caller
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(fs::exists(dir / "out2/c.txt"));
}

TEST(OrvUnZip, TruncatedArchiveRaisesAndLogs) {
    TempDir dir;
    writeRawArchive(dir / "t.zip", {{"a.txt", std::string(5000, 'a')}, {"b.txt", "b"}});
    // Halving the file cuts off the end of the archive, so opening it by name fails.
    fs::resize_file(dir / "t.zip", fs::file_size(dir / "t.zip") / 2);
    testing::LoggerScope log;
    TOrvUnZip zip;
    EXPECT_THROW(zip.SetZipFileName(dir / "t.zip"), EZipError);
    // Exactly one error line is logged, and it is the first line, with its full path and the error
    // type.
    ASSERT_EQ(log.logger->count("ZIP: Error processing "), 1u);
    EXPECT_EQ(log.logger->lines[0].text, "ZIP: Error processing " + (dir / "t.zip"));
    EXPECT_EQ(log.logger->lines[0].type, TOutputMsgType::omtError);
}

TEST(OrvUnZip, ProgressIsScaledAndDeliveredOnTheMainThreadOnly) {
    using Pair = std::pair<std::int64_t, std::int64_t>;
    // The pairs agree with dividing both numbers by 256 until the maximum is at most 255. For
    // example, 3000000 becomes 11718 and then 45, while 1000000 becomes 3906 and then 15. A
    // maximum of 255 stays as it is, and 256 falls to 1.
    EXPECT_EQ(scaleZipProgress(1000000, 3000000), Pair(15, 45));
    EXPECT_EQ(scaleZipProgress(7, 200), Pair(7, 200));
    EXPECT_EQ(scaleZipProgress(255, 255), Pair(255, 255));
    EXPECT_EQ(scaleZipProgress(256, 256), Pair(1, 1));

    TempDir dir;
    // 3 << 20 is 3145728 bytes, so two divisions by 256 are needed.
    writeRawArchive(dir / "p.zip", {{"big.bin", std::string(3 << 20, 'p')}});
    std::vector<std::pair<std::thread::id, std::int64_t>> calls;
    auto record = [&](TOrvZipBase*, std::int64_t value, std::int64_t max) {
        EXPECT_LE(max, 255);
        EXPECT_LE(value, max);
        calls.emplace_back(std::this_thread::get_id(), value);
    };

    TOrvUnZip onMain; // on the main thread: called directly
    onMain.SetZipFileName(dir / "p.zip");
    onMain.OnProgress = record;
    onMain.extract(dir / "main");
    ASSERT_FALSE(calls.empty());
    // 3145728 / 256 = 12288, and 12288 / 256 = 48.
    EXPECT_EQ(calls.back().second, 48); // 3 MiB of 3 MiB, scaled twice
    calls.clear();

    // Reports from the worker are queued on the invoker. processPending, called here on the main
    // thread, runs them and returns how many there were.
    auto invoker = std::make_shared<TQueuedMainThreadInvoker>();
    TOrvUnZip posted;
    posted.SetMainThreadInvoker(invoker);
    posted.OnProgress = record;
    std::thread worker([&] {
        posted.SetZipFileName(dir / "p.zip");
        posted.extract(dir / "worker");
    });
    worker.join();
    EXPECT_TRUE(calls.empty()); // nothing ran on the worker
    EXPECT_GT(invoker->processPending(), 0u);
    ASSERT_FALSE(calls.empty());
    // Every queued report ran on the thread that called processPending.
    for (const auto& call : calls) EXPECT_EQ(call.first, std::this_thread::get_id());
    calls.clear();

    // Adding a file to an archive reports progress scaled the same way: the same 3 MiB ends at 48.
    TOrvZip writer; // writing reports progress too
    writer.OnProgress = record;
    writer.SetZipFileName(dir / "w.zip");
    writer.add(dir / "main/big.bin");
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.back().second, 48);
    calls.clear();

    // Without an invoker, reports from the worker are dropped rather than run there. The
    // extraction itself still completes.
    TOrvUnZip dropped; // no invoker: reports of other threads are dropped
    dropped.OnProgress = record;
    std::thread([&] {
        dropped.SetZipFileName(dir / "p.zip");
        dropped.extract(dir / "dropped");
    }).join();
    EXPECT_TRUE(calls.empty());
    EXPECT_TRUE(fs::exists(dir / "dropped/big.bin"));
}

} // namespace
} // namespace orv
