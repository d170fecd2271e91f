// The hostile archive corpus through the ZIP layer: every archive is refused as a whole
// before anything is written, or, when only an entry's data is bad, that entry is never
// written and reading it stops at its declared size. Nothing lands outside the
// destination, files already there stay as they were, and the log names the reason.
#include "foundation/zip/orv_zip.h"

#include "foundation/tests/zip/zip_test_support.h"
#include "testing/temp_dir.h"
#include "testing/zip_corpus.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>

namespace fs = std::filesystem;

namespace orv {
namespace {

using testing::HostileArchive;
using testing::HostileOutcome;
using testing::readFile;
using testing::snapshot;
using testing::TempDir;
using testing::writeFile;

// Sums the byte counts the reader reports, so the test can compare them with the archive's
// declared total size.
struct ByteCounter : ZipProgressListener {
    std::uint64_t bytes = 0;
    void bytesProcessed(std::uint64_t n) override { bytes += n; }
};

// The corpus is built only once for the whole suite and kept in static members. TearDownTestSuite
// releases the TempDir that holds its files.
class HostileCorpus : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        corpusDir = std::make_unique<TempDir>();
        corpus = testing::makeHostileCorpus(corpusDir->path() / "corpus");
    }
    static void TearDownTestSuite() { corpusDir.reset(); }

    static std::unique_ptr<TempDir> corpusDir;
    static std::vector<HostileArchive> corpus;
};
std::unique_ptr<TempDir> HostileCorpus::corpusDir;
std::vector<HostileArchive> HostileCorpus::corpus;

// Collecting file contents in a set catches two generators producing the same bytes: the set size
// equals the corpus size only if every archive differs. Collecting refusals in a set counts how
// many distinct refusal kinds occur.
TEST_F(HostileCorpus, HoldsFortyDistinctArchivesOfEveryKind) {
    std::set<std::string> contents;
    std::set<ZipRefusal> refusals;
    for (const HostileArchive& archive : corpus) {
        contents.insert(readFile(archive.file));
        refusals.insert(archive.refusal);
    }
    EXPECT_GE(contents.size(), 40u);
    EXPECT_EQ(contents.size(), corpus.size());
    EXPECT_EQ(refusals.size(), static_cast<std::size_t>(ZipRefusal::inconsistentDirectory) + 1); // none included
}

// The check depends on the outcome. A notZip archive throws at open. A refused one gets its
// refusal and reason from check(), and running it in either mode throws that same reason without
// creating the output folder. A damaged one, run in test mode, ends with damagedEntry.
TEST_F(HostileCorpus, TheReaderRefusesOrBoundsEveryArchive) {
    for (const HostileArchive& archive : corpus) {
        SCOPED_TRACE(archive.name);
        if (archive.outcome == HostileOutcome::notZip) {
            EXPECT_THROW(ZipReader::openFile(archive.file), EZipError);
            continue;
        }
        auto reader = ZipReader::openFile(archive.file);
        const ZipArchiveCheck verdict = reader->check();
        EXPECT_EQ(verdict.refusal, archive.refusal) << verdict.reason;
        if (archive.outcome == HostileOutcome::refused) {
            EXPECT_FALSE(verdict.reason.empty());
            for (const ZipRunMode mode : {ZipRunMode::test, ZipRunMode::extract}) {
                TempDir dest;
                try {
                    reader->run(mode, dest.path() / "out", nullptr);
                    ADD_FAILURE() << "ran";
                } catch (const EZipError& e) {
                    EXPECT_EQ(e.result(), ZipResult::refused);
                    EXPECT_EQ(e.what(), verdict.reason);
                }
                EXPECT_FALSE(fs::exists(dest.path() / "out"));
            }
            continue;
        }
        ByteCounter counter;
        // Test mode with an empty destination reads every entry and writes nothing, while the
        // counter records the bytes read.
        const ZipRunReport report = reader->run(ZipRunMode::test, {}, &counter);
        EXPECT_EQ(report.lastError(), ZipResult::damagedEntry);
        EXPECT_LE(counter.bytes, verdict.totalSize); // reading stopped at the declared sizes
    }
}

