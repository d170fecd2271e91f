// Package installations through the real library, loaded by the C host on a fixture
// machine: what each command leaves in the data folder, the applications' files, the
// registry and the host's record.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <filesystem>
#include <functional>
#include <sstream>

#include <unistd.h>

#include "install_fixture.h"
#include "platform/core/files.h"
#include "platform/core/profile_file.h"
#include "testing/private_mounts.h"

namespace orv::installer::testing {
namespace {

namespace fs = std::filesystem;
using ::testing::AllOf;
using ::testing::Contains;
using ::testing::EndsWith;
using ::testing::ElementsAre;
using ::testing::IsSupersetOf;
using ::testing::Not;
using ::testing::StartsWith;
using Strings = std::vector<std::string>;

// The engine log's lines that report deletions.
Strings deletionLines(const Strings& log) {
    // Lines keep the log's order, so a test that compares them with ElementsAre also checks the
    // order of the engine's deletion reports. A line with any other prefix is dropped, including
    // the "* -> error deleting" form with its leading asterisk, which is why the last test
    // searches the whole log for it.
    Strings lines;
    for (const std::string& line : log)
        if (line.starts_with("  -> folder <") || line.starts_with("  -> file <") || line.starts_with("  -> szSerie") ||
            line.starts_with("  -> error deleting "))
            lines.push_back(line);
    return lines;
}

// The engine log from the last installation's start line on.
Strings installationLines(const Strings& log) {
    // Searching from the end finds the last start line. start.base() - 1 turns the reverse
    // iterator back into a forward one that points at that line itself, so the start line is
    // included. For example, [A, Start, B, Start, C] gives [Start, C]. If there is no start line,
    // the result is empty.
    const auto start = std::find(log.rbegin(), log.rend(), "Start ZOPRA packages installation");
    return start == log.rend() ? Strings() : Strings(start.base() - 1, log.end());
}

std::string iniValue(const std::string& file, const char* section, const char* key) {
    return platform::ProfileFile(file).readString(section, key, "<none>");
}

// Machine registry keys that machineText reads DIR_DATA_ABC from; backslashes separate the key's
// levels.
const std::string kHiCadKey = "SOFTWARE\\hi-cad / HAAS";
const std::string kInstallKey = "SOFTWARE\\Orvelin\\Install";

// The items of a configuration file's list entry ({"<none>"} without it); the key's case
// is ignored.
Strings listOf(const std::string& file, const std::string& key) {
    // Only lines that end in \r\n are examined; any text after the last \r\n is never looked at.
    const std::string text = orv::testing::readFile(file);
    // Each pass takes the text up to the next \r\n, then moves start past those two bytes.
    for (std::size_t start = 0, end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2) {
        const std::string line = text.substr(start, end - start);
        // The name is everything before the first '='. A line without '=' keeps its whole text as
        // the name and is skipped below.
        std::string name = line.substr(0, line.find('='));
        // Only the file's side is lowered, so callers must pass key in lower case, as every test
        // here does.
        std::transform(name.begin(), name.end(), name.begin(), ::tolower);
        if (name != key || line.find('=') == std::string::npos) continue;
        Strings items;
        // The name matched key, so it has key's length, and key.size() + 1 is just past the '='.
        // For example, "App.QZ.Data.Profile=ABC;;DEF" gives "ABC;;DEF".
        std::stringstream value(line.substr(key.size() + 1));
        for (std::string item; std::getline(value, item, ';');)
            if (!item.empty()) items.push_back(item);
        // The first matching line decides; later lines with the same key are ignored.
        return items;
    }
    return {"<none>"};
}

// Adds the first package and two paths to InstallTest, whose data folder, archive, script, install
// and log helpers every test here uses.
class InstallScenarios : public InstallTest {
protected:
    // The manufacturer's first package: its profile file (series a and c), a geometry
    // and a series file. The user had switched a on and b off.
    std::string initPackage(bool withProfile = true) {
        // The user's profile is written before the package is made, so each test that uses
        // initPackage starts with a on and b off. The init test then expects a=true, b=false and
        // c=true: the user's values win over the archive's a=false, and the archive's new c is
        // added.
        orv::testing::writeFile(data / "profiles/abc.cfg", "[config]\r\npath=\r\n[lib:abc]\r\na=true\r\nb=false\r\n");
        // The order of the entries matters: the host's setManuPkgFileList call lists them in this
        // order, with the profile appended last.
        std::vector<orv::testing::RawEntry> entries{{"abc/geo/x.geo", "x"},
                                                    {"abc/BASICS/2/wood.jpg", "wood"},
                                                    {"registry/abc_base.cfg", "series=base\r\n"}};
        // When the package carries the profile, it arrives as the fourth entry, the one the host's
        // file list ends with.
        if (withProfile) {
            entries.push_back({"profiles/abc.cfg", "[config]\r\npath=\r\n[lib:abc]\r\na=false\r\nc=true\r\n"});
        } else {
            // Without a profile in the package, the user's copy is removed as well, so no profile
            // file exists anywhere and every application's registration fails.
            fs::remove(data / "profiles/abc.cfg");
        }
        archive("abc_init.zip", entries);
        // The script holds the single command "abc;init" and refers to the archive made above; its
        // path is what install takes.
        return script("abc_init", {"abc;init"});
    }
    std::string profile() const { return data / "profiles/abc.cfg"; }
    // data.folder() ends in a separator, so this ends in "/". That is the form the registry values
    // and the deletion log lines are compared against.
    std::string herst() const { return data.folder() + "abc/"; }
};

// Before the update, the series folder abc/chairs and its registry file exist. Updating
// abc_chairs_DE_3 deletes series "chairs" and both of those, then unpacks into abc/chairs_DE. The
// rerun finds nothing to delete and leaves the new file alone.
TEST_F(InstallScenarios, UpdateReplacesTheSeriesAndASecondFindsNothingToDelete) {
    orv::testing::writeFile(data / "abc/chairs/old.geo", "old");
    orv::testing::writeFile(data / "registry/abc_chairs_DE_3.cfg", "old");
    archive("abc_chairs_DE_3.zip", {{"abc/chairs_DE/new.geo", "new"}});
    const std::string package = script("abc_chairs_DE_3", {"abc;update;abc_chairs_DE_3;complete"});

    EXPECT_THAT(install({package}, data.folder()).codes, ElementsAre(0));
    EXPECT_FALSE(fs::exists(data / "abc/chairs"));
    EXPECT_FALSE(fs::exists(data / "registry/abc_chairs_DE_3.cfg"));
    EXPECT_EQ(orv::testing::readFile(data / "abc/chairs_DE/new.geo"), "new");
    const std::string folder = data / "abc/chairs";
    const std::string file = data / "registry/abc_chairs_DE_3.cfg";
    // The series name is logged first, then the folder, then the registry file, in exactly this
    // order.
    EXPECT_THAT(deletionLines(logLines()), ElementsAre("  -> szSerie = chairs", "  -> folder <" + folder + "> deleted",
                                                       "  -> file <" + file + "> deleted"));
    // Only the framing lines of the last installation are kept, in order, including the empty line
    // after "Finish". This way the command's parsing and its single Enter/Exit pair are checked
    // without depending on the engine's other output.
    Strings frame;
    for (const std::string& line : installationLines(logLines()))
        if (line.starts_with("Command: ") || line.starts_with("### debug") || line.starts_with("*** INSTALL") ||
            line.find("function ExecuteZOPRACommand") != std::string::npos || line.starts_with("ZOPRA packages") ||
            line.starts_with("Finish ") || line.empty())
            frame.push_back(line);
    // The Enter and Exit lines repeat the same argument list; its second field is empty for this
    // command.
    const std::string items = "(abc, , update, abc_chairs_DE_3;complete)";
    EXPECT_THAT(frame, ElementsAre("*** INSTALL SCRIPT OK!", "Command: abc;update;abc_chairs_DE_3;complete",
                                   "### debug -> ZOPRAArgList=abc_chairs_DE_3;complete",
                                   "Enter function ExecuteZOPRACommand" + items,
                                   "Exit function ExecuteZOPRACommand" + items,
                                   "ZOPRA packages installation returned : 0", "Finish ZOPRA packages installation", ""));
    // Clearing the log makes the checks below see only the second run's deletion lines.
    clearLog();
    EXPECT_THAT(install({package}, data.folder()).codes, ElementsAre(0));
    EXPECT_THAT(deletionLines(logLines()),
                ElementsAre("  -> szSerie = chairs", "  -> folder <" + folder + "> does not exist",
                            "  -> file <" + file + "> does not exist"));
    EXPECT_EQ(orv::testing::readFile(data / "abc/chairs_DE/new.geo"), "new");
}

TEST_F(InstallScenarios, RemovePackageDeregistersOrDeletesTheSeries) {
    // Both passes share this profile; the loop body rewrites it each time.
    const std::string profile = data / "profiles/abc.cfg";
    // Each word from the same start, so neither relies on what the other did.
    for (const bool deletes : {false, true}) {
        const std::string word = deletes ? "delete" : "deregister";
        SCOPED_TRACE(word);
        // Both sections list the series as true, so the test can check that each word turns both
        // of them to false.
        orv::testing::writeFile(profile, "[lib:abc]\r\nabc_chairs_DE_3=true\r\n[libdef:abc]\r\nabc_chairs_DE_3=true\r\n");
        orv::testing::writeFile(data / "abc/chairs/x.geo", "x");
        orv::testing::writeFile(data / "registry/abc_chairs_DE_3.cfg", "x");

        const std::string package = script("abc_r_DE_1", {"abc;removePckg;abc_chairs_DE_3;" + word});
        EXPECT_THAT(install({package}, data.folder()).codes, ElementsAre(0));
        EXPECT_EQ(iniValue(profile, "lib:abc", "abc_chairs_DE_3"), "false");
        EXPECT_EQ(iniValue(profile, "libdef:abc", "abc_chairs_DE_3"), "false");
        // Only "delete" removes the series files. The manufacturer folder stays in both cases.
        EXPECT_EQ(fs::exists(data / "abc/chairs/x.geo"), !deletes);
        EXPECT_EQ(fs::exists(data / "registry/abc_chairs_DE_3.cfg"), !deletes);
        EXPECT_TRUE(fs::exists(data / "abc"));
    }
}

TEST_F(InstallScenarios, AddPackageEntersTheSeries) {
    const std::string profile = data / "profiles/abc.cfg";
    // The profile starts with sections for other names only, so the abc sections must be created
    // by the commands.
    orv::testing::writeFile(profile, "[lib:]\r\n[libdef:old]\r\n");
    // The last word decides the section: "sort" enters the series under lib:abc and "autoload"
    // under libdef:abc, each as true.
    const std::string package =
        script("abc_a_DE_1", {"abc;addPckg;abc_tables_DE_1;sort", "abc;addPckg;abc_desks_DE_1;autoload"});
    EXPECT_THAT(install({package}, data.folder()).codes, ElementsAre(0));
    EXPECT_EQ(iniValue(profile, "lib:abc", "abc_tables_DE_1"), "true");
    EXPECT_EQ(iniValue(profile, "libdef:abc", "abc_desks_DE_1"), "true");
}

TEST_F(InstallScenarios, AnArchiveLargerThanTheFreeSpaceSaysSo) {
    ORV_TEST_IN_PRIVATE_MOUNTS();
    // The data folder is mounted on a 1 MiB volume. The archive's single entry declares 3 << 20 =
    // 3145728 bytes; it is all 'b', so it compresses well and still fits on disk as an archive.
    orv::testing::mountSmallDisk(data.folder(), 1 << 20);
    archive("abc_chairs_DE_3.zip", {{"abc/chairs_DE/big.geo", std::string(3 << 20, 'b')}});
    const std::string package = script("abc_chairs_DE_3", {"abc;update;abc_chairs_DE_3;complete"});
    // The declared size alone rejects the package with -11 before any extraction. The needed count
    // in the log is exactly 3145728, while the available count is left open because it depends on
    // the volume.
    EXPECT_THAT(install({package}, data.folder()).codes, ElementsAre(-11));
    const std::string needed = "*** ERROR! - Not enough free space in " + data.folder() + ": " +
                               std::to_string(3 << 20) + " bytes needed, ";
    EXPECT_THAT(logLines(), Contains(AllOf(StartsWith(needed), EndsWith(" bytes available"))));
    EXPECT_THAT(logLines(), Contains("*** ERROR! (-11) - ZIP install archive: file is not a valid zip file"));
}

// An archive that fits the free space as it declares it, but not beside the extraction's
// record: the volume fills up while its file is written, and the reason says so in the
// system's words.
TEST_F(InstallScenarios, AVolumeThatFillsUpDuringTheExtractionSaysSoInTheSystemsWords) {
    ORV_TEST_IN_PRIVATE_MOUNTS();
    orv::testing::mountSmallDisk(data.folder(), 1 << 20);
    // The free space is measured after mounting. The entry is made exactly that large, so it fits
    // as declared, but the extraction's own record then needs room as well, and the write fails
    // with ENOSPC.
    const std::uintmax_t available = fs::space(data.folder()).available;
    archive("abc_chairs_DE_3.zip", {{"abc/chairs_DE/big.geo", std::string(available, 'b')}});
    const std::string package = script("abc_chairs_DE_3", {"abc;update;abc_chairs_DE_3;complete"});
    const auto before = tree();
    EXPECT_THAT(install({package}, data.folder()).codes, ElementsAre(-12));
    EXPECT_THAT(logLines(), Contains("*** ERROR! (-12) - reason: \"abc/chairs_DE/big.geo\": the data could not be "
                                     "written. " + std::string(std::strerror(ENOSPC))));
    // After the failure, the tree must be as it was, with no partial file left.
    EXPECT_EQ(tree(), before);
}

// The extraction keeps its record in the data folder itself: a user who may write only the
// manufacturer's folder below it is told which folder they must be allowed to write.
TEST_F(InstallScenarios, UnpackingNeedsTheRightToWriteTheDataFolderItself) {
    ORV_TEST_IN_PRIVATE_MOUNTS();
    archive("abc_x_DE_1.zip", {{"abc/x/y.geo", "y"}});
    const std::string package = script("abc_x_DE_1", {"abc;update;abc_x_DE_1;complete"});
    // Mount targets and the expected message both use the folder without its trailing separator.
    const std::string folder = platform::withoutTrailingSeparator(data.folder());
    fs::create_directories(data / "abc");
    // The data folder read-only, its manufacturer's folder (a mount of its own) writable.
    ASSERT_EQ(::mount((data / "abc").c_str(), (data / "abc").c_str(), nullptr, MS_BIND, nullptr), 0);
    ASSERT_EQ(::mount(folder.c_str(), folder.c_str(), nullptr, MS_BIND | MS_REC, nullptr), 0);
    // A remount with MS_BIND changes only the flags of this one mount, so the data folder becomes
    // read-only while the abc submount stays writable.
    ASSERT_EQ(::mount(nullptr, folder.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr), 0);
    // If abc were not writable, the failure below would prove nothing about the data folder
    // itself.
    ASSERT_EQ(::access((data / "abc").c_str(), W_OK), 0);

    EXPECT_THAT(install({package}, data.folder()).codes, ElementsAre(-12));
    EXPECT_THAT(logLines(), Contains("*** ERROR! (-12) - reason: Cannot write into folder \"" + folder +
                                     "\", where the extraction keeps its record. " + std::strerror(EROFS)));
    // The entry must not be written even though its own folder is writable.
    EXPECT_FALSE(fs::exists(data / "abc/x/y.geo"));
}

TEST_F(InstallScenarios, AMainFileTheUserMayNotWriteIsInUse) {
    // The host reports each application as "application <name>|<main file>|<flag>". The flag is
    // compared before and after the main file is made unwritable for the host's user.
    const std::string shaper = shs.folder() + "bin/shaper.exe";
    const std::string entry = "application Shaper Suite|" + shaper + "|";
    // With an empty package list, only the host's report is looked at here.
    EXPECT_THAT(install({}, "-").report, Contains(entry + "0"));
    // Another user's file, readable by all: the host's user may read it, not write it.
    ASSERT_EQ(::chown(shaper.c_str(), 65534, 65534), 0);
    fs::permissions(shaper, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                fs::perms::others_read);
    // The flag turns from 0 to 1 once the file is readable but not writable.
    EXPECT_THAT(install({}, "-").report, Contains(entry + "1"));
}

TEST_F(InstallScenarios, HostileArchiveStopsInValidationWithTheTreeUnchanged) {
    // The init archive holds one entry whose path climbs out of the data folder.
    archive("abc_init.zip", {{"abc/x.geo", "x"}, {"../outside.txt", "escaped"}});
    // The sound update is listed before the init. Because validation covers every command before
    // any runs, the update never executes either: no Enter line appears, and the tree stays
    // unchanged.
    const std::string package = script("abc_init", {"abc;update;abc_x_DE_1;complete", "abc;init"});
    archive("abc_x_DE_1.zip", {{"abc/x/y.geo", "y"}});
    const auto before = tree();
    EXPECT_THAT(install({package}, data.folder()).codes, ElementsAre(-11));
    EXPECT_EQ(tree(), before);
    // machine() gives a path outside the data folder; the escaping entry would have landed there.
    EXPECT_FALSE(fs::exists(machine("outside.txt")));
    const std::vector<std::string> log = logLines();
    EXPECT_THAT(log, Not(Contains(StartsWith("Enter function ExecuteZOPRACommand"))));
    // A host reads the three lines as one block; why follows them.
    const auto error = std::find(log.begin(), log.end(), "*** ERROR! (-11) - ZIP install archive: file is not a valid zip file");
    ASSERT_GE(std::distance(error, log.end()), 4);
    // The block names the command and the archive of the package that failed validation.
    EXPECT_EQ(error[1], "*** ERROR! (-11) - ZOPRACommand: init");
    EXPECT_THAT(error[2], AllOf(StartsWith("*** ERROR! (-11) - ZOPRAPackage: "), EndsWith("/abc_init.zip")));
    EXPECT_EQ(error[3], "*** ERROR! (-11) - reason: entry \"../outside.txt\": its path leaves the destination folder");
}

// An archive could plant a killed run's record in the data folder for the next
// installation to honour, replace a lock file, or take the name a lock file's replacement
// is made under: an entry named like the extraction's own files, or like a lock file or
// its temporaries where they lie, stops the package in validation, naming the entry, and
// nothing of it is written.
TEST_F(InstallScenarios, EntriesNamedLikeTheInstallationsOwnFilesStopInValidation) {
    const std::string package = script("abc_x_DE_1", {"abc;update;abc_x_DE_1;complete"});
    // The entry's path in the archive, the name the message quotes, and the words the message ends
    // with.
    struct Case {
        std::string entry, name, reserved;
    };
    // Names of the extraction's own files are reserved in any folder, so only the last component
    // is quoted. Lock names are reserved where they lie, so the relative path is quoted. Case does
    // not matter in either kind, as the upper-case variants show.
    const Case cases[] = {
        {".~orvzip4_5_6.run", ".~orvzip4_5_6.run", "for the extraction's own files"},
        {"abc/.~orvzip1_2.tmp", ".~orvzip1_2.tmp", "for the extraction's own files"},
        {"abc/x/.~ORVZIP1_2.BAK", ".~ORVZIP1_2.BAK", "for the extraction's own files"},
        {".orvdl-install.lock", ".orvdl-install.lock", "in the destination folder"},
        {"profiles/.orvdl-edit.lock", "profiles/.orvdl-edit.lock", "in the destination folder"},
        {"Registry/.ORVDL-edit.lock", "Registry/.ORVDL-edit.lock", "in the destination folder"},
        {".orvdl-install.lock.2-0.new", ".orvdl-install.lock.2-0.new", "in the destination folder"},
        {".orvdl-install.lock.2-18446744073709551615.new", ".orvdl-install.lock.2-18446744073709551615.new",
         "in the destination folder"},
        {"profiles/.orvdl-edit.lock.1-0.new", "profiles/.orvdl-edit.lock.1-0.new", "in the destination folder"},
        {"REGISTRY/.orvdl-edit.lock.9-17.NEW", "REGISTRY/.orvdl-edit.lock.9-17.NEW", "in the destination folder"},
    };
    // Each case rewrites the same archive name, so every run validates only that case's planted
    // entry next to a sound one.
    for (const auto& [entry, name, reserved] : cases) {
        SCOPED_TRACE(entry);
        // The entry's content is a marker; the scan below searches for it.
        archive("abc_x_DE_1.zip", {{"abc/x/y.geo", "y"}, {entry, "planted by the archive"}});
        const auto before = tree();
        clearLog();
        EXPECT_THAT(install({package}, data.folder()).codes, ElementsAre(-11));
        EXPECT_THAT(logLines(), Contains("*** ERROR! (-11) - reason: entry \"" + entry + "\": \"" + name +
                                         "\" is a name reserved " + reserved));
        EXPECT_EQ(tree(), before);
        // Beyond the tree comparison, every regular file is searched for the planted content, so a
        // copy under any name is caught.
        for (const auto& item : fs::recursive_directory_iterator(data.folder()))
            EXPECT_FALSE(item.is_regular_file() && orv::testing::readFile(item.path()) == "planted by the archive")
                << item.path();
    }
}

// A file name of 255 bytes, as long as the file system holds, installs; one byte more
// stops the extraction before anything is written, naming the entry.
TEST_F(InstallScenarios, FileNamesUpToTheFileSystemsLengthInstall) {
    // Each length uses its own series, package and archive, so one run cannot affect the next.
    for (const std::size_t length : {254u, 255u, 256u}) {
        SCOPED_TRACE(length);
        const std::string series = "s" + std::to_string(length);
        const std::string package = script("abc_" + series + "_DE_1", {"abc;update;abc_" + series + "_DE_1;complete"});
        // The name has length - 4 'n's plus ".geo", which is exactly length bytes. For example,
        // 256 gives 252 'n's, one byte over NAME_MAX.
        const std::string entry = "abc/" + series + "/" + std::string(length - 4, 'n') + ".geo";
        archive("abc_" + series + "_DE_1.zip", {{"abc/" + series + "/y.geo", "y"}, {entry, "long"}});
        const auto before = tree();
        clearLog();
        const std::vector<int> codes = install({package}, data.folder()).codes;
        // At 254 and 255 bytes, the file must exist with its content.
        if (length <= NAME_MAX) {
            EXPECT_THAT(codes, ElementsAre(0));
            ASSERT_TRUE(fs::is_regular_file(data / entry));
            EXPECT_EQ(orv::testing::readFile(data / entry), "long");
            continue;
        }
        // At 256 bytes, the sound y.geo is not written either, because the whole extraction stops
        // before writing.
        EXPECT_THAT(codes, ElementsAre(-12));
        EXPECT_THAT(logLines(), Contains("*** ERROR! (-12) - reason: entry \"" + entry +
                                         "\": its path is longer than the file system holds"));
        EXPECT_EQ(tree(), before);
    }
}

// A package within the installer's limits installs however many folders its entries make:
// here every file lies in five folders of its own, so the extraction's record names far
// more folders than entries.
TEST_F(InstallScenarios, APackageOfManyEntriesEachInFoldersOfItsOwnInstalls) {
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
    // Under a sanitizer, the test is skipped.
    GTEST_SKIP() << "a quarter of a million folders: minutes under a sanitizer, for what the plain build shows";
#endif
    // Each entry creates five folders of its own (dN, e, f, g, h): 200000 folders for 40000 files.
    constexpr std::size_t kEntries = 40000;
    std::vector<orv::testing::RawEntry> entries;
    for (std::size_t i = 0; i < kEntries; ++i) entries.push_back({"abc/d" + std::to_string(i) + "/e/f/g/h/x.txt", "x"});
    archive("abc_deep_DE_1.zip", entries);
    const std::string package = script("abc_deep_DE_1", {"abc;update;abc_deep_DE_1;complete"});
    clearLog();
    // On failure, the whole log is printed next to the codes.
    EXPECT_THAT(install({package}, data.folder()).codes, ElementsAre(0)) << ::testing::PrintToString(logLines());
    // The first, middle and last entries are sampled; the count below covers the rest.
    for (const std::size_t i : {std::size_t{0}, kEntries / 2, kEntries - 1})
        EXPECT_EQ(orv::testing::readFile(data / ("abc/d" + std::to_string(i) + "/e/f/g/h/x.txt")), "x");
    std::size_t files = 0;
    // Counting every regular file below abc catches both missing entries and any file left over
    // beyond them.
    for (const auto& item : fs::recursive_directory_iterator(data / "abc")) files += item.is_regular_file();
    EXPECT_EQ(files, kEntries);
}

TEST_F(InstallScenarios, WithoutADefaultDataFolderNothingRuns) {
    archive("abc_x_DE_1.zip", {{"abc/x/y.geo", "y"}});
    const std::string package = script("abc_x_DE_1", {"abc;update;abc_x_DE_1;complete"});
    const auto before = tree();
    // "-" as the data folder makes the run stop with -4 before any command. The log holds only the
    // frame and that error.
    const HostRun run = install({package}, "-");
    EXPECT_THAT(run.codes, ElementsAre(-4));
    EXPECT_EQ(tree(), before);
    EXPECT_THAT(installationLines(logLines()),
                ElementsAre("Start ZOPRA packages installation", "*** ERROR! (-4) - no default data folder",
                                        "ZOPRA packages installation returned : -4",
                                        "Finish ZOPRA packages installation", ""));
}

TEST_F(InstallScenarios, AFailureInExecutionKeepsTheLinesAlreadyRun) {
    archive("abc_x_DE_1.zip", {{"abc/x/y.geo", "y"}});
    archive("abc_z_DE_1.zip", {{"abc/blocked/z.geo", "z"}});
    // A plain file stands where the third command's archive needs a folder, so that command fails
    // during extraction.
    orv::testing::writeFile(data / "abc/blocked", "a file where the archive needs a folder");
    orv::testing::writeFile(data / "profiles/abc.cfg", "[lib:abc]\r\n");
    const std::string package = script("abc_x_DE_1", {"abc;update;abc_x_DE_1;complete", "abc;addPckg;abc_y_DE_1;sort",
                                                      "abc;update;abc_z_DE_1;complete", "abc;exit;delete"});
    EXPECT_THAT(install({package}, data.folder()).codes, ElementsAre(-12));
    // The first two lines' results stay after the third fails.
    EXPECT_EQ(orv::testing::readFile(data / "abc/x/y.geo"), "y");
    EXPECT_EQ(iniValue(data / "profiles/abc.cfg", "lib:abc", "abc_y_DE_1"), "true");
    EXPECT_TRUE(fs::exists(data / "abc")) << "the line after the failing one didn't run";
    EXPECT_THAT(logLines(), IsSupersetOf({"ZOPRA packages installation returned : 0",
                                          "ZOPRA packages installation returned : -12"}));
}

TEST_F(InstallScenarios, AnUpdateWithAFileInTheWayWritesNothingAtAll) {
    // Sound entries before the blocked one: a new folder, a new file, a replaced file.
    archive("abc_x_DE_1.zip", {{"abc/new/n.geo", "n"}, {"abc/a.geo", "new"}, {"abc/blocked.geo", "new"}});
    const std::string package = script("abc_x_DE_1", {"abc;update;abc_x_DE_1;complete"});
    orv::testing::writeFile(data / "abc/a.geo", "old");
    orv::testing::writeFile(data / "abc/blocked.geo", "old");
    const std::string blocked = data / "abc/blocked.geo";
    struct Case {
        const char* what;
        std::function<void()> block, unblock;
    };
    // Captured by reference, so the unblock step closes the same descriptor that the block step
    // opened.
    int holder = -1;
    const Case cases[] = {
        {"read-only", [&] { platform::setReadOnly(blocked, true); }, [&] { platform::setReadOnly(blocked, false); }},
        {"in use", [&] { holder = ::open(blocked.c_str(), O_RDONLY | O_CLOEXEC); ::flock(holder, LOCK_SH); },
         [&] { ::close(holder); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.block();
        const auto before = tree();
        EXPECT_THAT(install({package}, data.folder()).codes, ElementsAre(-12));
        EXPECT_EQ(tree(), before);
        // EXPECT rather than ASSERT lets the unblock step run even after a failure, so the next
        // case starts from the same state.
        c.unblock();
    }
}

TEST_F(InstallScenarios, UpdateUnpacksTheArchiveItsValidationTested) {
    archive("abc_x_DE_1.zip", {{"abc/x/from-package.geo", "p"}});
    // The extra field in the command names this archive. It is the one that gets unpacked, not the
    // one named after the package.
    archive("COMPLETE", {{"abc/x/from-named-archive.geo", "n"}});
    const std::string package = script("abc_x_DE_1", {"abc;update;abc_x_DE_1;COMPLETE;complete"});
    EXPECT_THAT(install({package}, data.folder()).codes, ElementsAre(0));
    EXPECT_TRUE(fs::exists(data / "abc/x/from-named-archive.geo"));
    EXPECT_FALSE(fs::exists(data / "abc/x/from-package.geo"));
}

TEST_F(InstallScenarios, SeriesDeletionStaysInsideTheManufacturerFolder) {
    orv::testing::writeFile(data / "abc/x.geo", "x");
    orv::testing::writeFile(data / "def/y.geo", "y");
    fs::create_directories(machine("outside/chairs"));
    // abc/chairs is a link to a folder outside the data folder, and that folder holds a file that
    // must survive.
    fs::create_symlink(machine("outside/chairs"), data / "abc/chairs");
    orv::testing::writeFile(machine("outside/chairs/keep.geo"), "keep");
    const std::string package =
        script("abc_r_DE_1", {"abc;removePckg;abc_._DE_3;delete", "abc;removePckg;abc_.._DE_3;delete",
                              "abc;removePckg;abc_chairs_DE_3;delete"});
    EXPECT_THAT(install({package}, data.folder()).codes, ElementsAre(0));
    EXPECT_TRUE(fs::exists(data / "abc/x.geo"));
    EXPECT_TRUE(fs::exists(data / "def/y.geo"));
    EXPECT_EQ(orv::testing::readFile(machine("outside/chairs/keep.geo")), "keep");
    EXPECT_FALSE(fs::exists(fs::symlink_status(data / "abc/chairs"))) << "the link itself goes";
    EXPECT_THAT(deletionLines(logLines()), IsSupersetOf(Strings{"  -> error deleting folder <" + herst() + ".>",
                                                                "  -> error deleting folder <" + herst() + "..>"}));
}

TEST_F(InstallScenarios, InitWhoseArchiveCantBeUnpackedStillRegistersAndFails) {
    const std::string package = initPackage();
    // A plain file blocks the folder that the archive's geometry needs.
    orv::testing::writeFile(data / "abc/geo", "a file where the archive needs a folder");
    EXPECT_THAT(install({package}, data.folder()).codes, ElementsAre(-12));
    // Registration and the kept user flag happen even though the unpacking failed. The temporary
    // copy of the profile does not stay behind.
    EXPECT_EQ(orv::testing::machineText(kInstallKey, "DIR_DATA_ABC"), herst());
    EXPECT_EQ(iniValue(profile(), "lib:abc", "a"), "true");
    EXPECT_FALSE(fs::exists(data / "profiles/.abc.cfg.before-init"));
}

TEST_F(InstallScenarios, InitUnpacksKeepsTheFlagsAndRegistersEverywhere) {
    const HostRun run = install({initPackage()}, data.folder());
    EXPECT_THAT(run.codes, ElementsAre(0));
    EXPECT_EQ(iniValue(profile(), "lib:abc", "a"), "true");
    EXPECT_EQ(iniValue(profile(), "lib:abc", "b"), "false");
    EXPECT_EQ(iniValue(profile(), "lib:abc", "c"), "true");
    EXPECT_EQ(iniValue(profile(), "config", "path"), data.folder());
    EXPECT_FALSE(fs::exists(data / "profiles/.abc.cfg.before-init"));
    EXPECT_EQ(orv::testing::readFile(data / "abc/geo/x.geo"), "x");
    // The host receives the count, then each entry in archive order, indented by two spaces.
    EXPECT_THAT(run.calls, ElementsAre("setManuPkgFileList abc 4", "  abc/geo/x.geo", "  abc/BASICS/2/wood.jpg",
                                       "  registry/abc_base.cfg", "  profiles/abc.cfg"));
    EXPECT_EQ(orv::testing::machineText(kHiCadKey, "DIR_DATA_ABC"), herst());
    EXPECT_EQ(orv::testing::machineText(kInstallKey, "DIR_DATA_ABC"), herst());
    // Both applications get the profile under the manufacturer's name in upper case, with a path
    // below the data folder's profiles.
    for (const orv::testing::AppInstall* app : {&ld, &shs}) {
        EXPECT_THAT(listOf(app->defaultCfgPath(), "app.qz.data.profile"), ElementsAre("ABC")) << app->folder();
        EXPECT_THAT(listOf(app->defaultCfgPath(), "app.qz.data.profile.path"), Contains(StartsWith(data / "profiles")));
    }
    EXPECT_THAT(listOf(data.registrationPath(), "app.qz.data.profile"), ElementsAre("ABC"));
}

TEST_F(InstallScenarios, ExitDeregistersEverywhereButShaperSuiteAndDeletes) {
    // Each word right after an init, so neither relies on what the other did.
    for (const bool deletes : {false, true}) {
        const std::string word = deletes ? "delete" : "deregister";
        SCOPED_TRACE(word);
        ASSERT_THAT(install({initPackage()}, data.folder()).codes, ElementsAre(0));
        clearLog();
        const std::string exit = script("abc_exit_DE_1", {"abc;exit;" + word});
        // The third argument is the host's recorded file list for the manufacturer, here one
        // entry. The host hands it back through getManuPkgFileList.
        const HostRun run = install({exit}, data.folder(), "abc/geo/x.geo\n");
        EXPECT_THAT(run.codes, ElementsAre(0));
        // The exit empties the profile list of ld and of the data folder's registration, while shs
        // keeps ABC.
        EXPECT_THAT(listOf(ld.defaultCfgPath(), "app.qz.data.profile"), ElementsAre());
        EXPECT_THAT(listOf(shs.defaultCfgPath(), "app.qz.data.profile"), ElementsAre("ABC"));
        EXPECT_THAT(listOf(data.registrationPath(), "app.qz.data.profile"), ElementsAre());
        // The host is asked for its list, one path is deleted, and then the record is cleared.
        EXPECT_THAT(run.calls, ElementsAre("getManuPkgFileList abc 1", "deleteList 1", "setManuPkgFileList abc nil"));
        EXPECT_FALSE(fs::exists(data / "abc/geo/x.geo")) << "the host's recorded files go";
        // Files outside the host's list, and the manufacturer folder itself, go only with
        // "delete".
        EXPECT_EQ(fs::exists(data / "abc/BASICS/2/wood.jpg"), !deletes);
        EXPECT_EQ(fs::exists(data / "abc"), !deletes);
        if (deletes) {
            EXPECT_THAT(logLines(),
                        IsSupersetOf(Strings{"  Delete manufacturer folder", "  -> folder <" + herst() + "> deleted"}));
        }
    }
}

TEST_F(InstallScenarios, WithoutAProfileFileEveryApplicationFailsAndNoneIsMade) {
    const auto cfgBefore = orv::testing::readFile(ld.defaultCfgPath());
    // With no profile file anywhere, init fails with -20 and creates none. The applications'
    // default.cfg stays as it was.
    EXPECT_THAT(install({initPackage(false)}, data.folder()).codes, ElementsAre(-20));
    EXPECT_FALSE(fs::exists(profile()));
    EXPECT_EQ(orv::testing::readFile(ld.defaultCfgPath()), cfgBefore);
    Strings failures;
    for (const std::string& line : logLines())
        if (line.starts_with("*** ERROR! (-20)")) failures.push_back(line);
    // Three identical failure lines are logged, each with the same message.
    EXPECT_EQ(failures, Strings(3, "*** ERROR! (-20) - Manufacturer file abc does not exist"));
}

TEST_F(InstallScenarios, FirstFailingApplicationInRegistrationOrderDecides) {
    // Lumo.cart's read-only default.cfg takes neither edit (-22); Order Shaper Suite's
    // lists the profiles folder already, so only the id fails (-21). Lumo.cart comes first.
    orv::testing::AppInstall cart(machine("cart"));
    // The second argument of web10 is the profile folder the application already lists. The first
    // application has none, and the second has the data folder's profiles.
    cart.file("bin/cart.exe").web10("", "");
    orv::testing::AppInstall oss(machine("oss"));
    oss.file("bin/oss.exe").web10("", data.folder() + "profiles/");
    platform::setReadOnly(cart.defaultCfgPath(), true);
    platform::setReadOnly(oss.defaultCfgPath(), true);
    // The two extra applications are entered in the hive before prepareMachine. The order of these
    // entries determines which failure's code the run returns.
    hive.text(orv::testing::makerKey("Lumo.cart"), "Path", cart.folder()).text(orv::testing::makerKey("OSS"), "Path", oss.folder());
    prepareMachine();
    // Both failures are logged, but the run returns the code of the first one, -22 rather than
    // -21.
    EXPECT_THAT(install({initPackage()}, data.folder()).codes, ElementsAre(-22));
    EXPECT_THAT(logLines(), IsSupersetOf(Strings{"*** ERROR! - Failed to register OFML data in cart",
                                                 "*** ERROR! - Failed to register OFML data in OSS"}));
    EXPECT_EQ(iniValue(profile(), "config", "path"), data.folder()) << "the profile file still gets its path";
}

TEST_F(InstallScenarios, WithHiCadTheManufacturerIsEnteredAndItsSurfacesCopied) {
    orv::testing::HiCadFolder hicad(machine("hicad"));
    orv::testing::AppInstall shape(machine("shape"));
    shape.file("bin/shaper.exe").web10("", "");
    hicad.path("LS", shape.folder());
    // The environment variable points the installation at the folder made above.
    orv::testing::ScopedEnv env("HICAD", hicad.folder().c_str());
    EXPECT_THAT(install({initPackage()}, data.folder()).codes, ElementsAre(0));
    // The manufacturer's data folder is entered under PFADE.
    EXPECT_EQ(platform::ProfileFile(hicad.folder() + "hcsys.ini").readString("PFADE", "/HICAD/ABC/"), herst());
    // The archive's BASICS image ends up at this path in the folder.
    EXPECT_EQ(orv::testing::readFile(hicad.folder() + "BC/08/MAP/wood.jpg"), "wood");
    EXPECT_THAT(listOf(shape.defaultCfgPath(), "app.qz.data.profile"), ElementsAre("ABC"));
}

TEST_F(InstallScenarios, HostEntriesOutsideTheDataFolderAreNeverDeleted) {
    ASSERT_THAT(install({initPackage()}, data.folder()).codes, ElementsAre(0));
    orv::testing::writeFile(machine("outside.geo"), "keep");
    const std::string remove = script("abc_exit_DE_1", {"abc;exit;deregister"});
    // The host's list holds a relative path that climbs out of the data folder, an absolute path
    // outside it, and one sound entry. Only the sound entry is deleted.
    EXPECT_THAT(install({remove}, data.folder(), "../outside.geo\n" + machine("outside.geo") + "\nabc/geo/x.geo\n").codes,
                ElementsAre(0));
    EXPECT_EQ(orv::testing::readFile(machine("outside.geo")), "keep");
    EXPECT_FALSE(fs::exists(data / "abc/geo/x.geo"));
    // This error line starts with "* ", so deletionLines would drop it, and the whole log is
    // searched instead.
    EXPECT_THAT(logLines(), Contains("* -> error deleting file <" + data.folder() + "../outside.geo>"));
}

} // namespace
} // namespace orv::installer::testing
