// Unpacking, archive tests and progress of the package engine, over real archives.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <thread>

#include "engine_fixture.h"
#include "installer/engine/base/install_lock.h"
#include "installer/engine/base/library_state.h"
#include "install_fixture.h"
#include "installer/engine/packages/package_archives.h"
#include "testing/file_size_limit.h"
#include "testing/private_mounts.h"
#include "testing/zip_archives.h"
#include "testing/zip_corpus.h"
#include "testing/zip_damaged_directories.h"

namespace fs = std::filesystem;

namespace orv::installer::testing {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::Not;
using orv::testing::RawEntry;
using orv::testing::readFile;
using orv::testing::writeFile;
using orv::testing::writeRawArchive;

// Unix mode of a stored folder entry: the directory type bits 040000 plus rwxr-xr-x.
constexpr std::uint32_t kFolder = 040755;

// What the host's setManuPkgFileList received.
struct HostRecord {
    int calls = 0;
    std::string manufacturer;
    std::vector<std::string> names;
    bool answer = true;
};
// A single record shared by every test; SetUp clears it, because the library calls the plain
// function recordFiles and cannot be handed a test's own object.
HostRecord host;

// The list ends with a null pointer and may itself be null, which records no names; returning
// host.answer lets a test make the host refuse the list.
orvdl_bool ORVDL_CALL recordFiles(const char* manufacturer, TManuPkgFileList list) {
    ++host.calls;
    host.manufacturer = manufacturer;
    host.names.clear();
    for (char** entry = list; entry && *entry; ++entry) host.names.emplace_back(*entry);
    return host.answer;
}

// Every file, folder and link below root with its content, to see that nothing changed.
std::map<std::string, std::string> treeOf(const fs::path& root) {
    std::map<std::string, std::string> tree;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        const std::string relative = it->path().lexically_relative(root).string();
        if (it->is_symlink()) tree[relative] = "link " + fs::read_symlink(it->path()).string();
        else if (it->is_directory()) tree[relative] = "folder";
        else tree[relative] = readFile(it->path());
    }
    return tree;
}

class PackageArchives : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        // Cleared because host outlives each test, and the callback writes into it on every init.
        host = {};
        libraryState().Callbacks.setManuPkgFileList = &recordFiles;
        dataFolder = work / "data/OFML";
        fs::create_directories(dataFolder);
        libraryState().DefaultDataFolder = dataFolder;
    }

    // A sound archive in the work folder.
    std::string archive(const std::string& name, const std::vector<RawEntry>& entries) {
        const std::string path = work / name;
        writeRawArchive(path, entries);
        return path;
    }

    orv::testing::TempDir work;
    std::string dataFolder;
};

// The position is 1 plus done/size scaled to 10000, rounded half to even and capped at 10001: 64
// KiB of 1 MiB is 1/16, so step*625+1; 5 of 20000 is 2.5, which becomes 2, giving 3.
TEST_F(PackageArchives, PositionOfTheCurrentFileRoundsHalfToEvenAndStaysWithinTheBar) {
    const std::uint64_t mib = 1 << 20;
    for (std::uint64_t step = 1; step <= 16; ++step)
        EXPECT_EQ(progressPosition(step * 64 * 1024, mib), static_cast<std::int32_t>(step * 625 + 1)) << step;

    const std::uint64_t gib = std::uint64_t{1} << 30;
    struct Case {
        std::uint64_t done, size;
        std::int32_t position;
    };
    const Case cases[] = {
        {0, mib, 1},
        {5 * gib / 2, 5 * gib, 5001},               // above 4 GiB
        {std::uint64_t{1} << 62, std::uint64_t{1} << 63, 5001},
        {UINT64_MAX, UINT64_MAX, 10001},
        {UINT64_MAX - 1, UINT64_MAX, 10001},
        {1, 20000, 1},                               // 0.5 goes to 0
        {3, 20000, 3},                               // 1.5 goes to 2
        {5, 20000, 3},                               // 2.5 goes to 2
        {7, 20000, 5},                               // 3.5 goes to 4
        {2 * mib, mib, 10001},                       // never past the end
    };
    for (const Case& c : cases) EXPECT_EQ(progressPosition(c.done, c.size), c.position) << c.done << "/" << c.size;
}

