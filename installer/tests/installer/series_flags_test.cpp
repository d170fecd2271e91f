// Series flags of a manufacturer's profile file: backup and restore across a new file,
// locking, and the entry of an added series. Each case writes real profile files below
// a data folder and compares the bytes afterwards.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "engine_fixture.h"
#include "installer/engine/base/library_state.h"
#include "installer/engine/registration/series_flags.h"
#include "platform/core/files.h"

namespace orv::installer::testing {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using orv::testing::readFile;
using orv::testing::writeFile;

// Runs the profile functions against files below the fixture's home, resetting the default data
// folder for each test.
class SeriesFlags : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        // Points the library state's default data folder at this fixture's folder, so the
        // functions under test read and write the files that profile() names.
        libraryState().DefaultDataFolder = data;
    }
    // Builds data + "profiles/" + manufacturer + ".cfg"; with the default "abc" this is the file
    // most cases use.
    std::string profile(const std::string& manufacturer = "abc") const {
        return data + "profiles/" + manufacturer + ".cfg";
    }
    // Backup of the old file, the new file unpacked over it, restore.
    void reinstall(const std::string& manufacturer, const std::string& before, const std::string& after) {
        writeFile(profile(manufacturer), before);
        BackupRegisteredSeries(manufacturer);
        writeFile(profile(manufacturer), after);
        RestoreRegisteredSeries(manufacturer);
    }

    // Ends in a slash because profile() and the log expectations join paths by plain string
    // concatenation.
    std::string data = home / "data/";
};

TEST_F(SeriesFlags, RestoreKeepsTheUsersFlagsInTheNewFile) {
    struct Case {
        const char* what;
        std::string before, after, expected;
    };
    // Traced on the first case: before holds a=true, b=false; after holds a=false, c=true; the
    // restore writes a=true back, keeps c=true, and appends the lost b=false at the end of the
    // section.
    const Case cases[] = {
        {"old flags win, lost series come back, new ones stay", "[lib:abc]\r\na=true\r\nb=false\r\n",
         "[lib:abc]\r\na=false\r\nc=true\r\n", "[lib:abc]\r\na=true\r\nc=true\r\nb=false\r\n"},
        {"libdef entries go back into libdef sections only", "[lib:abc]\r\n[libdef:abc]\r\nd=true\r\ne=false\r\n",
         "[lib:abc]\r\nx=true\r\n[libdef:abc]\r\nd=false\r\n",
         "[lib:abc]\r\nx=true\r\n[libdef:abc]\r\nd=true\r\ne=false\r\n"},
        {"a lost series goes into every lib section", "[lib:abc]\r\ns=false\r\n", "[lib:abc]\r\n[lib:more]\r\nt=true\r\n",
         "[lib:abc]\r\ns=false\r\n[lib:more]\r\nt=true\r\ns=false\r\n"},
        {"entries with # are left alone, remembered ones are written back", "[lib:abc]\r\n#y=0\r\n",
         "[lib:abc]\r\n#x=1\r\n[lib:more]\r\n", "[lib:abc]\r\n#x=1\r\n#y=0\r\n[lib:more]\r\n#y=0\r\n"},
        {"a remembered entry with # never matches its namesake", "[lib:abc]\r\n#y=0\r\n", "[lib:abc]\r\n#y=1\r\n",
         "[lib:abc]\r\n#y=0\r\n"},
        {"a remembered value with # stays remembered for every lib section", "[lib:abc]\r\na=1#\r\n",
         "[lib:abc]\r\na=true\r\n[lib:more]\r\n", "[lib:abc]\r\na=1#\r\n[lib:more]\r\na=1#\r\n"},
        {"names match ignoring case", "[lib:abc]\r\nChairs=false\r\n", "[lib:abc]\r\nchairs=true\r\n",
         "[lib:abc]\r\nchairs=false\r\n"},
        {"section kinds are found case-sensitively", "[LIB:abc]\r\na=false\r\n", "[LIB:abc]\r\na=true\r\n",
         "[LIB:abc]\r\na=true\r\n"},
        {"nothing remembered: the new file stays", "[config]\r\npath=/d/\r\n", "[lib:abc]\r\na=true\r\n",
         "[lib:abc]\r\na=true\r\n"},
    };
    // All cases reuse abc's profile; with the backups emptied after each restore, nothing
    // remembered by one case reaches the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The case's own string is streamed through SCOPED_TRACE above, so a mismatch names which
        // rule broke.
        reinstall("abc", c.before, c.after);
        EXPECT_EQ(readFile(profile()), c.expected);
        EXPECT_THAT(libraryState().SeriesBackup, IsEmpty());
        EXPECT_THAT(libraryState().SeriesBackupDef, IsEmpty());
    }
}

