// Registration and deregistration of a manufacturer over fixture machines: applications
// detected from the machine hive, their configuration files, a data folder, HCSYS.INI,
// and recording host callbacks.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <list>
#include <map>

#include "detection_fixture.h"
#include "installer/engine/detection/installed_applications.h"
#include "installer/engine/base/library_state.h"
#include "installer/engine/registration/registration.h"
#include "platform/core/files.h"

namespace orv::installer::testing {
namespace {

namespace fs = std::filesystem;
using orv::testing::AppInstall;
using orv::testing::crlfLines;
using orv::testing::DataFolder;
using orv::testing::makerKey;
using orv::testing::machineText;
using orv::testing::readFile;
using orv::testing::writeFile;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

// DIR_DATA_<ID> values are written under both keys, and the tests read them back through
// machineText.
const std::string kHiCadKey = "SOFTWARE\\hi-cad / HAAS";
const std::string kInstallKey = "SOFTWARE\\Orvelin\\Install";

// What the host's callbacks saw; the host list it hands out.
struct RecordingHost {
    std::vector<std::string> files;
    std::vector<std::string> calls;
    // Pointers into the strings of files, ended by nullptr, so files must stay unchanged while the
    // engine holds the list.
    std::vector<char*> list;
    // What getList and setList return, letting a test make the host refuse.
    bool answer = true;
};
// Set in SetUp and cleared in TearDown, because the plain-function callbacks can reach the
// recorder only through a global.
RecordingHost* host = nullptr;

orvdl_bool ORVDL_CALL getList(const char* manufacturer, TManuPkgFileList* list, int32_t flag) {
    // Records the manufacturer, the flag and whether *list was already set on entry.
    // Deregistration expects "get abc 1 nil".
    host->calls.push_back("get " + std::string(manufacturer) + " " + std::to_string(flag) + (*list ? " set" : " nil"));
    // Rebuilt on every call, so a second call never appends to the array handed out before.
    host->list.clear();
    for (std::string& file : host->files) host->list.push_back(file.data());
    // The null entry ends the list for the engine: four files log "End of list (4)".
    host->list.push_back(nullptr);
    *list = host->list.data();
    return host->answer;
}
orvdl_bool ORVDL_CALL setList(const char* manufacturer, TManuPkgFileList list) {
    // Records only whether a list was passed, since deregistration hands back a null list.
    host->calls.push_back("set " + std::string(manufacturer) + (list ? " list" : " nil"));
    return host->answer;
}
void ORVDL_CALL deleteList(TManuPkgFileList list) {
    // Comparing with the array getList handed out shows whether the engine frees the very list it
    // received.
    host->calls.push_back(list == host->list.data() ? "delete the list" : "delete another list");
}

// code selects where install puts the application. An empty cfg writes no default.cfg at all, and
// readOnly protects that file.
struct AppSpec {
    std::string code;
    std::vector<std::string> cfg; // default.cfg lines; empty: none
    bool readOnly = false;
};

class Registration : public DetectionTest {
protected:
    // The default data folder and the recording callbacks are set for every test. A test that
    // wants no callbacks clears them itself.
    void SetUp() override {
        DetectionTest::SetUp();
        libraryState().DefaultDataFolder = data.folder();
        host = &recorder;
        libraryState().Callbacks = {getList, setList, deleteList};
    }
    void TearDown() override {
        // Cleared because recorder is destroyed along with the fixture.
        host = nullptr;
        DetectionTest::TearDown();
    }