TEST_F(PackageArchives, ManufacturerOfAnArchiveName) {
    const std::pair<const char*, const char*> cases[] = {
        {"abc_init.zip", "abc"}, {"abc_chairs_DE_3.zip", "abc"}, {"abc.zip", ""},
        {"abc_init", ""},        {"abc_init.ZIP", ""},           {"a_b.zip.zip", "a"},
        {"x.zip_y.zip", ""},     {"", ""},
    };
    // The id is what comes before the first underscore of a name ending in lower-case ".zip";
    // anything else, including the empty name, gives an empty string.
    for (const auto& [name, id] : cases) EXPECT_EQ(manufacturerOfArchiveName(name), id) << name;
}

TEST_F(PackageArchives, CheckDataOfMissingSoundAndBrokenArchives) {
    const std::vector<RawEntry> sound{{"abc/", "", kFolder}, {"abc/a.geo", "PAYLOAD-OF-A-GEO", 0100644}};
    const std::string soundZip = archive("sound.zip", sound);
    writeFile(work / "crc.zip", readFile(soundZip));
    // Changes the stored payload so only its CRC check can catch it; the first 60 bytes kept at
    // 347 cut the archive off before its directory.
    orv::testing::damageBytes(work / "crc.zip", "PAYLOAD");
    writeFile(work / "truncated.zip", readFile(soundZip).substr(0, 60));
    writeFile(work / "text.zip", "not an archive at all\r\n");
    orv::testing::CraftedEntry locked;
    locked.name = "abc/a.geo";
    locked.data = orv::testing::packData("secret", false);
    // Bit 0 of the general purpose flags marks an entry as encrypted.
    locked.flags = 0x0001;
    writeFile(work / "encrypted.zip", orv::testing::assembleArchive({locked}));
    // As many entries as the plain end record counts, and one more.
    std::vector<orv::testing::CraftedEntry> entries(65536);
    for (std::size_t i = 0; i < entries.size(); ++i) entries[i].name = "abc/e" + std::to_string(i);
    writeFile(work / "overfull.zip", orv::testing::assembleArchive(entries));
    entries.pop_back();
    writeFile(work / "full.zip", orv::testing::assembleArchive(entries));

    const std::pair<const char*, std::int32_t> cases[] = {
        {"missing", -1}, {"sound", 0},     {"crc", -1},  {"truncated", -1},
        {"text", -1},    {"encrypted", -1}, {"full", 0}, {"overfull", -1},
    };
    const auto dataBefore = treeOf(work.path());
    for (const auto& [name, code] : cases) {
        SCOPED_TRACE(name);
        clearLog();
        const std::string file = std::string(name) + ".zip";
        // checkData is given the name without ".zip" and adds the extension itself, as its log
        // line shows.
        EXPECT_EQ(checkData(work / name), code);
        std::vector<std::string> lines{"+ check data " + (work / file), "  - Test package " + file};
        if (code == 0) lines.push_back("   -> Ok");
        else lines.insert(lines.end(), {"   -> Package " + file + " is invalid!", "   -> ErrorCode = -1"});
        EXPECT_THAT(logLines(), ElementsAreArray(lines));
    }
    EXPECT_EQ(treeOf(work.path()), dataBefore) << "a test writes nothing";
    // The check must leave no scratch folder behind in the system's temp folder.
    EXPECT_FALSE(fs::exists(fs::temp_directory_path() / "_tmp_dataloft"));
}