TEST_F(SeriesFlags, BackupAndRestoreLogEveryStep) {
    // Two lib entries and an empty libdef section are backed up; the new file changes a, adds c,
    // and has a # entry in libdef.
    reinstall("abc", "[lib:abc]\r\na=true\r\nb=false\r\n[libdef:abc]\r\n", "[lib:abc]\r\na=false\r\nc=true\r\n[libdef:abc]\r\n#d=1\r\n");
    const std::string file = profile();
    // Exact order: backup lists sections then each section's series, and restore walks lib entries
    // before libdef ones; a is written back, b is written as missing, and the # entry is only
    // logged as ignored.
    EXPECT_THAT(logLines(),
                ElementsAre("Enter function BackupRegisteredSeries(abc)", " " + file + " file found",
                            " list sections (2) from " + file + " file", " section 1 : lib:abc", " section lib:abc found",
                            " -> use it", " section 2 : libdef:abc", " section libdef:abc found", " -> use it",
                            " in section lib:abc there are 2 series", " * a=true", " * b=false", " -> backup",
                            " in section libdef:abc there are no series", " -> nothing to backup",
                            "Exit function BackupRegisteredSeries(abc)",
                            "Enter function RestoreRegisteredSeries(abc)", " " + file + " file found",
                            " list sections (2) from " + file + " file", " section 1 : lib:abc", " section lib:abc found",
                            " section 2 : libdef:abc", " section libdef:abc found", " restore series for lib:",
                            " 1:1) lib:abc / a=false", " original is a=true", " Write original value lib:abc / a=true",
                            " -> OK", " 1:2) lib:abc / c=true", " serie b=false does not exist. it will be written in lib:abc",
                            " -> OK", " restore series for libdef", " 1:1) #d=1", " -> ignored",
                            "Exit function RestoreRegisteredSeries(abc)"));
}

// Nothing was backed up, so every entry of the new file lacks a backup.
TEST_F(SeriesFlags, AnEntryWithoutBackupIsNamedOnlyInLibSections) {
    reinstall("abc", "[config]\r\n", "[lib:abc]\r\na=true\r\n[libdef:abc]\r\nb=true\r\n");
    const std::vector<std::string> lines = logLines();
    // The "not found" line appears once for a, found in a lib section, and never for b, found only
    // in libdef.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), " backup for a not found"), 1);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), " backup for b not found"), 0);
}

TEST_F(SeriesFlags, RememberedSeriesNeverReachAnotherManufacturer) {
    // abc's new archive brought no profile file, so its restore keeps what it remembered.
    writeFile(profile("abc"), "[lib:abc]\r\na=true\r\n[libdef:abc]\r\nd=true\r\n");
    // Backup keeps abc's a=true and d=true in the shared library state.
    BackupRegisteredSeries("abc");
    fs::remove(profile("abc"));
    // Restoring with no file on disk creates none.
    RestoreRegisteredSeries("abc");
    EXPECT_FALSE(fs::exists(profile("abc")));

    reinstall("def", "[lib:def]\r\nz=false\r\n", "[lib:def]\r\nz=true\r\n[libdef:def]\r\n");
    // def's file regains z=false and receives neither of abc's remembered series.
    EXPECT_EQ(readFile(profile("def")), "[lib:def]\r\nz=false\r\n[libdef:def]\r\n");
}

