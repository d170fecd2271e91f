// Uninstall of older versions over fixture machine hives, with a runner that records
// the programs it is asked to start instead of starting them.
#include <gmock/gmock.h>

#include "foundation/core/exceptions.h"
#include "plugin_fixture.h"
#include "setup_plugin/plugin/uninstall.h"
#include "setup_plugin/plugin/versions.h"
#include "testing/machine.h"
#include "testing/temp_dir.h"

namespace orv::setup::testing {
namespace {

using orv::testing::MachineHive;
using orv::testing::TempDir;
using platform::KeyAccess;
using platform::ProcessOutcome;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::StartsWith;

// The key whose entries the 64-bit search reads, as the tests logging "64 bit system" show.
const std::string kWow64List = "SOFTWARE\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";
// Per-user installer data; every user key under it is searched by the 32-bit path.
const std::string kUserData = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Installer\\UserData\\";

// The InstallProperties key of one product of one user.
std::string installProperties(const std::string& user, const std::string& product) {
    return kUserData + user + "\\Products\\" + product + "\\InstallProperties";
}

// A result of 2 marks a case expected to raise EConvertError instead of giving a comparison.
struct VersionCase {
    const char* a;
    const char* b;
    int result; // 2: raises
};

// Parts compare as numbers, so 10.0 > 9.9, and parts past the shorter version are ignored, so ""
// equals "1.0". A part that is not a number raises only when reached: "1.2 beta" gives -1 against
// "2.0" because the first parts already decide.
TEST(CompareVersions, PartByPartAsIntegers) {
    const VersionCase cases[] = {
        {"1.5.3", "1.0", 1},  {"1.5.3", "2.0", -1}, {"2.0.1", "2.0", 0},    {"1", "1.0", 0},
        {"0.9", "1.0", -1},   {"2.0", "2.0", 0},    {"10.0", "9.9", 1},     {"", "1.0", 0},
        {"1.2 beta", "1.2.0", 2}, {"1.2 beta", "2.0", -1}, {"1.x", "1.0", 2}, {"1..2", "1.0.0", 2},
    };
    for (const VersionCase& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
        if (c.result == 2) {
            EXPECT_THROW(CompareVersions(c.a, c.b), EConvertError);
        } else {
            EXPECT_EQ(CompareVersions(c.a, c.b), c.result);
        }
    }
}

// Each test writes entries into a machine hive, which uninstall() saves before calling
// uninstallApp with a runner that only records.
class UninstallTest : public ::testing::Test {
protected:
    TempDir dir;
    std::string log = dir / "setup.log";
    MachineHive hive;
    // The arguments of each start the runner was asked for, in order.
    std::vector<std::vector<std::string>> started;
    bool startFails = false;