TEST_F(PackageArchives, ProgressValuesAfterAJob) {
    EXPECT_EQ(libraryState().Progress.ZipTotalSize, 0u) << "nothing before any job";
    const std::string zip = archive("abc_chairs.zip", {{"abc/a.geo", std::string(70000, 'a'), 0100644}});
    EXPECT_EQ(TestZipArchive(zip), 0);
    EXPECT_EQ(libraryState().Progress.ZipTotalSize, 0u) << "the script's test reports no progress";
    EXPECT_EQ(checkData(work / "abc_chairs"), 0);
    // Only checkData sets the total, to the entries' uncompressed size (70000), and it leaves the
    // position at 0 once the batch is over.
    EXPECT_EQ(libraryState().Progress.ZipTotalSize, 70000u);
    EXPECT_EQ(libraryState().Progress.ZipProgress, 0) << "the end of the batch";
}

namespace {
// Set by the test only around its extraction, so any other job's call to the hook returns at once.
std::atomic<bool> sampling{false};
// The handshake flag: the job raises it after each position it publishes, and the reader lowers it
// once it has sampled.
std::atomic<bool> sampleWanted{false};
} // namespace

// The job gives the reader the turn each time it has published a position, so the reader
// sees every one however the threads are scheduled on a loaded machine.
extern "C" void orvdlProgressPublished() {
    if (!sampling) return;
    sampleWanted = true;
    while (sampleWanted) std::this_thread::yield();
}

TEST_F(PackageArchives, ProgressIsReadFromAnotherThreadDuringAnExtraction) {
    std::vector<RawEntry> entries;
    // Eight files of 4 MiB each, so each one passes through many positions within its own file.
    for (int i = 0; i < 8; ++i) entries.push_back({"abc/big" + std::to_string(i) + ".geo", std::string(4 << 20, 'x')});
    const std::string zip = archive("abc_big.zip", entries);

    std::atomic<bool> running{true}, started{false};
    std::atomic<std::int32_t> highest{0}, lowest{0};
    std::thread reader([&] {
        started = true;
        while (running) {
            // Read before sampling, so lowering it afterwards proves that a sample was taken after
            // the position was published.
            const bool wanted = sampleWanted;
            const ZipProgressValues& values = libraryState().Progress;
            // While no total is set the position doesn't count yet, and is taken as 0.
            const std::int32_t value = values.ZipTotalSize != 0 ? values.ZipProgress.load() : 0;
            if (value > highest) highest = value;
            if (value < lowest) lowest = value;
            if (wanted) sampleWanted = false;
        }
    });
    while (!started) std::this_thread::yield();
    std::vector<std::string> names;
    sampling = true;
    const int code = ExtractZipArchive(zip, dataFolder, names);
    // Sampling is switched off before the reader is stopped, so no later call to the hook can wait
    // on a reader that has left its loop.
    sampling = false;
    running = false;
    reader.join();
    EXPECT_EQ(code, 0);
    EXPECT_GT(highest, 100) << "positions of the current file were seen";
    EXPECT_LE(highest, 10001);
    EXPECT_EQ(lowest, 0);
}

