// The report of the installed applications over fixture machines: order, exclusions,
// slots, record fields, errors and restricted registry access.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "detection_fixture.h"
#include "installer/engine/detection/detection.h"
#include "installer/engine/detection/installed_applications.h"
#include "installer/engine/base/library_state.h"
#include "platform/core/files.h"

namespace orv::installer::testing {
namespace {

using orv::testing::AppInstall;
using orv::testing::makerKey;
using orv::testing::RunningProcesses;
using platform::KeyAccess;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Fixture over DetectionTest that runs the report the way library callers do, and reduces it to
// names so tests can check order.
class ReportTest : public DetectionTest {
protected:
    // A detection pass and the report, as the library's own callers get it.
    std::vector<ReportedApplication> report(std::int32_t* result = nullptr) {
        std::vector<ReportedApplication> apps;
        // installedApplications fills apps and returns a status. These tests expect 0 for a
        // report, and -1 with apps left empty when a registry read fails.
        const std::int32_t code = installedApplications(apps);
        // The status is optional: a null pointer drops it and keeps only the list.
        if (result) *result = code;
        return apps;
    }
    static std::vector<std::string> names(const std::vector<ReportedApplication>& apps) {
        std::vector<std::string> result;
        // Keeps report order, so comparing the vector checks both which applications appear and
        // their sequence.
        for (const ReportedApplication& app : apps) result.push_back(app.AppName);
        return result;
    }
};

// An adraw install marked Standalone is reported alone. Module XDC is detected as installed but
// never reaches the report, while ADRW does.
TEST_F(ReportTest, StandaloneXDrawCartIsNeverReported) {
    AppInstall adrw(machine("adraw"));
    adrw.file("bin/adrw.arx");
    hive.text(makerKey("Lumo.adraw"), "Path", adrw.folder()).text(makerKey("Lumo.adraw"), "Standalone", "1");
    prepareMachine();
    EXPECT_EQ(names(report()), std::vector<std::string>{"Lumo.adraw"});
    EXPECT_TRUE(module("XDC").Installed);
    EXPECT_FALSE(module("XDC").Reported);
    EXPECT_TRUE(module("ADRW").Reported);
}

TEST_F(ReportTest, ExclusionListAndItsLogLines) {
    AppInstall ld(machine("ld")), lc(machine("lc")), ls(machine("ls"));
    ld.file("bin/tablo.exe");
    lc.file("bin/cart.exe");
    ls.file("bin/shaper.exe");
    hive.text(makerKey("Lumo.tablo"), "Path", ld.folder())
        .text(makerKey("Lumo.cart"), "Path", lc.folder())
        .text(makerKey("Lumo.shape"), "Path", ls.folder());
    prepareMachine();

    // Matching ignores letter case. "l-dk;l-ct" removes the LD and LC modules, and the log shows
    // the list upper-cased and sorted as "L-CT;L-DK".
    EXPECT_EQ(setExcludedApplicationsList("l-dk;l-ct"), 0);
    EXPECT_EQ(names(report()), std::vector<std::string>{"Lumo.shape"});
    EXPECT_FALSE(module("LD").Reported);
    EXPECT_FALSE(module("LC").Reported);
    EXPECT_TRUE(module("LS").Reported);

    // A leading space is kept, so " L-DK" matches no module and all three come back. The log
    // quotes the entry because of the space. The order tablo, shape, cart differs from the order
    // the keys were written, so the report keeps its own order.
    setExcludedApplicationsList(" L-DK");
    EXPECT_EQ(names(report()), (std::vector<std::string>{"Lumo.tablo", "Lumo.shape", "Lumo.cart"}));

    // Duplicates collapse and the empty entry between ";;" stays. So the log shows ";L-SH", with
    // the empty entry sorted first, and only shape is left out.
    setExcludedApplicationsList("l-sh;;L-SH;");
    EXPECT_EQ(names(report()), (std::vector<std::string>{"Lumo.tablo", "Lumo.cart"}));
    setExcludedApplicationsList("l-sh;"); // a final ";" adds no empty entry
    // Each call logs two lines. Each list replaces the one before: after " L-DK", tablo and cart
    // are back although "l-dk;l-ct" came earlier.
    EXPECT_THAT(logLines(), ElementsAre("setExcludedApplications function called",
                                        "-> excluded application's list: L-CT;L-DK",
                                        "setExcludedApplications function called",
                                        "-> excluded application's list: \" L-DK\"",
                                        "setExcludedApplications function called",
                                        "-> excluded application's list: ;L-SH",
                                        "setExcludedApplications function called",
                                        "-> excluded application's list: L-SH"));
}

TEST_F(ReportTest, EveryApplicationInReportOrderWithItsMainFileAndInUseTest) {
    installEveryApplication();
    AppInstall(machine("Lumo.tablo")).file("bin/OFML-Tablo.exe"); // both main files: the first wins
    AppInstall(machine("Lumo.cart")).file("lib/xcart.dll");       // XDRW's main file lies with the cart
    AppInstall(machine("Lumo.xdraw")).file("bin/adrw.arx");       // XDRW's in-use file lies with itself
    prepareMachine();
    // In report order; twelve qualify for eleven slots, so the migration module is left out.
    // An application is in use when its program runs, or when its file is (here: read-only).
    struct Row {
        // name is the expected AppName at that index. mainFile and file are relative to the
        // fixture machine. program is the process file name that marks the row in use, and is
        // empty when only a read-only file does.
        const char* name;
        std::string mainFile;
        std::string program;
        std::string file;
    };
    const Row rows[] = {
        {"Lumo.tablo", "Lumo.tablo/bin/OFML-Tablo.exe", "tablo.exe", ""},
        {"Lumo.tablo 6 Showroom Edition", "L-DK-X_SE/bin/tablo.exe", "tablo.exe", ""},
        {"Lumo.tablo 6 Expert Edition", "L-DK-X_EXP/bin/tablo.exe", "tablo.exe", ""},
        {"Lumo.shape", "Lumo.shape/bin/shaper.exe", "", "Lumo.shape/bin/shaper.exe"},
        {"Lumo.cart", "Lumo.cart/bin/cart.exe", "cart.exe", ""},
        {"Lumo.adraw", "Lumo.adraw/bin/adrw.arx", "", "Lumo.adraw/bin/adrw.arx"},
        {"Lumo.xdraw", "Lumo.cart/lib/xcart.dll", "", "Lumo.xdraw/bin/adrw.arx"},
        {"Order Shaper Suite", "OSS/bin/oss.exe", "oss.exe", ""},
        {"Shaper Suite", "SHS/bin/shaper.exe", "", "SHS/bin/shaper.exe"},
        {"Item Tablo", "IDK/bin/shaper.exe", "", "IDK/bin/shaper.exe"},
        {"Norvik Interio", "Norvik Interio/bin/interio.exe", "interio.exe", ""},
    };
    // Each row in turn triggers in-use, by a running program or by a read-only file, and then
    // every row is checked. Rows sharing the trigger's program or file must be in use, all others
    // not. For the tablo trigger, the three tablo rows share tablo.exe, so all three turn in use
    // together.
    for (const Row& trigger : rows) {
        SCOPED_TRACE(std::string("in use: ") + trigger.name);
        // The program runs from an unrelated folder, so in-use matches the program's file name
        // rather than its path.
        RunningProcesses running(home / "processes.txt",
                                 trigger.program.empty() ? std::vector<std::string>{}
                                                         : std::vector<std::string>{"/opt/elsewhere/" + trigger.program});
        // The file is made read-only only for this report and restored right after, before any
        // assertion can end the test. So the next trigger starts with nothing locked.
        if (!trigger.file.empty()) platform::setReadOnly(machine(trigger.file), true);
        // Starts at 1 so that a 0 proves the report wrote the status.
        std::int32_t result = 1;
        const auto apps = report(&result);
        if (!trigger.file.empty()) platform::setReadOnly(machine(trigger.file), false);
        EXPECT_EQ(result, 0);
        // ASSERT, since rows[i] below must stay in range.
        ASSERT_EQ(apps.size(), std::size(rows));
        for (std::size_t i = 0; i < apps.size(); ++i) {
            const Row& row = rows[i];
            EXPECT_EQ(apps[i].AppName, row.name);
            EXPECT_EQ(apps[i].ExePath, machine(row.mainFile)) << row.name;
            // Requiring a nonempty program keeps two rows without a program from matching each
            // other. The file check does the same for files.
            const bool sameProgram = !row.program.empty() && row.program == trigger.program;
            EXPECT_EQ(apps[i].InUse, sameProgram || (!row.file.empty() && row.file == trigger.file)) << row.name;
        }
    }
    // Interio takes the last of the eleven slots. MIG stays out, and a log line names it in full.
    EXPECT_TRUE(module("INTERIO").Reported);
    EXPECT_FALSE(module("MIG").Reported);
    EXPECT_THAT(logLines(), ::testing::Contains(HasSubstr("Lumo.refresh Module Migration")));
}

// Lumo.xdraw's main file is looked up in the Lumo.cart folder, not in its own, even though its own
// folder holds lib/xcart.dll.
TEST_F(ReportTest, XDrawTakesItsFileFromTheCartFolder) {
    AppInstall xdraw(machine("xdraw")), cart(machine("cart"));
    xdraw.file("lib/xcart.dll");
    hive.text(makerKey("Lumo.xdraw"), "Path", xdraw.folder());
    prepareMachine();
    auto apps = report();
    ASSERT_EQ(apps.size(), 1u);
    EXPECT_EQ(apps[0].AppName, "Lumo.xdraw");
    EXPECT_EQ(apps[0].AppPath, xdraw.folder());
    EXPECT_EQ(apps[0].ExePath, ""); // no cart application: its empty folder is never probed

    // Once a cart key exists, its folder is probed: cart is reported first and xdraw second, with
    // ExePath in the cart folder.
    cart.file("bin/cart.exe").file("lib/xcart.dll");
    hive.text(makerKey("Lumo.cart"), "Path", cart.folder());
    // Detection is prepared again so that the newly written cart key counts.
    prepareMachine();
    apps = report();
    ASSERT_EQ(apps.size(), 2u);
    EXPECT_EQ(apps[1].AppName, "Lumo.xdraw");
    EXPECT_EQ(apps[1].ExePath, cart.folder() + "lib/xcart.dll");
}

TEST_F(ReportTest, ATextReadThatMeetsANumberFailsTheReport) {
    AppInstall ld(machine("ld"));
    ld.file("bin/tablo.exe");
    // Lumo.shape's Path is a DWORD where text is read.
    hive.text(makerKey("Lumo.tablo"), "Path", ld.folder()).dword(makerKey("Lumo.shape"), "Path", 5);
    prepareMachine();
    // Starts at 0 so that -1 proves the failure was written.
    std::int32_t result = 0;
    // One bad value fails the whole report: the valid tablo entry is not returned either. The log
    // holds just the function name and the registry error.
    EXPECT_TRUE(report(&result).empty());
    EXPECT_EQ(result, -1);
    EXPECT_THAT(logLines(), ElementsAre("getApplications", "Error code : ERegistryException Invalid data type for 'Path'"));
}

TEST_F(ReportTest, RestrictedKeysAndAReadOnlyHiveAreStillRead) {
    AppInstall ld(machine("ld"));
    ld.file("bin/tablo.exe").progIni("6.3");
    // A key that denies writing is still read for detection.
    hive.text(makerKey("Lumo.tablo"), "Path", ld.folder()).access(makerKey("Lumo.tablo"), KeyAccess::DenyWrite);
    prepareMachine();
    EXPECT_EQ(names(report()), std::vector<std::string>{"Lumo.tablo"});

    // With access restored but the hive saved read-only, the report still reads it. The version
    // comes from the install's progIni, as the key holds no Version.
    hive.access(makerKey("Lumo.tablo"), KeyAccess::Full).save(/*readOnly=*/true);
    const auto apps = report();
    ASSERT_EQ(apps.size(), 1u);
    EXPECT_EQ(apps[0].AppVersion, "6.3");
}

TEST_F(ReportTest, RecordFieldsAndInUse) {
    AppInstall ld(machine("Tablo Folder"));
    ld.file("bin/tablo.exe");
    AppInstall ls(machine("shape"));
    ls.file("bin/OFML-Shaper.exe");
    // The registry names the folder in other letter case: the report gives it as it is on disk.
    hive.text(makerKey("Lumo.tablo"), "Path", machine("TABLO folder"))
        .text(makerKey("Lumo.tablo"), "Version", "6.0")
        .text(makerKey("Lumo.shape"), "Path", ls.folder());
    prepareMachine();
    // The running program's name differs from tablo.exe in letter case and folder, yet it marks
    // tablo in use.
    RunningProcesses running(home / "processes.txt", {"/opt/other/Tablo.EXE"});
    const auto apps = report();
    ASSERT_EQ(apps.size(), 2u);
    EXPECT_EQ(apps[0].AppName, "Lumo.tablo");
    // The version is the key's Version value as written.
    EXPECT_EQ(apps[0].AppVersion, "6.0");
    // AppPath is the folder as spelled on disk, not the registry's "TABLO folder".
    EXPECT_EQ(apps[0].AppPath, ld.folder());
    EXPECT_EQ(apps[0].ExePath, ld.folder() + "bin/tablo.exe");
    EXPECT_TRUE(apps[0].InUse);
    EXPECT_EQ(apps[1].ExePath, ls.folder() + "bin/OFML-Shaper.exe");
    EXPECT_FALSE(apps[1].InUse); // no bin/shaper.exe, nothing to lock
}

} // namespace
} // namespace orv::installer::testing