    // Installs the application where the detection finds it.
    AppInstall& install(const AppSpec& spec) {
        // Per code: the maker key in the hive and the program file placed in the install folder.
        // SHS and LS share bin/shaper.exe. An unknown code makes at() throw.
        static const std::map<std::string, std::pair<std::string, std::string>> where = {
            {"LD", {"Lumo.tablo", "bin/tablo.exe"}}, {"LC", {"Lumo.cart", "bin/cart.exe"}},
            {"OSS", {"OSS", "bin/oss.exe"}},         {"SHS", {"SHS", "bin/shaper.exe"}},
            {"LS", {"Lumo.shape", "bin/shaper.exe"}}};
        const auto& [key, file] = where.at(spec.code);
        // std::list keeps earlier AppInstall references valid as more are added, so the returned
        // reference stays usable.
        AppInstall& app = apps.emplace_back(machine(spec.code));
        app.file(file);
        if (!spec.cfg.empty()) app.defaultCfg(spec.cfg);
        if (spec.readOnly) platform::setReadOnly(app.defaultCfgPath(), true);
        // This hive Path value is what leads detection to the folder.
        hive.text(makerKey(key), "Path", app.folder());
        return app;
    }
    // The install folder is named after the code, since install created it with
    // machine(spec.code).
    std::string cfgOf(const std::string& code) const { return readFile(machine(code + "/etc/startup/default.cfg")); }
    std::string profile() const { return data / "profiles/abc.cfg"; }
    // Ends in a slash, in the form GetHerstPath returns.
    std::string herst() const { return data.folder() + "abc/"; }
    // No trailing slash; expectations add "/" where the file stores one.
    std::string profiles() const { return data.folder() + "profiles"; }
    // Keeps log order, so ElementsAre also checks the sequence.
    std::vector<std::string> linesStartingWith(std::string_view prefix) const {
        std::vector<std::string> lines;
        for (const std::string& line : logLines())
            if (line.starts_with(prefix)) lines.push_back(line);
        return lines;
    }

    // The same path is recreated by tests that wipe the machine, so data's helpers stay valid
    // after that.
    DataFolder data{home / "machine/data"};
    std::list<AppInstall> apps;
    RecordingHost recorder;
};

// One application per layout: LD keeps its id "def" and gains ";ABC", LC's empty list becomes
// "ABC", and OSS records the id in a separate registration file. Both path entries get the
// profiles folder, and the profile's old path is replaced by the data folder.
TEST_F(Registration, InitRegistersInEveryReportedApplicationInItsLayout) {
    install({"LD", {"app.qz.data.profile=def", "app.qz.data.profile.path="}});
    install({"LC", {"app.qz.data.profile=", "app.qz.data.profile.path="}});
    const std::string registration = data.folder() + "profiles/default.profiles";
    install({"OSS", {"app.qz.data.profile=", "app.qz.data.profile.registration=" + registration}});
    prepareMachine();
    data.profile("abc", "/old/");
    // A flag left from an earlier report counts only when the application is there now.
    AppInstall gone(machine("gone"));
    gone.web10("", "");
    // Added by hand next to the hive's applications. The absence of its "+ Register" line from the
    // expected log is the check.
    libraryState().AppModules.push_back({});
    libraryState().AppModules.back().Code = "LDK6SE";
    libraryState().AppModules.back().Reported = true;
    libraryState().AppModules.back().InstallPath = gone.folder();

    // 0 only if every application registered.
    EXPECT_EQ(RegisterDataPackages({"abc"}), 0);

    EXPECT_EQ(machineText(kHiCadKey, "DIR_DATA_ABC"), herst());
    EXPECT_EQ(machineText(kInstallKey, "DIR_DATA_ABC"), herst());
    EXPECT_EQ(cfgOf("LD"), crlfLines({"app.qz.data.profile=def;ABC", "app.qz.data.profile.path=" + profiles() + "/"}));
    EXPECT_EQ(cfgOf("LC"), crlfLines({"app.qz.data.profile=ABC", "app.qz.data.profile.path=" + profiles() + "/"}));
    EXPECT_EQ(readFile(registration), crlfLines({"app.qz.data.profile=ABC"}));
    EXPECT_EQ(readFile(profile()), crlfLines({"[config]", "path=" + data.folder()}));
    // Holds the layout of the last application registered, OSS's 1.1.
    EXPECT_EQ(libraryState().WebEnabledVersion, "1.1");
    // Both registry writes come before any application, and the applications follow detection
    // order LD, LC, OSS.
    EXPECT_THAT(linesStartingWith("+ "),
                ElementsAre("+ Write Registry key DIR_DATA_ABC=" + herst(), "+ Write Registry key DIR_DATA_ABC=" + herst(),
                            "+ Register OFML data in tablo", "+ Register OFML data in cart",
                            "+ Register OFML data in Order Shaper Suite (OSS)"));
    const std::vector<std::string> lines = logLines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), " -> Registered"), 3);
    EXPECT_THAT(lines, Contains(" -> No ... create it."));
    EXPECT_EQ(lines.front(), "Enter function RegisterDataPackages(abc)");
    EXPECT_EQ(lines.back(), "Exit function RegisterDataPackages(abc)");
}