TEST_F(PackageArchives, InitReportsEveryStoredNameInArchiveOrder) {
    std::vector<RawEntry> entries{{"abc/", "", kFolder}, {"abc/geo/", "", kFolder}};
    std::vector<std::string> expected{"abc/", "abc/geo/"};
    // Fills up to 119 names, folders included, so the backslashed entry added next makes the 120
    // that the log's count expects.
    for (int i = 0; expected.size() < 119; ++i) {
        entries.push_back({"abc/geo/p" + std::to_string(i) + ".geo", "part " + std::to_string(i)});
        expected.push_back(entries.back().name);
    }
    // Stored with backslashes; the host is told, and the file is written, under forward slashes.
    entries.push_back({"abc\\mat\\oak.mat", "dif 1 1 1"});
    expected.push_back("abc/mat/oak.mat");
    const std::string zip = archive("abc_init.zip", entries);
    writeFile(dataFolder + "/abc.log", "an old log");

    EXPECT_EQ(UnzipZOPRAPackages("init", zip, "xyz"), 0);
    EXPECT_EQ(host.calls, 1);
    EXPECT_EQ(host.manufacturer, "abc");
    EXPECT_THAT(host.names, ElementsAreArray(expected));
    EXPECT_EQ(readFile(dataFolder + "/abc/geo/p7.geo"), "part 7");
    EXPECT_EQ(readFile(dataFolder + "/abc/mat/oak.mat"), "dif 1 1 1");
    // An init job removes the manufacturer's old log from the data folder.
    EXPECT_FALSE(fs::exists(dataFolder + "/abc.log"));

    const std::vector<std::string> lines = logLines();
    const std::string call = "UnzipZOPRAPackages(init, " + zip + ")";
    EXPECT_THAT(std::vector<std::string>(lines.begin(), lines.begin() + 6),
                ElementsAre("Enter function " + call, "*", "***", "Unpack:" + zip, "  -> Success",
                            "* Files from init packet:"));
    // The list begins with the first stored name, a folder, written exactly as it was stored.
    EXPECT_EQ(lines[6], "* -> abc/");
    EXPECT_THAT(std::vector<std::string>(lines.end() - 4, lines.end()),
                ElementsAre("* End of list (120)", "* Calling callback function setManuPkgFileList",
                            "* -> Function returns true -> all files (120) were written in database",
                            "Exit function " + call));
}

TEST_F(PackageArchives, AnArchiveNameWithoutAnIdReportsUnderTheScriptsManufacturer) {
    // Neither name yields an id (one lacks ".zip", the other an underscore), so the manufacturer
    // passed in, "xyz", is reported instead.
    for (const char* name : {"abc_init", "abc.zip"}) {
        SCOPED_TRACE(name);
        const std::string zip = archive(name, {{"abc/a.geo", "a"}});
        EXPECT_EQ(UnzipZOPRAPackages("init", zip, "xyz"), 0);
        EXPECT_EQ(host.manufacturer, "xyz");
        EXPECT_THAT(host.names, ElementsAre("abc/a.geo"));
    }
}

TEST_F(PackageArchives, InitTellsTheHostWhatItAnswered) {
    const std::string empty = work / "abc_empty.zip";
    writeFile(empty, orv::testing::assembleArchive({}));
    // Even an empty archive calls the host once, with an empty list that clears the manufacturer's
    // files.
    EXPECT_EQ(UnzipZOPRAPackages("init", empty), 0);
    EXPECT_EQ(host.calls, 1);
    EXPECT_TRUE(host.names.empty());
    EXPECT_THAT(logLines(), Contains("* List is empty -> all files for manufact abc will be deleted from list"));

    clearLog();
    host.answer = false;
    // A refusal from the host is only logged; the job still returns 0.
    EXPECT_EQ(UnzipZOPRAPackages("init", archive("abc_init.zip", {{"abc/a.geo", "a"}})), 0);
    const std::vector<std::string> lines = logLines();
    EXPECT_THAT(lines, Contains("*** ERROR! setManuPkgFileList returned false"));
    EXPECT_THAT(lines, Not(Contains(::testing::HasSubstr("Function returns true"))));
}

TEST_F(PackageArchives, UpdateReplacesFilesAndReportsNothing) {
    writeFile(dataFolder + "/abc/a.geo", "old");
    writeFile(dataFolder + "/abc/keep.geo", "kept");
    EXPECT_EQ(UnzipZOPRAPackages("update", archive("abc_chairs_DE_3.zip", {{"abc/a.geo", "new"}})), 0);
    EXPECT_EQ(readFile(dataFolder + "/abc/a.geo"), "new");
    EXPECT_EQ(readFile(dataFolder + "/abc/keep.geo"), "kept");
    // Update jobs never call setManuPkgFileList.
    EXPECT_EQ(host.calls, 0);
    EXPECT_THAT(logLines(), Not(Contains("* Files from init packet:")));
}

