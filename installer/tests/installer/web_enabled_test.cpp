// The web-enabled generation of the data folder and the conversion from 1.0 to 1.1,
// over fixture machines.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "detection_fixture.h"
#include "installer/engine/config_files/config_editors.h"
#include "installer/engine/base/library_state.h"
#include "installer/engine/registration/web_enabled.h"
#include "platform/core/files.h"

namespace orv::installer::testing {
namespace {

using orv::testing::AppInstall;
using orv::testing::DataFolder;
using orv::testing::makerKey;
using orv::testing::readFile;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsSupersetOf;

// Builds fixture machines for web-enabled detection: an application folder with a 1.0 default.cfg,
// its Path registered in the hive, and profile files pointing at data folders.
class WebEnabledTest : public DetectionTest {
protected:
    // LD with a 1.0 default.cfg naming the data folders of the manufacturers given.
    AppInstall installTablo(const std::string& manufacturers) {
        // The application folder gets bin/tablo.exe and a 1.0 default.cfg listing the given
        // manufacturers, separated by semicolons, and the shared profiles folder.
        AppInstall ld(machine("ld"));
        ld.file("bin/tablo.exe").web10(manufacturers, machine("profiles"));
        // Registering the folder's Path under the maker key is what lets detection find this
        // installation.
        hive.text(makerKey("Lumo.tablo"), "Path", ld.folder());
        return ld;
    }
    // Writes the manufacturer's profile file naming the data folder, which is how detection
    // reaches that folder.
    void profile(const std::string& manufacturer, const DataFolder& data) {
        orv::testing::writeManufacturerProfile(machine("profiles/" + manufacturer + ".cfg"), data.folder());
    }
};

// The marker files a data folder gets: the registration file, the tvr one, both, or neither.
enum class Layout { Registration, RegistrationAndTvr, ProfilesAndTvr, ProfilesOnly };

struct GenerationCase {
    const char* name;
    Layout layout;
    std::int32_t result;
    // Also decides the expected WebEnabledVersion: when nullptr, the library state must keep its
    // earlier value.
    const char* version; // nullptr: not handed out
    // The log line just before the exit line, which carries the answer.
    const char* lastLine;
};

// Traced: a registration file gives 1.1 whether or not tvr exists; tvr without registration gives
// 1.0; neither gives -3 and hands out no version.
TEST_F(WebEnabledTest, GenerationOfTheSingleDataFolder) {
    const GenerationCase cases[] = {
        {"1.1 without tvr", Layout::Registration, 0, "1.1", " -> Yes (WEB-ENABLED 1.1)"},
        {"1.1 with tvr", Layout::RegistrationAndTvr, 0, "1.1", " -> Yes (WEB-ENABLED 1.1)"},
        {"1.0", Layout::ProfilesAndTvr, 0, "1.0", " -> No (WEB-ENABLED 1.0)"},
        {"neither", Layout::ProfilesOnly, -3, nullptr, " *** ERROR! (-3) - non Web-Enabled system"},
    };
    int n = 0;
    for (const GenerationCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new numbered folder for each case, so marker files from an earlier case cannot change
        // the answer.
        DataFolder data(machine("data" + std::to_string(++n)));
        data.series("abc_1").profilesFolder();
        if (c.layout == Layout::Registration || c.layout == Layout::RegistrationAndTvr) data.registration("abc");
        if (c.layout == Layout::RegistrationAndTvr || c.layout == Layout::ProfilesAndTvr) data.tvr();
        installTablo("abc");
        profile("abc", data);
        // Called after every file and hive entry is in place so that detection sees this case's
        // layout.
        prepareMachine();
        // A sentinel: the expectation below shows the state is overwritten only when a version is
        // handed out.
        libraryState().WebEnabledVersion = "before";
        clearLog();
        const WebEnabledAnswer answer = determineWebEnabledVersion();
        EXPECT_EQ(answer.result, c.result);
        // Even on -3 the single data folder is reported.
        EXPECT_EQ(answer.dataFolder, data.folder());
        EXPECT_EQ(answer.version.value_or("none"), c.version ? c.version : "none");
        EXPECT_EQ(libraryState().WebEnabledVersion, c.version ? c.version : "before");
        EXPECT_THAT(logLines(), ElementsAre("Enter function getWebEnabledVersion()",
                                            " OFML data folder is <" + data.folder() + ">",
                                            " Exists " + data.folder() + "profiles/default.profiles file?", c.lastLine,
                                            "Exit function getWebEnabledVersion()"));
    }
}

TEST_F(WebEnabledTest, NoneOrSeveralDataFolders) {
    // Two manufacturers are listed but neither has a profile file yet, so no data folder is found.
    installTablo("abc;def");
    prepareMachine();
    WebEnabledAnswer answer = determineWebEnabledVersion();
    EXPECT_EQ(answer.result, -1);
    EXPECT_FALSE(answer.dataFolder);
    EXPECT_FALSE(answer.version);
    EXPECT_THAT(logLines(), ElementsAre("Enter function getWebEnabledVersion()",
                                        " *** ERROR! (-1) - no OFML data folders detected",
                                        "Exit function getWebEnabledVersion()"));
    // Each manufacturer now points at a different data folder, which gives -2.
    DataFolder one(machine("one")), two(machine("two"));
    one.series("s").registration("abc");
    two.series("s").registration("def");
    profile("abc", one);
    profile("def", two);
    clearLog();
    answer = determineWebEnabledVersion();
    EXPECT_EQ(answer.result, -2);
    EXPECT_FALSE(answer.dataFolder);
    EXPECT_FALSE(answer.version);
    EXPECT_THAT(logLines(), Contains(" *** ERROR! (-2) - more than 1 folder detected"));
    // Neither failure leaves a version in the library state.
    EXPECT_EQ(libraryState().WebEnabledVersion, "");
}

// Three applications: two with 1.0 default.cfg files, and one with none that is logged as having
// no registered manufacturers.
TEST_F(WebEnabledTest, ConversionOfTwoApplications) {
    AppInstall ld = installTablo("Abc;standard_DE_1");
    AppInstall ls(machine("ls"));
    ls.file("bin/shaper.exe").web10("abc;def", machine("profiles"));
    AppInstall lc(machine("lc")); // no default.cfg
    lc.file("bin/cart.exe");
    hive.text(makerKey("Lumo.shape"), "Path", ls.folder()).text(makerKey("Lumo.cart"), "Path", lc.folder());
    prepareMachine();
    const std::string originalLd = readFile(ld.defaultCfgPath());
    const std::string root = machine("NewData");
    const std::string registration = root + "/profiles/default.profiles";

    // The registration file under root/profiles is created and ends up with abc;def.
    EXPECT_EQ(convertToWebEnabled(root), 0);
    EXPECT_EQ(ReadCfgValue(registration, kProfileKey), "abc;def");
    // The 1.0 default.cfg is first copied byte for byte to default_web_enabled_10.cfg.
    EXPECT_EQ(readFile(ld / "etc/startup/default_web_enabled_10.cfg"), originalLd);
    for (const AppInstall* app : {&ld, &ls}) {
        // Both converted applications get the new profile folder and registration file.
        EXPECT_EQ(ReadCfgValue(app->defaultCfgPath(), kProfilePathKey), root + "/profiles/");
        EXPECT_EQ(ReadCfgValue(app->defaultCfgPath(), kProfileRegistrationKey), registration);
    }
    // Afterwards the first application's profile key holds only standard_DE_1, compared ignoring
    // case, while the second's key is emptied.
    EXPECT_TRUE(platform::equalsIgnoreCase(ReadCfgValue(ld.defaultCfgPath(), kProfileKey), "standard_DE_1"));
    EXPECT_EQ(ReadCfgValue(ls.defaultCfgPath(), kProfileKey), "");
    EXPECT_THAT(logLines(),
                IsSupersetOf(std::vector<std::string>{"Enter function convertWebEnabledSystem(" + root + ")",
                              "* file " + registration + " does not exist. created",
                              "* Lumo.tablo: registered manufacturers (Abc)",
                              "* Lumo.shape: registered manufacturers (abc;def)", "* Lumo.cart: no registered manufacturers",
                              "* following manufacturers will be added to " + registration + " file",
                              "* manufacturers list: Abc;def", "* # add profile path to Lumo.tablo",
                              "* # add profile registration path to Lumo.shape", "* # remove manufacturers from Lumo.shape",
                              "Exit function convertWebEnabledSystem()"}));

    // A second run finds everything in place and adds nothing.
    const std::string registered = readFile(registration);
    const std::string ldConverted = readFile(ld.defaultCfgPath());
    clearLog();
    // The second run must leave both the registration file and default.cfg byte for byte as the
    // first run left them.
    EXPECT_EQ(convertToWebEnabled(root), 0);
    EXPECT_EQ(readFile(registration), registered);
    EXPECT_EQ(readFile(ld.defaultCfgPath()), ldConverted);
    EXPECT_THAT(logLines(), IsSupersetOf(std::vector<std::string>{"* file " + registration + " exist.",
                                          "* following manufacturers are already registered: abc;def",
                                          "* no manufacturers will be added to " + registration + " file"}));
}

// Failure codes: -2 for an empty root, -5 for a default.cfg that cannot be written, -1 when a
// registered Path is not text.
TEST_F(WebEnabledTest, ConversionFailures) {
    AppInstall ld = installTablo("abc");
    prepareMachine();
    // An empty root would be the current folder: nothing is created.
    EXPECT_EQ(convertToWebEnabled(""), -2);
    // Relative to the working folder: no profiles folder may appear there.
    EXPECT_FALSE(std::filesystem::exists("profiles"));
    EXPECT_THAT(logLines(), ElementsAre("Enter function convertWebEnabledSystem()",
                                        "*** ERROR! (-2) - can not create profiles/ folder",
                                        "Exit function convertWebEnabledSystem()"));

    clearLog();
    platform::setReadOnly(ld.defaultCfgPath(), true);
    const std::string root = machine("Data");
    // A read-only default.cfg gives -5 when the profile path is added.
    EXPECT_EQ(convertToWebEnabled(root), -5);
    EXPECT_THAT(logLines(), Contains("*** ERROR! (-5) - error adding profile path to file: " + ld.defaultCfgPath()));
    // The profile key is still abc, so the failed file was not partly converted.
    EXPECT_EQ(ReadCfgValue(ld.defaultCfgPath(), kProfileKey), "abc");

    clearLog();
    // The Path becomes a DWORD instead of text; prepareMachine runs again so that the changed hive
    // is seen.
    hive.dword(makerKey("Lumo.shape"), "Path", 1);
    prepareMachine();
    EXPECT_EQ(convertToWebEnabled(root), -1);
    EXPECT_THAT(logLines(), Contains("*** ERROR! (-1) - error getting installed applications"));
}

} // namespace
} // namespace orv::installer::testing