// The area holds a file outside the destination and two files inside it. A snapshot is taken
// before and after each archive, so any write, overwrite or escape shows up as a difference.
TEST_F(HostileCorpus, TheComponentWritesNothingOutsideAndKeepsWhatIsThere) {
    TempDir area;
    const fs::path dest = area.path() / "dest";
    writeFile(area.path() / "outside/victim.txt", "outside");
    writeFile(dest / "previous.txt", "previous output");
    writeFile(dest / "m.mat", "previous definition");
    for (const HostileArchive& archive : corpus) {
        SCOPED_TRACE(archive.name);
        const auto before = snapshot(area.path());
        testing::LoggerScope log;
        {
            TOrvUnZip zip;
            try {
                zip.SetZipFileName(archive.file);
                // extract returns 0 even for refused archives. A notZip archive throws from
                // SetZipFileName or extract instead, which the catch below expects.
                EXPECT_EQ(zip.extract(dest.string()), 0);
                EXPECT_NE(archive.outcome, HostileOutcome::notZip);
                if (archive.outcome == HostileOutcome::refused) { // single entries of it neither
                    // extractToStream takes the pointer by reference and sets it, so a null start
                    // is enough.
                    std::stringstream* stream = nullptr;
                    EXPECT_FALSE(zip.extractToStream("m.mat", stream));
                    EXPECT_FALSE(zip.extractToFile("m.mat", (dest / "m.mat").string()));
                }
            } catch (const EZipError&) {
                EXPECT_EQ(archive.outcome, HostileOutcome::notZip);
            }
        }
        const auto after = snapshot(area.path());
        // Each outcome has its own log prefix, and count matches lines against it. Refused and
        // damaged prefixes end in ": " because a reason follows.
        std::string expectedLine;
        switch (archive.outcome) {
        case HostileOutcome::notZip: expectedLine = "ZIP: Error processing " + archive.file.string(); break;
        case HostileOutcome::refused: expectedLine = "ZIP: Archive refused: " + archive.file.string() + ": "; break;
        case HostileOutcome::damaged: expectedLine = "ZIP: Error extracting " + archive.file.string() + ": "; break;
        }
        if (archive.outcome != HostileOutcome::damaged) {
            EXPECT_EQ(after, before);
        } else {
            // Healthy entries land; a damaged one never does, and nothing else changes.
            auto outsideDest = [](std::map<std::string, std::string> items) {
                std::erase_if(items, [](const auto& item) { return item.first.starts_with("dest/"); });
                return items;
            };
            EXPECT_EQ(outsideDest(after), outsideDest(before));
            for (const auto& [name, content] : after) {
                if (!name.starts_with("dest/")) continue;
                // Only the two files present before may exist. Each either keeps its old content
                // or holds the corpus definition, so a healthy m.mat entry is the only overwrite
                // allowed.
                EXPECT_TRUE(name == "dest/previous.txt" || name == "dest/m.mat") << name;
                EXPECT_TRUE(content == before.at(name) || content == testing::kCorpusDefinition) << name;
            }
            // The destination is restored after every damaged archive, because a healthy entry may
            // have replaced m.mat and the next archive must start from the same state.
            fs::remove_all(dest);
            writeFile(dest / "previous.txt", "previous output");
            writeFile(dest / "m.mat", "previous definition");
        }
        EXPECT_GE(log.logger->count(expectedLine), 1u);
    }
    // Absolute entry paths and entries climbing one or two levels above the area must not have
    // produced files.
    EXPECT_FALSE(fs::exists(orv::testing::corpusAbsoluteEntryPath()));
    for (const fs::path& above : {area.path().parent_path(), area.path().parent_path().parent_path()})
        EXPECT_FALSE(fs::exists(above / "evil.txt")) << above;
}

} // namespace
} // namespace orv