TEST_F(PackageArchives, StoredFoldersLandInExistingFoldersOfAnotherCase) {
    writeFile(dataFolder + "/abc/old.geo", "kept");
    // "ABC/" lands in the existing "abc" folder instead of creating a second one.
    EXPECT_EQ(UnzipZOPRAPackages("update", archive("abc_x.zip", {{"ABC/x.geo", "x"}})), 0);
    EXPECT_EQ(readFile(dataFolder + "/abc/x.geo"), "x");
    EXPECT_FALSE(fs::exists(dataFolder + "/ABC"));
}

TEST_F(PackageArchives, OtherCommandsUnpackNothing) {
    const std::string zip = archive("abc_init.zip", {{"abc/a.geo", "a"}});
    // Commands are matched with their case, so "Init" is no command and only the entry and exit
    // lines are logged.
    EXPECT_EQ(UnzipZOPRAPackages("Init", zip), 0);
    const std::string call = "UnzipZOPRAPackages(Init, " + zip + ")";
    EXPECT_THAT(logLines(), ElementsAre("Enter function " + call, "*", "***", "Exit function " + call));
    EXPECT_FALSE(fs::exists(dataFolder + "/abc"));
}

TEST_F(PackageArchives, AFailedExtractionIsMinusTwelveAndLeavesTheDataAsItWas) {
    writeFile(dataFolder + "/abc/a.geo", "old");
    // Sound entries first (a replaced file, a new folder), the failing one last.
    const auto soundThen = [&](const std::string& name, RawEntry last) {
        return archive(name, {{"abc/a.geo", "new"}, {"abc/new/n.geo", "n", 0100644, true}, std::move(last)});
    };
    const std::string damaged = soundThen("abc_chairs.zip", {"abc/b.geo", "PAYLOAD-B"});
    orv::testing::damageBytes(damaged, "PAYLOAD");
    writeFile(dataFolder + "/abc/readonly.geo", "old, read-only");
    // Removes the owner's write permission so the file can't be replaced; the stored
    // "READONLY.geo" lands on it through its other case.
    fs::permissions(dataFolder + "/abc/readonly.geo", fs::perms::owner_write, fs::perm_options::remove);
    const std::string readOnly = soundThen("abc_ro.zip", {"abc/READONLY.geo", "new"});
    writeFile(dataFolder + "/abc/locked.geo", "old, in use");
    const std::string inUse = soundThen("abc_lock.zip", {"abc/locked.geo", "new"});
    fs::create_directories(dataFolder + "/abc/folder.geo");
    const std::string folderInTheWay = soundThen("abc_folder.zip", {"abc/folder.geo", "new"});
    // 256 KiB against the 128 KiB file size limit set at 574, so writing fails as if the disk were
    // full.
    const std::string tooBig = soundThen("abc_big.zip", {"abc/big.geo", std::string(256 << 10, 'b')});
    const std::string longName =
        archive("abc_long.zip", {{"abc/a.geo", "new"}, {"abc/" + std::string(300, 'n') + ".geo", "x"}});
    const std::string missing = work / "abc_missing.zip";
    const std::string sound = archive("abc_sound.zip", {{"abc/a.geo", "new"}});
    struct Case {
        const char* what;
        std::string archive;
        std::string dataFolder;
        std::string outputDir;
        std::string reason; // how the reason line begins: which entry, or what else failed
        bool fullDisk = false;
    };
    // A plain file where a folder is expected, so creating blocked/OFML fails with "Not a
    // directory".
    const std::string blocked = work / "file";
    writeFile(blocked, "a file where the data folder should be");
    const std::string target = dataFolder + "/abc/";
    const Case cases[] = {
        {"damaged last entry", damaged, dataFolder, dataFolder + "/", "\"abc/b.geo\": CRC error"},
        {"read-only file in the way", readOnly, dataFolder, dataFolder + "/",
         "\"abc/READONLY.geo\": Cannot create file \"" + target + "readonly.geo\". "},
        {"file in use in the way", inUse, dataFolder, dataFolder + "/",
         "\"abc/locked.geo\": Cannot create file \"" + target + "locked.geo\". "},
        {"folder in the way", folderInTheWay, dataFolder, dataFolder + "/",
         "\"abc/folder.geo\": Cannot create file \"" + target + "folder.geo\". "},
        {"full disk", tooBig, dataFolder, dataFolder + "/", "\"abc/big.geo\": ", true},
        {"missing archive", missing, dataFolder, dataFolder + "/",
         "Cannot open file \"" + missing + "\". No such file or directory"},
        {"a name longer than the file system holds", longName, dataFolder, dataFolder + "/",
         "entry \"abc/" + std::string(300, 'n') + ".geo\": its path is longer than the file system holds"},
        {"no data folder", sound, "", "", "no default data folder is set"},
        {"data folder can't be created", sound, blocked + "/OFML", blocked + "/OFML/",
         "Cannot create folder \"" + blocked + "/OFML/\". Not a directory"},
    };
    const int lockHolder = ::open((dataFolder + "/abc/locked.geo").c_str(), O_RDONLY | O_CLOEXEC);
    // The shared flock keeps locked.geo in use for the whole loop.
    ASSERT_EQ(::flock(lockHolder, LOCK_SH), 0);
    // The data folder lies inside work, so this single tree covers both the data and the archives.
    const auto before = treeOf(work.path());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        libraryState().DefaultDataFolder = c.dataFolder;
        clearLog();
        {
            // The limit lives only inside this block, so nothing after the call runs under it.
            std::optional<orv::testing::FileSizeLimit> full;
            if (c.fullDisk) full.emplace(128 << 10);
            EXPECT_EQ(UnzipZOPRAPackages("init", c.archive), -12);
        }
        EXPECT_EQ(host.calls, 0);
        const std::vector<std::string> lines = logLines();
        const std::string first = "*** ERROR! (-12) - ZIP install archive: Error while extracting file";
        const auto failure = std::find(lines.begin(), lines.end(), first);
        // Asserted first so that failure[1] to failure[3] are never read past the end of the log.
        ASSERT_GE(std::distance(failure, lines.end()), 4) << "the archive, the folder and the reason follow";
        EXPECT_EQ(failure[1], "*** ERROR! (-12) - archive file: " + c.archive);
        EXPECT_EQ(failure[2], "*** ERROR! (-12) - output dir: " + c.outputDir);
        EXPECT_THAT(failure[3], ::testing::StartsWith("*** ERROR! (-12) - reason: " + c.reason));
        EXPECT_EQ(treeOf(work.path()), before);
    }
    ::close(lockHolder);
}