TEST_F(SeriesFlags, WithoutProfileFileNothingIsWritten) {
    // Backup and restore both run with no profile file at all.
    BackupRegisteredSeries("abc");
    RestoreRegisteredSeries("abc");
    EXPECT_THAT(logLines(), ElementsAre("Enter function BackupRegisteredSeries(abc)", " " + profile() + " file not found",
                                        "Exit function BackupRegisteredSeries(abc)",
                                        "Enter function RestoreRegisteredSeries(abc)", " " + profile() + " file not found",
                                        "Exit function RestoreRegisteredSeries(abc)"));
    // Not even the profiles folder is created.
    EXPECT_FALSE(fs::exists(data + "profiles"));
}

TEST_F(SeriesFlags, RestoreIntoAReadOnlyFileLogsEachFailedWrite) {
    writeFile(profile(), "[lib:abc]\r\na=true\r\n");
    BackupRegisteredSeries("abc");
    writeFile(profile(), "[lib:abc]\r\na=false\r\n");
    // The restore has remembered a=true but cannot write it.
    platform::setReadOnly(profile(), true);
    RestoreRegisteredSeries("abc");
    // The bytes on disk stay as the new file left them.
    EXPECT_EQ(readFile(profile()), "[lib:abc]\r\na=false\r\n");
    const std::vector<std::string> lines = logLines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), " -> ERROR!!!"), 2); // the match, then as missing
}

TEST_F(SeriesFlags, LockSetsTheSeriesFalseWhereItHasAValue) {
    // chairs_DE_3 appears in lib:abc, in libdef:abc spelled in capitals with 1, in a config
    // section, and with an empty value in lib:empty; lib:other lacks it.
    const std::string before = "[lib:abc]\r\nchairs_DE_3=true\r\n[libdef:abc]\r\nCHAIRS_DE_3=1\r\n[lib:other]\r\n"
                               "desks=true\r\n[config]\r\nchairs_DE_3=true\r\n[lib:empty]\r\nchairs_DE_3=\r\n";
    writeFile(profile(), before);
    // LockSeries returns 0 here, and also in every case of the next test.
    EXPECT_EQ(LockSeries("abc", {"chairs_DE_3"}), 0);
    // Only the lib and libdef entries with a non-empty value become false, matched ignoring case;
    // the config entry and the empty value stay as they were.
    EXPECT_EQ(readFile(profile()), "[lib:abc]\r\nchairs_DE_3=false\r\n[libdef:abc]\r\nCHAIRS_DE_3=false\r\n[lib:other]\r\n"
                                   "desks=true\r\n[config]\r\nchairs_DE_3=true\r\n[lib:empty]\r\nchairs_DE_3=\r\n");
    // The log uses the requested spelling even where the file held CHAIRS_DE_3.
    EXPECT_THAT(logLines(), ElementsAre("Enter function LockSeries(abc, chairs_DE_3)",
                                        "     -> [lib:abc] <chairs_DE_3> set to false",
                                        "     -> [libdef:abc] <chairs_DE_3> set to false",
                                        "Exit function LockSeries(abc, chairs_DE_3)"));
}

TEST_F(SeriesFlags, LockWithoutOrWithAReadOnlyFileLogsAndGivesZero) {
    // No profile file: the names are joined by a comma with no space in the log.
    EXPECT_EQ(LockSeries("abc", {"a", "b"}), 0);
    EXPECT_THAT(logLines(), ElementsAre("Enter function LockSeries(abc, a,b)",
                                        "     -> configuration file <" + profile() + "> does not exist",
                                        "Exit function LockSeries(abc, a,b)"));
    clearLog();
    writeFile(profile(), "[lib:abc]\r\na=true\r\n");
    platform::setReadOnly(profile(), true);
    EXPECT_EQ(LockSeries("abc", {"a"}), 0);
    // Read-only: the value stays true and only one error line is logged.
    EXPECT_EQ(readFile(profile()), "[lib:abc]\r\na=true\r\n");
    EXPECT_THAT(logLines(), ElementsAre("Enter function LockSeries(abc, a)", "ERROR: Unable to write to " + profile(),
                                        "Exit function LockSeries(abc, a)"));
}

