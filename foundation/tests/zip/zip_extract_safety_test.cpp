// Extraction never writes outside its destination folder: an archive with unsafe names or
// link entries is refused as a whole; links planted in the destination are refused and
// logged, the rest is extracted.
#include "foundation/zip/orv_zip.h"
#include "foundation/zip/zip_reader.h"
#include "foundation/zip/zip_staging_record.h"

#include "foundation/tests/zip/zip_test_support.h"
#include "testing/file_size_limit.h"
#include "testing/temp_dir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

namespace fs = std::filesystem;

namespace orv {
namespace {

using testing::RawEntry;
using testing::readFile;
using testing::TempDir;
using testing::writeFile;

std::vector<std::string> treeOf(const fs::path& root) { return testing::pathsBelow(root); }

TEST(ZipExtractSafety, NothingIsWrittenOutsideTheDestination) {
    TempDir dir;
    const fs::path dest = dir.path() / "dest/inner";
    const fs::path outside = dir.path() / "outside";
    writeFile(outside / "victim.txt", "original");
    fs::create_directories(dest);
    fs::create_symlink(outside, dest / "planted");               // a folder link planted in the destination
    fs::create_symlink(outside / "victim.txt", dest / "victim.txt"); // a file link planted there

    const std::vector<RawEntry> safe = {
        {"safe/ok.txt", "ok"},
        {"victim.txt", "new"}, // replaces the link itself, not its target
        {"./dot/./file.txt", "dot"},
    };
    // One unsafe entry refuses the whole archive: nothing of it is written.
    const std::vector<RawEntry> unsafe = {
        {"../x", "1"},
        {(outside / "abs.txt").string(), "2"},  // absolute
        {"a/../../y", "3"},
        {"C:\\x", "4"},
        {"..\\..\\x", "5"},
        {"link", "../../outside", 0120777},     // a symbolic-link entry
        {"fifo", "", 0010644},                  // a special file
    };
    for (const RawEntry& bad : unsafe) {
        std::vector<RawEntry> entries = safe;
        entries.push_back(bad);
        testing::writeRawArchive(dir / "slip.zip", entries);
        testing::LoggerScope log;
        TOrvUnZip zip;
        zip.SetZipFileName(dir / "slip.zip");
        EXPECT_EQ(zip.extract(dest.string()), 0);
        EXPECT_EQ(treeOf(dir.path()), (std::vector<std::string>{"dest", "dest/inner", "dest/inner/planted",
                                                                "dest/inner/victim.txt", "outside",
                                                                "outside/victim.txt", "slip.zip"}))
            << bad.name;
        EXPECT_EQ(log.logger->count("ZIP: Archive refused: " + (dir / "slip.zip") + ": entry "), 1u) << bad.name;
    }

    // Links met in the destination are never written through; the rest is extracted.
    std::vector<RawEntry> entries = safe;
    entries.push_back({"planted/evil.txt", "6"});
    testing::writeRawArchive(dir / "slip.zip", entries);
    testing::LoggerScope log;
    TOrvUnZip zip;
    zip.SetZipFileName(dir / "slip.zip");
    EXPECT_EQ(zip.extract(dest.string()), 0);

    EXPECT_EQ(treeOf(dir.path()),
              (std::vector<std::string>{"dest", "dest/inner", "dest/inner/dot", "dest/inner/dot/file.txt",
                                        "dest/inner/planted", "dest/inner/safe", "dest/inner/safe/ok.txt",
                                        "dest/inner/victim.txt", "outside", "outside/victim.txt", "slip.zip"}));
    EXPECT_EQ(readFile(outside / "victim.txt"), "original");
    EXPECT_FALSE(fs::is_symlink(dest / "victim.txt"));
    EXPECT_EQ(readFile(dest / "victim.txt"), "new");
    EXPECT_EQ(readFile(dest / "safe/ok.txt"), "ok");
    EXPECT_EQ(log.logger->count("ZIP: Entry skipped (unsafe entry)"), 1u);
}

// A folder entry naming the destination itself ("./" as archivers write it for a folder
// given as ".") has nothing to extract and is skipped; any other entry that names nothing
// refuses the archive for that, and one that leaves the folder for that.
TEST(ZipExtractSafety, EntriesNamingTheDestinationItself) {
    constexpr std::uint32_t kFolder = 040755;
    const struct {
        RawEntry entry;
        std::string reason; // empty: skipped
    } cases[] = {
        {{"./", "", kFolder}, ""},
        {{".", "", kFolder}, ""},
        {{".\\", "", kFolder}, ""},
        {{"././", "", kFolder}, ""},
        {{"./", "data"}, "entry \"./\": its path names no file or folder"}, // a folder by its name, holding data
        {{".", "data"}, "entry \".\": its path names no file or folder"},
        {{".", ""}, "entry \".\": its path names no file or folder"}, // an empty file: no folder for lacking data
        {{"./.", ""}, "entry \"./.\": its path names no file or folder"},
        {{"sub/..", "", kFolder}, "entry \"sub/..\": its path leaves the destination folder"},
        {{"../", "", kFolder}, "entry \"../\": its path leaves the destination folder"},
        {{"/", "", kFolder}, "entry \"/\": its path leaves the destination folder"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entry.name);
        TempDir dir;
        testing::writeRawArchive(dir / "a.zip", {c.entry, {"sub/m.mat", "definition"}});
        auto reader = ZipReader::openFile(dir / "a.zip");
        const ZipArchiveCheck verdict = reader->check();
        EXPECT_EQ(verdict.reason, c.reason);
        if (!c.reason.empty()) {
            EXPECT_EQ(verdict.refusal, ZipRefusal::unsafeName);
            continue;
        }
        const ZipRunReport tested = reader->run(ZipRunMode::test, {}, nullptr);
        EXPECT_TRUE(tested.ok()) << tested.failures.front().message;
        for (const ZipRunMode mode : {ZipRunMode::extract, ZipRunMode::extractAllOrNothing}) {
            const fs::path out = dir.path() / "out";
            fs::remove_all(out);
            const ZipRunReport report = reader->run(mode, out, nullptr);
            EXPECT_TRUE(report.ok()) << report.failures.front().message;
            EXPECT_EQ(report.succeeded, 2u);
            EXPECT_EQ(treeOf(out), (std::vector<std::string>{"sub", "sub/m.mat"}));
        }
    }
    // A file without a name, as no writer but a hostile one makes it, with data or empty.
    for (const char* data : {"nameless", ""}) {
        testing::CraftedEntry nameless;
        nameless.data = testing::packData(data, false);
        TempDir dir;
        writeFile(dir / "a.zip", testing::assembleArchive({nameless}));
        EXPECT_EQ(ZipReader::openFile(dir / "a.zip")->check().reason, "entry \"\": its path names no file or folder")
            << data;
    }
}

TEST(ZipExtractSafety, TemporariesOfKilledExtractionsAreRemovedByTheNextExtractionThere) {
    TempDir dir;
    const fs::path dest = dir.path() / "dest";
    fs::create_directories(dest / "sub");
    fs::create_directories(dest / "other");
    const auto stageIn = [&](const char* folder) {
        auto record = std::make_unique<ZipStagingRecord>(dest);
        auto file = std::make_unique<ZipFileOutput>(dest / folder / "x", ZipFileOutput::Target::checked, record.get());
        return std::pair{std::move(record), std::move(file)};
    };
    const pid_t killed = ::fork();
    if (killed == 0) {
        [[maybe_unused]] const auto sub = stageIn("sub");
        [[maybe_unused]] const auto other = stageIn("other"); // a folder the next archive doesn't write to
        ::_exit(0); // as a kill: nothing is cleaned up
    }
    ASSERT_EQ(::waitpid(killed, nullptr, 0), killed);
    writeFile(dest / "sub/.~orvzipX.tmp", "not the extraction's naming");
    const auto live = stageIn("sub"); // an extraction still at it
    testing::writeRawArchive(dir / "a.zip", {{"sub/new.txt", "new"}});
    TOrvUnZip zip;
    zip.SetZipFileName(dir / "a.zip");
    EXPECT_EQ(zip.extract(dest.string()), 0);
    std::vector<std::string> left;
    for (const std::string& item : treeOf(dest))
        if (item.find(".~orvzip") != std::string::npos) left.push_back(item);
    // The live extraction's record and temporary, and the file not of the naming.
    EXPECT_EQ(left.size(), 3u) << ::testing::PrintToString(left);
    EXPECT_TRUE(fs::exists(dest / "sub/.~orvzipX.tmp"));
    EXPECT_EQ(readFile(dest / "sub/new.txt"), "new");
}

TEST(ZipExtractSafety, StoredPermissionsAreIgnored) {
    TempDir dir;
    testing::writeRawArchive(dir / "perm.zip", {{"run.sh", "#!/bin/sh", 0104777}, {"ro.txt", "r", 0100400}});
    TOrvUnZip zip;
    zip.SetZipFileName(dir / "perm.zip");
    zip.extract(dir / "out");
    for (const char* name : {"run.sh", "ro.txt"}) {
        const auto perms = fs::status(dir.path() / "out" / name).permissions();
        EXPECT_EQ(perms & (fs::perms::set_uid | fs::perms::owner_exec | fs::perms::others_exec), fs::perms::none)
            << name;
        EXPECT_NE(perms & fs::perms::owner_write, fs::perms::none) << name;
    }
}

// A disk that fills up part way through an entry (whether it is written at once or block
// by block) leaves the older file as it was and no temporary behind; the entries after it
// are still written.
TEST(ZipExtractSafety, AFullDiskKeepsTheOldFileAndLeavesNoTemporary) {
    TempDir dir;
    const fs::path dest = dir.path() / "dest";
    writeFile(dest / "small.txt", "old small");
    writeFile(dest / "large.txt", "old large");
    testing::writeRawArchive(dir / "a.zip", {{"small.txt", std::string(300000, 's'), 0100644, true},
                                             {"large.txt", std::string(5000000, 'l')},
                                             {"tiny.txt", "fits"}});
    ZipRunReport report;
    {
        testing::FileSizeLimit limit(100000);
        report = ZipReader::openFile(dir / "a.zip")->run(ZipRunMode::extract, dest.string(), nullptr);
    }
    ASSERT_EQ(report.failures.size(), 2u);
    for (const ZipRunReport::Failure& failure : report.failures) EXPECT_EQ(failure.result, ZipResult::writeFailed);
    EXPECT_EQ(readFile(dest / "small.txt"), "old small");
    EXPECT_EQ(readFile(dest / "large.txt"), "old large");
    EXPECT_EQ(readFile(dest / "tiny.txt"), "fits");
    EXPECT_EQ(treeOf(dest), (std::vector<std::string>{"large.txt", "small.txt", "tiny.txt"}));
}

} // namespace
} // namespace orv