// The installations' lock file at the data folder's root is no entry's to replace, whatever
// its case (the extraction lands on it), nor a folder's to take its place: each job refuses
// such an archive, naming the entry. Below the root the name is a file like any other.
TEST_F(PackageArchives, TheInstallationsLockFileIsNoEntrysToReplace) {
    // The lock file at the root of the data folder, which an entry of any case or prefix would
    // land on.
    writeFile(dataFolder + "/" + kInstallLockFile, "");
    const auto before = treeOf(work.path());
    const std::pair<const char*, const char*> refused[] = {
        {".orvdl-install.lock", ".orvdl-install.lock"},
        {".ORVDL-Install.LOCK", ".ORVDL-Install.LOCK"},
        {"./.orvdl-install.lock", ".orvdl-install.lock"},
        {".orvdl-install.lock/abc.geo", ".orvdl-install.lock"},
    };
    for (const auto& [entry, component] : refused) {
        SCOPED_TRACE(entry);
        const std::string zip = archive("abc_lock.zip", {{"abc/a.geo", "a"}, {entry, "planted"}});
        const std::string reason = "entry \"" + std::string(entry) + "\": \"" + component +
                                   "\" is a name reserved in the destination folder";
        std::string why;
        EXPECT_EQ(TestZipArchive(zip, &why), kArchiveRefused);
        EXPECT_EQ(why, reason);
        EXPECT_EQ(checkData(work / "abc_lock"), -1);
        clearLog();
        EXPECT_EQ(UnzipZOPRAPackages("update", zip), -12);
        EXPECT_THAT(logLines(), Contains("*** ERROR! (-12) - reason: " + reason));
        // Removed so the archive itself doesn't make the tree differ from before.
        fs::remove(zip);
        EXPECT_EQ(treeOf(work.path()), before);
    }
    // Below the root the same name is just a file of the package and installs.
    const std::string below = archive("abc_below.zip", {{"abc/.orvdl-install.lock", "a file of the package"}});
    EXPECT_EQ(UnzipZOPRAPackages("update", below), 0);
    EXPECT_EQ(readFile(dataFolder + "/abc/.orvdl-install.lock"), "a file of the package");
}