// The mode picks the section kind: autoload uses libdef, sort and append use lib; every header of
// that kind is renamed to the manufacturer and the series is added to the first one.
TEST_F(SeriesFlags, AddedSeriesGoesIntoTheRenamedSectionOfItsKind) {
    struct Case {
        const char* what;
        const char* mode;
        std::string before, after;
    };
    const Case cases[] = {
        {"autoload: libdef", "autoload", "[libdef:]\r\n", "[libdef:abc]\r\nchairs_DE_3=true\r\n"},
        {"sort: lib", "sort", "[lib:old]\r\na=true\r\n", "[lib:abc]\r\na=true\r\nchairs_DE_3=true\r\n"},
        {"append: lib", "append", "[lib:]\r\n", "[lib:abc]\r\nchairs_DE_3=true\r\n"},
        {"no header: a new section", "sort", "[config]\r\npath=/d/\r\n",
         "[config]\r\npath=/d/\r\n[lib:abc]\r\nchairs_DE_3=true\r\n"},
        {"every header of the kind is renamed", "sort", "[lib:a]\r\nx=1\r\n[lib:b]\r\ny=1\r\n",
         "[lib:abc]\r\nx=1\r\nchairs_DE_3=true\r\n[lib:abc]\r\ny=1\r\n"},
        {"an entry holding lib: is kept", "sort", "[lib:]\r\nnote=lib:x\r\n",
         "[lib:abc]\r\nnote=lib:x\r\nchairs_DE_3=true\r\n"},
        {"headers of the other kind stay", "autoload", "[lib:x]\r\n[libdef:y]\r\n",
         "[lib:x]\r\n[libdef:abc]\r\nchairs_DE_3=true\r\n"},
        {"the prefix counts case", "sort", "[LIB:x]\r\n", "[LIB:x]\r\n[lib:abc]\r\nchairs_DE_3=true\r\n"},
        {"renamed file is written with CR LF", "sort", "[lib:]\na=1\nb=2", "[lib:abc]\r\na=1\r\nb=2\r\nchairs_DE_3=true\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writeFile(profile(), c.before);
        // Each case rewrites the file first, so renamed headers do not carry over between cases.
        RegisterAddedSeries("abc", "chairs_DE_3", c.mode);
        EXPECT_EQ(readFile(profile()), c.after);
    }
}

TEST_F(SeriesFlags, AddedSeriesLogsItsSteps) {
    writeFile(profile(), "[lib:]\r\n");
    RegisterAddedSeries("abc", "chairs_DE_3", "sort");
    // These lines are logged before the profile file is checked, so all three calls below share
    // them.
    const std::vector<std::string> head = {"   ZOPRACommand = addPckg", "   szKey = chairs_DE_3",
                                           "  -> Path = " + data + "abc/", "   sPkgPath = " + data + "profiles/",
                                           "   szFile = " + profile(), "   >>>>> add package <<<<<",
                                           " - Configuratin file: " + profile(), " - Package: chairs_DE_3"};
    std::vector<std::string> expected = head;
    expected.push_back(" -> Registered");
    EXPECT_EQ(logLines(), expected);

    clearLog();
    platform::setReadOnly(profile(), true);
    // Read-only: logs "Not registered", and the file keeps what the first call wrote.
    RegisterAddedSeries("abc", "chairs_DE_3", "sort");
    expected = head;
    expected.push_back("  -> Not registered");
    EXPECT_EQ(logLines(), expected);
    EXPECT_EQ(readFile(profile()), "[lib:abc]\r\nchairs_DE_3=true\r\n");

    clearLog();
    fs::remove(profile());
    // With the file removed, the call does not create a new one.
    RegisterAddedSeries("abc", "chairs_DE_3", "sort");
    expected = head;
    expected.push_back(" - Configuratin file: " + profile() + " does not exist");
    EXPECT_EQ(logLines(), expected);
    EXPECT_FALSE(fs::exists(profile()));
}

} // namespace
} // namespace orv::installer::testing
