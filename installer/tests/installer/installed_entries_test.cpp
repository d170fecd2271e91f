// The registry entries of an installed application, and the detection that reads them.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "detection_fixture.h"
#include "installer/engine/detection/detection.h"
#include "installer/engine/detection/hicad_environment.h"
#include "installer/engine/detection/installed_entries.h"

namespace orv::installer::testing {
namespace {

using orv::testing::AppInstall;
using orv::testing::hiCadKey;
using orv::testing::machineText;
using orv::testing::makerKey;
using platform::KeyAccess;
using ::testing::ElementsAre;

using InstalledEntriesTest = DetectionTest;

// Writing with no path or language still writes Version under both the HiCAD key and the maker
// key, and leaves Path empty. The log lists absent parameters as empty and logs the Version write
// once per key, hence two identical lines.
TEST_F(InstalledEntriesTest, OnlyTheVersionWithoutPathAndLanguage) {
    hive.save();
    EXPECT_EQ(writeInstalledApplication("Lumo.tablo", "6.2", std::nullopt, std::nullopt), 0);
    for (const std::string& key : {hiCadKey("Lumo.tablo"), makerKey("Lumo.tablo")}) {
        EXPECT_EQ(machineText(key, "Version"), "6.2");
        EXPECT_EQ(machineText(key, "Path"), "");
    }
    EXPECT_THAT(logLines(), ElementsAre("Enter function setInstalledApplication()", "parameters:",
                                        "  * pAppName = Lumo.tablo", "  * pAppVersion = 6.2", "  * pAppPath = ",
                                        "  * pLang = ", "+ Write Registry key Lumo.tablo\\Version = 6.2",
                                        "+ Write Registry key Lumo.tablo\\Version = 6.2"));
}

// An empty application name targets the base keys: Path goes under the bare HiCAD key and Language
// under SOFTWARE\Orvelin\Install.
TEST_F(InstalledEntriesTest, EmptyNameWritesTheBaseKeys) {
    hive.save();
    EXPECT_EQ(writeInstalledApplication("", "1.0", std::string("/opt/x"), std::string("de")), 0);
    EXPECT_EQ(machineText(hiCadKey(), "Path"), "/opt/x");
    EXPECT_EQ(machineText("SOFTWARE\\Orvelin\\Install", "Language"), "de");
}

TEST_F(InstalledEntriesTest, RefusedHiCADKeyStillWritesTheMakerKeyAndDetectionFindsIt) {
    AppInstall ld(machine("ld"));
    ld.file("bin/OFML-Tablo.exe");
    hive.access(hiCadKey(), KeyAccess::DenyWrite);
    hive.save();
    // A refused write to the HiCAD key makes the call return -1, but the maker key still receives
    // Version, Path and Language.
    EXPECT_EQ(writeInstalledApplication("Lumo.tablo", "6.2", ld.folder(), std::string("en")), -1);
    // Nothing reached the HiCAD application key, so its Version reads as empty.
    EXPECT_EQ(machineText(hiCadKey("Lumo.tablo"), "Version"), "");
    EXPECT_EQ(machineText(makerKey("Lumo.tablo"), "Version"), "6.2");
    EXPECT_EQ(machineText(makerKey("Lumo.tablo"), "Path"), ld.folder());
    EXPECT_EQ(machineText(makerKey("Lumo.tablo"), "Language"), "en");
    const auto lines = logLines();
    // Ten lines: the error sits at index 6 and the Language write to the maker key comes last.
    ASSERT_EQ(lines.size(), 10u);
    EXPECT_EQ(lines[6], "+ Error writing Registry key Application = Lumo.tablo");
    EXPECT_EQ(lines[9], "+ Write Registry key Lumo.tablo\\Language = en");

    // Detection after the partial write finds LD through the maker key alone, with its version and
    // main file.
    InitHiCADEnvironment();
    runDetectionPass();
    EXPECT_TRUE(module("LD").Installed);
    EXPECT_EQ(module("LD").Version, "6.2");
    EXPECT_EQ(module("LD").ExePath, ld.folder() + "bin/OFML-Tablo.exe");
}

} // namespace
} // namespace orv::installer::testing