// A run's failure that names no entry (its files couldn't be put in place or taken back)
// is a reason as much as an entry's.
TEST_F(PackageArchives, TheReasonOfARunIsItsFirstFailure) {
    using Failure = ZipRunReport::Failure;
    // A failure with no entry: its own message is the reason as it stands.
    const Failure rollBack{{}, ZipResult::writeFailed, "Cannot remove file \"/data/abc/a.geo\". Permission denied"};
    const Failure damaged{"abc/b.geo", ZipResult::damagedEntry, "\"abc/b.geo\": CRC error"};
    // Without a message the reason is made from the entry, with its non-printable byte escaped as
    // \x81 and a generic "write failed".
    const Failure untold{"abc/\x81.geo", ZipResult::writeFailed, ""};
    const std::pair<std::vector<Failure>, std::string> cases[] = {
        {{}, ""},
        {{rollBack}, rollBack.message},
        {{damaged, rollBack}, damaged.message},
        {{untold}, "\"abc/\\x81.geo\": write failed"},
    };
    for (const auto& [failures, reason] : cases) {
        ZipRunReport report;
        report.failures = failures;
        // The reason is the first failure's, so damaged outranks the rollBack that follows it, and
        // no failures gives an empty reason.
        EXPECT_EQ(runFailureReason(report), reason);
    }
}

TEST_F(PackageArchives, HostileArchivesAreRefusedAndTheDataTreeStaysUnchanged) {
    orv::testing::TempDir corpusDir;
    const auto corpus = orv::testing::makeHostileCorpus(corpusDir.path());
    // Guards against a corpus that came out nearly empty and would prove little.
    ASSERT_GE(corpus.size(), 40u);
    writeFile(dataFolder + "/abc/a.geo", "old");
    writeFile(dataFolder + "/m.mat", "old definition");
    const fs::path guarded = work.path() / "data";
    const auto before = treeOf(guarded);
    for (const auto& hostile : corpus) {
        SCOPED_TRACE(hostile.name);
        const std::string path = hostile.file.string();
        EXPECT_NE(TestZipArchive(path), 0);
        // checkData takes the path without its four-character ".zip".
        EXPECT_EQ(checkData(path.substr(0, path.size() - 4)), -1);
        EXPECT_EQ(UnzipZOPRAPackages("update", path), -12);
        EXPECT_EQ(treeOf(guarded), before);
    }
    // The absolute path one corpus entry names must never have been written.
    EXPECT_FALSE(fs::exists(orv::testing::corpusAbsoluteEntryPath()));
}

TEST_F(PackageArchives, AnArchiveLargerThanTheFreeSpaceOfTheDataFolderIsRefused) {
    if (!orv::testing::insidePrivateMounts()) {
        // Reruns the test in private mounts, where it can mount a small disk, and reports that
        // run's exit code, or skips when a rerun isn't possible.
        const orv::testing::PrivateRun run = orv::testing::rerunInPrivateMounts();
        if (!run.ran) GTEST_SKIP() << run.skipReason;
        EXPECT_EQ(run.exitCode, 0) << run.output;
        return;
    }
    orv::testing::mountSmallDisk(dataFolder, 1 << 20);
    const std::string zip = archive("abc_big.zip", {{"abc/big.geo", std::string(3 << 20, 'b')}});
    // A 3 MiB archive on a 1 MiB disk is refused by the check and by the update before anything is
    // written, so the data folder stays empty.
    EXPECT_EQ(checkData(work / "abc_big"), -1);
    EXPECT_EQ(UnzipZOPRAPackages("update", zip), -12);
    EXPECT_TRUE(fs::is_empty(dataFolder));
}