// Calls RegisterOfmlData directly on one install of each layout and compares the complete log. The
// 1.0 install already lists ABC and the profiles folder, so nothing needs updating. The 1.1 one
// appends ABC to a registration file that holds xyz.
TEST_F(Registration, EachLayoutLogsItsSteps) {
    const std::string registration = data.folder() + "profiles/default.profiles";
    AppInstall old(machine("old")), web(machine("web"));
    old.web10("ABC", data.folder() + "profiles/");
    web.web11(registration);
    // Writes both the profile file and a registration file listing xyz.
    data.profile("abc", "/old/").registration("xyz");
    const std::string cfg10 = old.defaultCfgPath(), cfg11 = web.defaultCfgPath(), root = data.folder();
    const std::vector<std::string> head = {"  Manufacturer shortcut abc", "  Package path " + herst(),
                                           "  DSR file : " + profile()};
    // The full expected log: enter line, program path, the shared head, the registration-key
    // question, the layout's own lines, then "Registered" and the exit line.
    const auto expectLog = [&](const AppInstall& app, const std::string& cfg, const std::vector<std::string>& body) {
        std::vector<std::string> expected = {"Enter function RegisterOfmlData(" + app.folder() + ", abc, " + herst() + ")",
                                             "  Program path " + app.folder()};
        expected.insert(expected.end(), head.begin(), head.end());
        expected.push_back(" Exists key app.qz.data.profile.registration in " + cfg + " file?");
        expected.insert(expected.end(), body.begin(), body.end());
        expected.push_back(" -> Registered");
        expected.push_back("Exit function RegisterOfmlData(" + app.folder() + ", abc, " + herst() + ")");
        EXPECT_EQ(logLines(), expected);
    };

    EXPECT_EQ(RegisterOfmlData(old.folder(), "abc", herst()), 0);
    expectLog(old, cfg10,
              {" szLine= <app.qz.data.profile.registration=>",
               "  app.qz.data.profile.registration key was not found in <" + cfg10 + ">", " -> No (WEB-ENABLED 1.0)",
               "   -> No need to update"});
    // Set from the layout of the last call, so the next call moves it to 1.1.
    EXPECT_EQ(libraryState().WebEnabledVersion, "1.0");

    clearLog();
    EXPECT_EQ(RegisterOfmlData(web.folder(), "abc", herst()), 0);
    expectLog(web, cfg11,
              {" szLine= <app.qz.data.profile.registration=" + registration + ">",
               "  app.qz.data.profile.registration key was found in <" + cfg11 + ">",
               "  app.qz.data.profile.registration key value = " + registration, " -> Yes (WEB-ENABLED 1.1)",
               " -> Exists " + registration + " file?", " -> Yes", " -> add abc to " + registration + " file",
               "   -> app.qz.data.profile=xyz updated"});
    EXPECT_EQ(libraryState().WebEnabledVersion, "1.1");
    EXPECT_EQ(readFile(registration), crlfLines({"app.qz.data.profile=xyz;ABC"}));
}

