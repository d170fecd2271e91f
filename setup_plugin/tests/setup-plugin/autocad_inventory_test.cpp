// The AutoCAD inventory over fixture machine hives: the INI file written, its lists,
// and the errors that end it early.
#include <sys/stat.h>

#include <gmock/gmock.h>

#include <filesystem>

#include "plugin_fixture.h"
#include "setup_plugin/plugin/autocad_inventory.h"
#include "testing/machine.h"
#include "testing/temp_dir.h"

namespace orv::setup::testing {
namespace {

using orv::testing::MachineHive;
using orv::testing::readFile;
using orv::testing::TempDir;
using orv::testing::writeFile;
using platform::KeyAccess;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::Not;
using ::testing::StartsWith;

// The trailing '\' lets release and product be appended directly; with it stripped, the prefix
// names the AutoCAD key itself.
const std::string kAutocad = "SOFTWARE\\Autodesk\\AutoCAD\\";
const std::vector<std::string> kLegend = {"(0 = OK)", "(1 = error executing function)"};

// Every line, the last included, ends in "\r\n", matching the INI text as written.
std::string crlf(std::initializer_list<const char*> lines) {
    std::string text;
    for (const char* line : lines) text += std::string(line) + "\r\n";
    return text;
}

class AutocadInventoryTest : public ::testing::Test {
protected:
    TempDir dir;
    // Paths inside the temporary folder; a test may reassign ini before calling inventory.
    std::string ini = dir / "acad.ini";
    std::string log = dir / "setup.log";
    MachineHive hive;

    // Writes the three text values under kAutocad + release + '\' + product, chained on the same
    // hive.
    void product(const std::string& release, const std::string& product, const std::string& name,
                 const std::string& location, const std::string& language) {
        const std::string key = kAutocad + release + "\\" + product;
        hive.text(key, "ProductName", name).text(key, "AcadLocation", location).text(key, "Language", language);
    }
    // The hive is saved before every call, so changes made after an earlier call are seen.
    std::int32_t inventory() {
        hive.save();
        return getAllAutocadVersions(ini, log);
    }
};

TEST_F(AutocadInventoryTest, TwoReleasesInTheOrderRead) {
    writeFile(ini, "[Old]\r\nunrelated=1\r\n");
    product("R18.0", "ACAD-8001:409", "AutoCAD 2010", "C:\\Program Files\\AutoCAD 2010", "English");
    product("R24.0", "ACAD-4101:407", "AutoCAD 2021", "D:\\ACAD", "");
    // A product without a name gets no section and no list entry, but its values are still logged,
    // as the checks below show.
    product("R24.0", "ACAD-4102:407", "", "D:\\Incomplete", "Deutsch"); // no name: not counted
    EXPECT_EQ(inventory(), 0);
    // The empty language gives "Language=" in section 2 and an empty item after ';' in the list,
    // "English;". Only the location containing a blank is quoted.
    EXPECT_EQ(readFile(ini), crlf({"[1]", "ProductName=AutoCAD 2010", "AcadLocation=C:\\Program Files\\AutoCAD 2010",
                                   "Language=English", "[2]", "ProductName=AutoCAD 2021", "AcadLocation=D:\\ACAD",
                                   "Language=", "[AutoCADVersions]", "Count=2",
                                   "ProductName=\"AutoCAD 2010\";\"AutoCAD 2021\"",
                                   "AcadLocation=\"C:\\Program Files\\AutoCAD 2010\";D:\\ACAD", "Language=English;"}));
    const auto lines = logMessages(log);
    EXPECT_THAT(lines, Contains("AutoCAD version will be written in " + ini));
    EXPECT_THAT(lines, Contains("* key > SOFTWARE\\Autodesk\\AutoCAD\\R18.0"));
    // Release and product joined directly in the log, while the key opened has a '\'.
    EXPECT_THAT(lines, Contains("* key >> SOFTWARE\\Autodesk\\AutoCAD\\R24.0ACAD-4102:407"));
    EXPECT_THAT(lines, Contains("- AcadLocation = D:\\Incomplete"));
    // The call ends with four lines: the result, the two legend lines and the closing line with
    // the export name.
    EXPECT_THAT(std::vector<std::string>(lines.end() - 4, lines.end()),
                ElementsAre("Result = 0", "(0 = OK)", "(1 = error executing function)",
                            "plinset_GetAllAutocadVersions()"));
}

TEST_F(AutocadInventoryTest, NoAutocadOrRefusedKeysGiveAnEmptyInventory) {
    const std::string empty = crlf({"[AutoCADVersions]", "Count=0", "ProductName=", "AcadLocation=", "Language="});
    // Only a Revit key exists, so the AutoCAD key is absent, and the INI holds Count=0 with empty
    // lists.
    hive.key("SOFTWARE\\Autodesk\\Revit");
    EXPECT_EQ(inventory(), 0);
    EXPECT_EQ(readFile(ini), empty);
    EXPECT_THAT(logMessages(log), Contains("AutoCAD is not installed"));

    product("R18.0", "ACAD-8001:409", "AutoCAD 2010", "C:\\ACAD", "English");
    // AutoCAD's own key exists but refuses access: the INI is as empty as before, while the log
    // says AutoCAD is installed.
    hive.access(kAutocad.substr(0, kAutocad.size() - 1), KeyAccess::DenyAll);
    // Removing the log keeps the first call's "not installed" line out of the second check.
    std::filesystem::remove(log);
    EXPECT_EQ(inventory(), 0);
    EXPECT_EQ(readFile(ini), empty);
    EXPECT_THAT(logMessages(log), Contains("AutoCAD is installed"));
}

TEST_F(AutocadInventoryTest, ValueOfAnotherTypeEndsTheCallKeepingEarlierSections) {
    product("R18.0", "A", "AutoCAD 2010", "C:\\ACAD", "English");
    // A DWORD ProductName under the second release ends the call with 1. Only the first section is
    // written: no third product and no [AutoCADVersions] summary.
    hive.dword(kAutocad + "R19.0\\B", "ProductName", 7);
    product("R20.0", "C", "AutoCAD 2015", "C:\\ACAD15", "English");
    EXPECT_EQ(inventory(), 1);
    EXPECT_EQ(readFile(ini), crlf({"[1]", "ProductName=AutoCAD 2010", "AcadLocation=C:\\ACAD", "Language=English"}));
    const auto lines = logMessages(log);
    // The error line is the second to last, and no result line is written on this path.
    EXPECT_EQ(lines.at(lines.size() - 2), "ErrorCode : plinset_GetAllAutocadVersions");
    EXPECT_THAT(lines, Not(Contains(StartsWith("Result = "))));
}

TEST_F(AutocadInventoryTest, IniThatCannotBeWrittenGivesOne) {
    // The INI's folder is missing, so writing fails and gives 1; an empty INI name gives 1 as
    // well.
    ini = dir / "missing/acad.ini";
    EXPECT_EQ(inventory(), 1);
    EXPECT_THAT(logMessages(log), Contains("Unable to write to " + ini));
    ini = "";
    EXPECT_EQ(inventory(), 1);
}

} // namespace
} // namespace orv::setup::testing