// Packages made by other tools, installed through the library by the C host.
using PeerPackages = InstallTest;

// bsdtar given the folder as "." stores it first as "./": that entry is the data folder
// itself, which is there already.
TEST_F(PeerPackages, AnInitArchiveBsdtarMadeOfAFolderGivenAsDotInstalls) {
    const std::string source = home / "source";
    writeFile(source + "/abc/geo/x.geo", "x");
    writeFile(source + "/profiles/abc.cfg", "[config]\r\npath=\r\n[lib:abc]\r\na=true\r\n");
    const std::string bsdtar =
        "cd '" + source + "' && bsdtar -c --format zip -f '" + packages() + "abc_init.zip' .";
    // Builds the package with bsdtar itself, so its "./" entries are written the way that tool
    // stores them.
    ASSERT_EQ(std::system(bsdtar.c_str()), 0) << bsdtar;
    const HostRun run = install({script("abc_init", {"abc;init"})}, data.folder());
    EXPECT_THAT(run.codes, ElementsAre(0));
    EXPECT_EQ(readFile(data / "abc/geo/x.geo"), "x");
    ASSERT_FALSE(run.calls.empty());
    // Names are reported as they were stored, with their "./" prefix.
    EXPECT_EQ(run.calls.front(), "setManuPkgFileList abc 6");
    EXPECT_THAT(run.calls, Contains("  ./abc/geo/x.geo"));
}

// A damaged directory libzip refuses never installs part of the package: the package is
// refused as a whole (-11) and the log says why. Those libzip opens install whole, but
// for a second end record, which readers may pick apart.
TEST_F(PeerPackages, ADamagedDirectoryIsRefusedAsAWholeWithItsReason) {
    // A name libzip reads otherwise than it is stored (its NUL made a space) is refused by
    // the archive check, as readers would write it under different names.
    const std::set<std::string> refusedThoughLibzipOpens = {"second_end_record_in_the_comment",
                                                            "unicode_path_field_for_a_name_with_a_nul"};
    std::vector<std::string> packages;
    const std::vector<orv::testing::DamagedDirectory> cases = orv::testing::makeDamagedDirectories();
    for (const auto& damaged : cases) {
        // Each damaged directory becomes its own update package, so one refusal can't stop the
        // others.
        const std::string name = "abc_" + damaged.name;
        writeFile(this->packages() + name + ".zip", damaged.bytes);
        packages.push_back(script(name, {"abc;update;" + name + ";complete"}));
    }
    const HostRun run = install(packages, data.folder());
    ASSERT_EQ(run.codes.size(), cases.size());
    const std::vector<std::string> log = logLines();
    const std::string reason = "*** ERROR! (-11) - reason: ";
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        // The refusal line names this package; the reason is expected on the line right after it.
        const auto refused = std::find_if(log.begin(), log.end(), [&](const std::string& line) {
            return line.starts_with("*** ERROR! (-11) - ZOPRAPackage: ") && line.ends_with("/abc_" + cases[i].name + ".zip");
        });
        // Guards against a refusal line that is the last line of the log.
        const std::string why = refused != log.end() && refused + 1 != log.end() ? refused[1] : "";
        // Installing is expected only when libzip opens the archive and it isn't one the archive
        // check refuses anyway.
        const bool installs = cases[i].libzipOpens && !refusedThoughLibzipOpens.count(cases[i].name);
        EXPECT_EQ(run.codes[i], installs ? 0 : -11) << why;
        if (!installs) {
            EXPECT_THAT(why, ::testing::StartsWith(reason));
            EXPECT_GT(why.size(), reason.size());
        }
    }
}

} // namespace
} // namespace orv::installer::testing