    // Each start must wait for the program. A failure is reported with an error text; a success
    // records the arguments and reports exit code 3, which the log then shows.
    platform::ProcessRunner recorder() {
        return [this](const std::vector<std::string>& arguments, bool wait) {
            EXPECT_TRUE(wait);
            if (startFails) return ProcessOutcome{false, "No such file or directory", 0};
            started.push_back(arguments);
            return ProcessOutcome{true, {}, 3};
        };
    }
    // The three text values the search reads from an entry.
    void entry(const std::string& key, const std::string& name, const std::string& version,
               const std::string& uninstall) {
        hive.text(key, "DisplayName", name).text(key, "DisplayVersion", version).text(key, "UninstallString", uninstall);
    }
    // Saving first lets the call see the entries written so far. The bounds default to 1.0 and
    // 2.0.
    std::int32_t uninstall(const std::string& product, const std::optional<std::string>& extra = std::nullopt,
                           const std::string& min = "1.0", const std::string& max = "2.0") {
        hive.save();
        return uninstallApp(product, min, max, extra, log, recorder());
    }
    // The program, meaning the first argument, of each recorded start.
    std::vector<std::string> programs() const {
        std::vector<std::string> first;
        for (const auto& arguments : started) first.push_back(arguments.front());
        return first;
    }
};

// The name matches as a part, regardless of letter case. Only the first match is run, with "
// /quiet" added, and on this path the log ends at the exit code with no result lines.
TEST_F(UninstallTest, SixtyFourBitUninstallsTheFirstMatchAndEnds) {
    entry(kWow64List + "{A}", "Orvelin Tablo 1.5", "1.5.3", "/opt/a/uninstall");
    entry(kWow64List + "{B}", "orvelin TABLO", "1.6", "/opt/b/uninstall");
    EXPECT_EQ(uninstall("Tablo"), 0);
    EXPECT_THAT(programs(), ElementsAre("/opt/a/uninstall"));
    EXPECT_THAT(logMessages(log),
                ElementsAre("plinset_UninstallApp(Tablo, 1.0, 2.0, )", "64 bit system", "Orvelin Tablo 1.5 found",
                            "Version 1.5.3", "Uninstall string = /opt/a/uninstall /quiet", "Run process ...", "Done.",
                            "Exit code = 3"));
}

// An UninstallString stored as a DWORD cannot be read as text. The call returns 1, and the search
// ends without starting {B}.
TEST_F(UninstallTest, SixtyFourBitSearchEndsAfterAnErrorOnAMatch) {
    entry(kWow64List + "{A}", "Tablo", "1.5", "unused");
    hive.dword(kWow64List + "{A}", "UninstallString", 1);
    entry(kWow64List + "{B}", "Tablo", "1.6", "/opt/b/uninstall");
    EXPECT_EQ(uninstall("Tablo"), 1);
    EXPECT_THAT(started, IsEmpty());
    EXPECT_THAT(logMessages(log), Contains("Result = 1"));
}

// Every user's products are searched, and the name matches in any letter case. 1.0 is inside the
// bounds, 2.0 is not, 0.9 is below them, and a user without a Products key causes no error.
TEST_F(UninstallTest, ThirtyTwoBitUninstallsEveryMatchOfEveryUser) {
    entry(installProperties("S-1-5-18", "P1"), "Tablo", "1.0", "/opt/one/uninstall");
    entry(installProperties("S-1-5-18", "P2"), "Other", "1.0", "/opt/other/uninstall");
    entry(installProperties("S-1-5-21-7", "P3"), "Tablo", "1.9.9", "/opt/three/uninstall");
    entry(installProperties("S-1-5-21-7", "P4"), "Tablo", "2.0", "/opt/four/uninstall"); // upper bound is exclusive
    entry(installProperties("S-1-5-21-7", "P5"), "Tablo", "0.9", "/opt/five/uninstall");
    hive.key(kUserData + "S-1-5-99"); // a user without products
    EXPECT_EQ(uninstall("tablo"), 0);
    EXPECT_THAT(programs(), ElementsAre("/opt/one/uninstall", "/opt/three/uninstall"));
    const auto lines = logMessages(log);
    EXPECT_EQ(lines.at(1), "32 bit system");
    EXPECT_THAT(std::vector<std::string>(lines.end() - 4, lines.end()),
                ElementsAre("Result = 0", "(0 = OK)", "(1 = error uninstalling app)",
                            "plinset_UninstallApp(tablo, 1.0, 2.0, )"));
}

// The uninstall string is split into arguments with quotes honoured. Extra text follows " /quiet"
// after a space, so an empty extra changes only the logged line and adds no argument.
TEST_F(UninstallTest, ExtraArgumentsFollowQuiet) {
    entry(installProperties("S-1-5-18", "P1"), "Tablo", "1.5", "/opt/un \"x y\"");
    const struct {
        std::optional<std::string> extra;
        const char* line;
        std::vector<std::string> arguments;
    } cases[] = {
        {std::nullopt, "/opt/un \"x y\" /quiet", {"/opt/un", "x y", "/quiet"}},
        {"", "/opt/un \"x y\" /quiet ", {"/opt/un", "x y", "/quiet"}},
        {"REMOVE=ALL", "/opt/un \"x y\" /quiet REMOVE=ALL", {"/opt/un", "x y", "/quiet", "REMOVE=ALL"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        started.clear();
        std::filesystem::remove(log);
        EXPECT_EQ(uninstall("Tablo", c.extra), 0);
        EXPECT_THAT(started, ElementsAre(c.arguments));
        EXPECT_THAT(logMessages(log), Contains(std::string("Uninstall string = ") + c.line));
    }
}

// An entry whose DisplayName is a DWORD and one whose key is denied each make the result 1, but
// the search goes on. With the upper bound 2.0, both the "1.2 beta" entry and the 1.5 entry are
// started.
TEST_F(UninstallTest, EntryThatCannotBeReadGivesOneAndTheSearchGoesOn) {
    hive.dword(installProperties("S-1-5-18", "P1"), "DisplayName", 5);
    entry(installProperties("S-1-5-18", "P2"), "Tablo", "1.2 beta", "/opt/beta/uninstall");
    entry(installProperties("S-1-5-18", "P3"), "Tablo", "1.5", "/opt/good/uninstall");
    hive.access(installProperties("S-1-5-18", "P4"), KeyAccess::DenyAll);
    EXPECT_EQ(uninstall("Tablo", std::nullopt, "1.0", "1.2.0"), 1);
    EXPECT_THAT(started, IsEmpty()); // 1.5 is not below 1.2.0
    started.clear();
    EXPECT_EQ(uninstall("Tablo", std::nullopt, "1.0", "2.0"), 1);
    EXPECT_THAT(programs(), ElementsAre("/opt/beta/uninstall", "/opt/good/uninstall"));
}

// A failed start logs the runner's error text and no "Done.", and gives 1.
TEST_F(UninstallTest, UninstallerThatCannotStart) {
    entry(installProperties("S-1-5-18", "P1"), "Tablo", "1.5", "/opt/missing");
    startFails = true;
    EXPECT_EQ(uninstall("Tablo"), 1);
    const auto lines = logMessages(log);
    EXPECT_THAT(lines, Contains("Run process failed: No such file or directory"));
    EXPECT_THAT(lines, Not(Contains("Done.")));
    EXPECT_THAT(lines, Contains("Result = 1"));
}

// An empty product name gives 1 with a message. A user's Products key that cannot be read gives 1
// with nothing started, as does a 64-bit Uninstall list that cannot be read.
TEST_F(UninstallTest, NothingRunsWithoutProductOrWhenAListIsRefused) {
    entry(installProperties("S-1-5-18", "P1"), "Tablo", "1.5", "/opt/un");
    EXPECT_EQ(uninstall(""), 1);
    EXPECT_THAT(logMessages(log), Contains("No product name given, nothing uninstalled"));

    hive.access(kUserData + "S-1-5-18\\Products", KeyAccess::DenyAll);
    std::filesystem::remove(log);
    EXPECT_EQ(uninstall("Tablo"), 1);
    EXPECT_THAT(started, IsEmpty());
    EXPECT_THAT(logMessages(log), Contains("Result = 1"));

    MachineHive wow64;
    // The Wow6432Node key is created, and the list key, named without its trailing backslash, is
    // denied.
    wow64.key("SOFTWARE\\Wow6432Node").access(kWow64List.substr(0, kWow64List.size() - 1), KeyAccess::DenyAll);
    wow64.save();
    std::filesystem::remove(log);
    EXPECT_EQ(uninstallApp("Tablo", "1.0", "2.0", std::nullopt, log, recorder()), 1);
    EXPECT_THAT(logMessages(log), Contains("Result = 1"));
}

// List keys that do not exist count as empty lists, giving 0 on both the 32-bit and 64-bit paths.
TEST_F(UninstallTest, MissingListsAreEmpty) {
    hive.key("SOFTWARE\\Microsoft");
    EXPECT_EQ(uninstall("Tablo"), 0);
    MachineHive wow64;
    wow64.key("SOFTWARE\\Wow6432Node");
    wow64.save();
    EXPECT_EQ(uninstallApp("Tablo", "1.0", "2.0", std::nullopt, log, recorder()), 0);
    EXPECT_THAT(logMessages(log), Contains("64 bit system"));
}

} // namespace
} // namespace orv::setup::testing