// Every application is still tried after a failure, but the result is the first failing
// application's code in registration order. That order is detection order, not the order of the
// case's list: in the third case LC registers before OSS.
TEST_F(Registration, ResultIsTheFirstFailureInRegistrationOrder) {
    const std::vector<std::string> fine = {"app.qz.data.profile=", "app.qz.data.profile.path="};
    // Lists the profiles folder already, so only the id can't be added.
    const std::vector<std::string> idMissing = {"app.qz.data.profile=",
                                                "app.qz.data.profile.path=" + data.folder() + "profiles/"};
    struct Case {
        const char* what;
        std::vector<AppSpec> apps;
        bool profileFile;
        int result;
        std::vector<std::string> failures;
    };
    // In the first case, no profile file fails each application with -20 before its default.cfg is
    // touched. In the third, both of LC's edits fail and its code is -22, which beats OSS's later
    // -21.
    const Case cases[] = {
        {"no profile file: -20 everywhere", {{"LD", fine}, {"LC", fine}}, false, -20,
         {"*** ERROR! (-20) - Manufacturer file abc does not exist", "*** ERROR! - Failed to register OFML data in tablo",
          "*** ERROR! (-20) - Manufacturer file abc does not exist", "*** ERROR! - Failed to register OFML data in cart"}},
        {"Order Shaper Suite alone fails", {{"LC", fine}, {"OSS", idMissing, true}}, true, -21,
         {"*** ERROR! (-21) - Failed to register manufacturer to startup/default.cfg", "*** ERROR! (-21) - AddToken",
          "*** ERROR! (-21) - Manufacturer abc was not added in " + machine("OSS/etc/startup/default.cfg") + " file",
          "*** ERROR! - Failed to register OFML data in OSS"}},
        {"Lumo.cart fails as well and comes first", {{"OSS", idMissing, true}, {"LC", fine, true}}, true, -22,
         {"*** ERROR! (-21) - Failed to register manufacturer to startup/default.cfg", "*** ERROR! (-21) - AddToken",
          "*** ERROR! (-21) - Manufacturer abc was not added in " + machine("LC/etc/startup/default.cfg") + " file",
          "*** ERROR! (-22) - Failed to add package path to startup/default.cfg", "*** ERROR! (-22) - AddProfilePath",
          "*** ERROR! (-22) - Path " + profiles() + " was not added in " + machine("LC/etc/startup/default.cfg") +
              " file",
          "*** ERROR! - Failed to register OFML data in cart",
          "*** ERROR! (-21) - Failed to register manufacturer to startup/default.cfg", "*** ERROR! (-21) - AddToken",
          "*** ERROR! (-21) - Manufacturer abc was not added in " + machine("OSS/etc/startup/default.cfg") + " file",
          "*** ERROR! - Failed to register OFML data in OSS"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from an empty machine: the files, the installs and the hive are all
        // reset.
        fs::remove_all(home / "machine");
        apps.clear();
        hive = {};
        DataFolder fresh(home / "machine/data");
        if (c.profileFile) fresh.profile("abc", "/old/");
        std::map<std::string, std::string> before;
        for (const AppSpec& app : c.apps) install(app);
        prepareMachine();
        // Snapshot taken after prepareMachine, so the comparison below sees only registration's
        // effect.
        for (const AppSpec& app : c.apps) before[app.code] = cfgOf(app.code);
        clearLog();

        EXPECT_EQ(RegisterDataPackages({"abc"}), c.result);

        std::vector<std::string> failures;
        for (const std::string& line : logLines())
            if (line.starts_with("*** ERROR!") && !line.starts_with("*** ERROR! Cannot")) failures.push_back(line);
        EXPECT_EQ(failures, c.failures);
        // Path is written into the profile file whatever default.cfg said; no profile file is ever made.
        if (c.profileFile) {
            EXPECT_EQ(readFile(profile()), crlfLines({"[config]", "path=" + data.folder()}));
        } else {
            EXPECT_FALSE(fs::exists(profile()));
        }
        // Read-only files, and every file when the profile file is missing, must keep their bytes.
        for (const AppSpec& app : c.apps)
            if (app.readOnly || !c.profileFile) {
                EXPECT_EQ(cfgOf(app.code), before[app.code]) << app.code;
            }
    }
}

// Both edits of the read-only default.cfg fail, giving -22 as in the third case above.
TEST_F(Registration, ReadOnlyDefaultCfgFailsBothEditsAndTheProfileStillGetsItsPath) {
    install({"LD", {"app.qz.data.profile=", "app.qz.data.profile.path="}, true});
    prepareMachine();
    data.profile("abc", "/old/");
    platform::setReadOnly(profile(), true); // the profile file's own attribute is cleared first
    EXPECT_EQ(RegisterDataPackages({"abc"}), -22);
    EXPECT_EQ(readFile(profile()), crlfLines({"[config]", "path=" + data.folder()}));
}

TEST_F(Registration, AProfileFileThatCantTakeThePathGivesMinus23) {
    // A data folder whose name holds a line break can't go into a profile line.
    DataFolder odd(home / "machine/da\nta");
    odd.profile("abc", "/old/");
    const std::string before = readFile(odd / "profiles/abc.cfg");
    // No program folder exists there, so the -23 comes from the profile step, and the profile file
    // keeps its old bytes.
    EXPECT_EQ(RegisterOfmlData(home / "machine/none/", "abc", odd.folder() + "abc/"), -23);
    EXPECT_EQ(readFile(odd / "profiles/abc.cfg"), before);
    EXPECT_THAT(logLines(), Contains("*** ERROR! (-23) - Path " + odd.folder() + " was not added in " +
                                     odd.folder() + "profiles/abc.cfg file"));
}

// With HiCAD present the result is still 0, even though the install key can't be written and
// hcsys.ini is read-only. hcsys.ini gains the manufacturer's entry and the BC/08 entry, and
// wood.jpg goes from abc/BASICS/2 to BC/08/MAP.
TEST_F(Registration, WithHiCadTheReportStandsAndHcsysIniAndSurfacesFollow) {
    orv::testing::HiCadFolder hicad(home / "hicad");
    LibraryState& state = libraryState();
    state.HiCAD.HiCADFolder = home / "hicad";
    state.HiCAD.HcsysIniPath = hicad.folder() + "hcsys.ini";
    state.HiCAD.HiCADPresent = true;
    AppInstall ls(machine("LS"));
    ls.web10("", "");
    state.AppModules = {{}};
    state.AppModules[0].Code = "LS";
    state.AppModules[0].Reported = true; // not on the machine: the host's last report decides
    state.AppModules[0].InstallPath = ls.folder();
    data.profile("abc", "/old/");
    writeFile(data / "abc/BASICS/2/wood.jpg", "wood");
    // The denied write makes the second registry write fail: it is logged as "Error writing" but
    // does not fail the registration.
    hive.access(kInstallKey, platform::KeyAccess::DenyWrite).save();
    platform::setReadOnly(hicad.folder() + "hcsys.ini", true);

    EXPECT_EQ(RegisterDataPackages({"abc"}), 0);

    EXPECT_EQ(readFile(hicad.folder() + "hcsys.ini"),
              crlfLines({"[PFADE]", "/HICAD/ABC/=" + herst(), "/HICAD/BC/08/=" + hicad.folder() + "BC/08/"}));
    EXPECT_EQ(readFile(hicad.folder() + "BC/08/MAP/wood.jpg"), "wood");
    EXPECT_THAT(readFile(ls.defaultCfgPath()), HasSubstr("app.qz.data.profile=ABC"));
    EXPECT_EQ(machineText(kInstallKey, "DIR_DATA_ABC"), "");
    EXPECT_THAT(linesStartingWith("+ "),
                ElementsAre("+ Write HCSYS.INI /HICAD/ABC/=" + herst(), "+ Write Registry key DIR_DATA_ABC=" + herst(),
                            "+ Error writing Registry key DIR_DATA_ABC=" + herst(), "+ Register OFML data in shaper",
                            "+ Copy OFML surfaces"));
}

// Deregistration edits LD's read-only default.cfg. SHS keeps ABC and gets no "Deregister
// manufacturer from" line. The registration file loses abc. Files named by the host go whatever
// their separators or letter case ("ABC/chairs/B.GEO" removes b.geo). abc/chairs stays, empty,
// registry and tvr are removed, and profiles stays.
TEST_F(Registration, ExitRemovesTheManufacturerAndItsRecordedFiles) {
    install({"LD", {"app.qz.data.profile=def;ABC", "app.qz.data.profile.path=x/"}, true});
    install({"SHS", {"app.qz.data.profile=ABC"}});
    install({"LC", {}}); // no default.cfg: skipped
    prepareMachine();
    std::vector<ReportedApplication> report;
    // Called for its effect on the later deregistration. The report itself is not checked.
    installedApplications(report);
    data.registration("abc;xyz");
    for (const char* file : {"abc/chairs/a.geo", "abc/chairs/b.geo", "registry/abc/abc_chairs_DE_1.cfg"})
        writeFile(data / file, "x");
    fs::create_directories(data / "tvr");
    // Mixed separators and case, one entry with no file, and a file under registry.
    recorder.files = {"abc\\chairs\\a.geo", "ABC/chairs/B.GEO", "abc/chairs/gone.geo", "registry\\abc\\abc_chairs_DE_1.cfg"};
    clearLog();

    DeregisterManufacturer("abc");

    EXPECT_EQ(cfgOf("LD"), crlfLines({"app.qz.data.profile=def", "app.qz.data.profile.path=x/"}));
    EXPECT_EQ(cfgOf("SHS"), crlfLines({"app.qz.data.profile=ABC"}));
    EXPECT_EQ(readFile(data.registrationPath()), crlfLines({"app.qz.data.profile=xyz"}));
    EXPECT_TRUE(fs::is_directory(data / "abc/chairs"));
    EXPECT_TRUE(fs::is_empty(data / "abc/chairs"));
    EXPECT_FALSE(fs::exists(data / "registry"));
    EXPECT_FALSE(fs::exists(data / "tvr"));
    EXPECT_TRUE(fs::exists(data / "profiles"));
    // getList gets flag 1 and a null list, the list it handed out is the one deleted, and setList
    // then receives a null list.
    EXPECT_THAT(recorder.calls, ElementsAre("get abc 1 nil", "delete the list", "set abc nil"));
    const std::string root = data.folder();
    EXPECT_THAT(logLines(),
                ElementsAre("Enter function DeregisterManufacturer(abc)", "  Get OFML data path ",
                            "  -> Path = " + herst(), "  DSR registration file : " + root + "profiles/abc.cfg",
                            "case 1: WEB-ENABLED 1.0", "  + Deregister manufacturer from Lumo.tablo",
                            "*  <ABC> was found in <app.qz.data.profile=def;ABC>",
                            "   -> app.qz.data.profile=def;ABC updated", "  + Deregister manufacturer from Lumo.cart",
                            "  -> file <" + machine("LC/etc/startup/default.cfg") + "> does not exist",
                            "Case 2: WEB-ENABLED 1.1", "  + Deregister manufacturer abc",
                            "*  <ABC> was found in <app.qz.data.profile=abc;xyz>",
                            "   -> app.qz.data.profile=abc;xyz updated", "  -> Path = " + herst(),
                            "* Calling callback function getManuPkgFileList", "* Files to delete for manufacturer abc",
                            "* # abc\\chairs\\a.geo", "* -> file <" + root + "abc/chairs/a.geo> deleted",
                            "* # ABC/chairs/B.GEO", "* -> file <" + root + "ABC/chairs/B.GEO> deleted",
                            "* # abc/chairs/gone.geo", "* -> file <" + root + "abc/chairs/gone.geo> does not exist",
                            "* # registry\\abc\\abc_chairs_DE_1.cfg",
                            "* -> file <" + root + "registry/abc/abc_chairs_DE_1.cfg> deleted", "* End of list (4)",
                            "* Calling callback function setManuPkgFileList",
                            "* -> Function returns true -> all files for manufacturer abc were deleted from database",
                            "Exit function DeregisterManufacturer(abc)"));
}

// Applications are visited in report order, ten of them, ending with Norvik Interio.
TEST_F(Registration, DeregistrationVisitsEveryReportedApplicationInItsOrder) {
    installEveryApplication();
    prepareMachine();
    std::vector<ReportedApplication> report;
    installedApplications(report); // all but the migration module, which finds no slot
    clearLog();
    DeregisterManufacturer("abc");
    EXPECT_THAT(linesStartingWith("  + Deregister manufacturer from "),
                ElementsAre("  + Deregister manufacturer from Lumo.tablo",
                            "  + Deregister manufacturer from Lumo.tablo 6 SE",
                            "  + Deregister manufacturer from Lumo.tablo 6 EXP",
                            "  + Deregister manufacturer from Lumo.shape", "  + Deregister manufacturer from Lumo.cart",
                            "  + Deregister manufacturer from Lumo.xdraw", "  + Deregister manufacturer from OSS",
                            "  + Deregister manufacturer from IDK", "  + Deregister manufacturer from ADRW",
                            "  + Deregister manufacturer from Norvik Interio"));
}

// Entries that lead outside the data folder by "..", by an absolute path or through a linked
// folder delete nothing there. A link inside the folder is itself removed, and another
// manufacturer's registry file stays.
TEST_F(Registration, HostEntriesNeverDeleteOutsideTheDataFolder) {
    const std::string outside = home / "machine/outside.geo";
    writeFile(outside, "keep");
    fs::create_directories(data / "abc");
    fs::create_symlink(home / "machine", data / "abc/up");
    fs::create_symlink(outside, data / "abc/link.geo");
    writeFile(data / "registry/def/x.cfg", "another manufacturer's");
    recorder.files = {"../outside.geo", outside, "abc/up/outside.geo", "abc/../../outside.geo", "abc/link.geo"};
    // getList returns false, yet its entries are still processed, and setList is then never
    // called.
    recorder.answer = false;

    DeleteManufacturerFiles("abc");

    EXPECT_EQ(readFile(outside), "keep");
    EXPECT_FALSE(fs::exists(fs::symlink_status(data / "abc/link.geo"))); // the link itself goes
    EXPECT_TRUE(fs::exists(data / "registry/def/x.cfg"));
    const std::string root = data.folder();
    EXPECT_THAT(linesStartingWith("* -> "),
                ElementsAre("* -> error deleting file <" + root + "../outside.geo>",
                            "* -> error deleting file <" + root + outside + ">",
                            "* -> error deleting file <" + root + "abc/up/outside.geo>",
                            "* -> error deleting file <" + root + "abc/../../outside.geo>",
                            "* -> file <" + root + "abc/link.geo> deleted"));
    EXPECT_THAT(logLines(), Contains("*** ERROR! getManuPkgFileList returned false"));
    EXPECT_THAT(recorder.calls, ElementsAre("get abc 1 nil", "delete the list"));
}

// With no callbacks set, both are logged as returning false, zero entries are processed, and the
// recorder sees no call.
TEST_F(Registration, UnresolvedCallbacksAreLoggedAndNeverCalled) {
    libraryState().Callbacks = {};
    DeregisterManufacturer("abc");
    const std::vector<std::string> lines = logLines();
    EXPECT_THAT(lines, Contains("*** ERROR! getManuPkgFileList returned false"));
    EXPECT_THAT(lines, Contains("*** ERROR! setManuPkgFileList returned false"));
    EXPECT_THAT(lines, Contains("* End of list (0)"));
    EXPECT_THAT(lines, Not(Contains(HasSubstr("Function returns true"))));
    EXPECT_THAT(recorder.calls, IsEmpty());
}

// True for an existing empty folder, for its name in other letter case, and for a link to it.
// False for a folder holding a subfolder or only a hidden file, for a plain file, for a missing
// path and for "".
TEST_F(Registration, FolderIsEmptyOnlyWhenItExistsAndHoldsNothing) {
    const std::string root = home / "empty/";
    fs::create_directories(root + "none");
    fs::create_directories(root + "folder/sub");
    writeFile(root + "hidden/.x", "");
    writeFile(root + "file", "");
    fs::create_symlink(root + "none", root + "link");
    EXPECT_TRUE(IsFolderEmpty(root + "none"));
    EXPECT_TRUE(IsFolderEmpty(root + "NONE"));
    EXPECT_TRUE(IsFolderEmpty(root + "link"));
    EXPECT_FALSE(IsFolderEmpty(root + "folder"));
    EXPECT_FALSE(IsFolderEmpty(root + "hidden"));
    EXPECT_FALSE(IsFolderEmpty(root + "file"));
    EXPECT_FALSE(IsFolderEmpty(root + "missing"));
    EXPECT_FALSE(IsFolderEmpty(""));
}

} // namespace
} // namespace orv::installer::testing
