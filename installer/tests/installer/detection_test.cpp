// Detection of the applications over fixture machines: every branch and fallback, the
// version sources, the report with exclusions and the detection log's lines.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "detection_fixture.h"
#include "installer/engine/base/detect_log.h"
#include "installer/engine/detection/detection.h"
#include "installer/engine/detection/hicad_environment.h"
#include "installer/engine/base/library_state.h"
#include "platform/core/files.h"
#include "platform/core/input_file.h"

namespace orv::installer::testing {
namespace {

using orv::testing::AppInstall;
using orv::testing::classesRoot;
using orv::testing::HiCadFolder;
using orv::testing::hiCadKey;
using orv::testing::makerKey;
using orv::testing::RunningProcesses;
using orv::testing::ScopedEnv;
using platform::KeyAccess;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::IsSupersetOf;
using ::testing::Not;

// The lines of the block of one code in the detection log.
std::vector<std::string> blockOf(const std::vector<std::string>& lines, const std::string& code) {
    // Collecting starts at the exact header line for the code, trailing space included, and stops
    // after the first closing rule that follows it, which is kept. Only the first block for a code
    // is taken. A missing header gives an empty result, and a missing closing rule runs the block
    // to the end of the log.
    const std::string first = "|======== detect " + code + " ========= ";
    std::vector<std::string> block;
    bool inside = false;
    for (const std::string& line : lines) {
        if (line == first) inside = true;
        if (inside) block.push_back(line);
        if (inside && line == "|============================ ") break;
    }
    return block;
}

// trailingSlash decides whether the registry Path keeps the install folder's final separator.
// files are created in the install folder. exe is the expected main file.
struct MainFileCase {
    const char* name;
    bool trailingSlash;
    std::vector<std::string> files;
    const char* exe; // relative to the install folder; "" when not installed
};

// The hive is not cleared between cases: each round overwrites the same key's Path and Version.
// Each case gets a fresh machine folder, so files from earlier cases never meet.
TEST_F(DetectionTest, MainFileOfTheMakerKeyBranch) {
    const MainFileCase cases[] = {
        {"only bin/tablo.exe, Path without '/'", false, {"bin/tablo.exe"}, "bin/tablo.exe"},
        {"both files, Path with '/'", true, {"bin/tablo.exe", "bin/OFML-Tablo.exe"}, "bin/OFML-Tablo.exe"},
        {"only bin/OFML-Tablo.exe", false, {"bin/OFML-Tablo.exe"}, "bin/OFML-Tablo.exe"},
        // The module keeps the candidate's name; the report gives the name on disk.
        {"main file in other letter case", false, {"BIN/Tablo.EXE"}, "bin/tablo.exe"},
        {"no main file", true, {}, ""},
    };
    // Numbers the folders, so the cases run in ld1 to ld5.
    int n = 0;
    for (const MainFileCase& c : cases) {
        SCOPED_TRACE(c.name);
        AppInstall ld(machine("ld" + std::to_string(++n)));
        for (const std::string& file : c.files) ld.file(file);
        std::string path = ld.folder();
        // The folder ends in a separator. InstallPath is expected to equal ld.folder() in both
        // forms, so the path comes back with its separator even when Path lacks it.
        if (!c.trailingSlash) path.pop_back();
        hive.text(makerKey("Lumo.tablo"), "Path", path).text(makerKey("Lumo.tablo"), "Version", "6.0");
        prepareMachine();
        // blockOf takes the first LD block, so a block left from an earlier case would otherwise
        // be the one checked.
        clearDetectLog();
        runDetectionPass();
        const TORVModule& m = module("LD");
        // Installed exactly when the case names a main file. With both files present, the second
        // case shows that OFML-Tablo.exe wins over tablo.exe.
        EXPECT_EQ(m.Installed, *c.exe != '\0');
        EXPECT_EQ(m.DisplayName, "Lumo.tablo");
        if (m.Installed) {
            EXPECT_EQ(m.InstallPath, ld.folder());
            EXPECT_EQ(m.ExePath, ld / c.exe);
        } else {
            // With the path found but no main file, the block reports the path and the missing
            // executable, then stops without a version.
            EXPECT_THAT(blockOf(detectLines(), "LD"),
                        ElementsAre("|======== detect LD ========= ", "| LD path found in registry",
                                    "| Path = " + ld.folder(), "|  executable file not found",
                                    "| LD module is NOT installed", "| Stop.", "|============================ "));
        }
    }
}

// No HICAD variable and no HiCAD default key are set up. So the log opens with the registry error
// and the empty defaults before the first application's block.
TEST_F(DetectionTest, GoldenLogOfALoadPass) {
    AppInstall ld(machine("Tablo"));
    // The three version sources differ. The key's 6.0 becomes the module version, while the
    // versions line lists all three in registry / prog.ini / exe order.
    ld.file("bin/tablo.exe").file("bin/OFML-Tablo.exe", "6.0.1.7").progIni("6.1");
    hive.text(makerKey("Lumo.tablo"), "Path", ld.folder()).text(makerKey("Lumo.tablo"), "Version", "6.0");
    // An empty Path under this key counts as no path: the LDK6SE block says it was not found in
    // the registry and stops.
    hive.text(makerKey("L-DK-X_SE"), "Path", "");
    prepareMachine();
    runDetectionPass();
    const std::vector<std::string> lines = detectLines();
    const std::vector<std::string> expected = {
        " ERROR (getDefaultPaths)",
        " ERROR : Error registry reading",
        "HICAD environment variable not found!",
        "Use defaults:",
        "HICAD=",
        "NETWORK=",
        "HCSYS.INI=",
        "|======== detect LD ========= ",
        "| LD path found in registry",
        "| Path = " + ld.folder(),
        "| LD path = " + ld.folder(),
        "| LD exe = " + ld.folder() + "bin/OFML-Tablo.exe",
        "| LD version = 6.0",
        "| LD (registry / prog.ini / exe) = 6.0 / 6.1 / 6.0.1.7",
        "| LD module is installed",
        "|============================ ",
        "|======== detect LDK6SE ========= ",
        "| LDK6SE path not found in registry.",
        "| LDK6SE module is NOT installed",
        "| Stop.",
        "|============================ ",
        "|======== detect LDK6EXP ========= ",
        "| Search for LDK6EXP path in HCSYS.INI",
        "| Not found.",
        "| Try to get from registry",
        "|============================ ",
    };
    // Only the prefix is compared, because the later applications' blocks are checked one by one
    // below. The assert keeps the slice inside the log.
    ASSERT_GE(lines.size(), expected.size());
    EXPECT_THAT(std::vector<std::string>(lines.begin(), lines.begin() + expected.size()), ElementsAreArray(expected));
    // One block per application, in table order; the COM branch ends LC and OSS.
    EXPECT_THAT(blockOf(lines, "LC"), ElementsAre("|======== detect LC ========= ", "| LC module is NOT installed",
                                                  "| Stop.", "|============================ "));
    EXPECT_EQ(blockOf(lines, "IDK"), (std::vector<std::string>{"|======== detect IDK ========= ",
                                                               "| IDK module is NOT installed", "| Stop.",
                                                               "|============================ "}));
    EXPECT_EQ(lines.back(), "|============================ ");
    // A pass leaves 13 application modules in the library state, whether or not they are
    // installed.
    EXPECT_EQ(libraryState().AppModules.size(), 13u);
}

struct VersionCase {
    const char* name;
    const char* code;
    const char* key;
    const char* mainFile;
    const char* keyVersion; // nullptr: no value
    const char* progIni;    // nullptr: no file
    const char* ownIni;     // aprog.ini / xprog.ini; nullptr: no file
    const char* fileVersion;
    const char* version;
    const char* versionsLine; // "" when the branch writes none
};

// Traced: LD takes the key's 6.0 over prog.ini's 6.1, falls back to prog.ini, and never uses the
// file's 1.2.3.4. ADRW prefers aprog.ini's 7.2 over the key's 7.0, yet takes the key's 7.0 over
// prog.ini's 7.5. XDRW prefers xprog.ini. LC falls back to the file's 3.2.1.0. The middle column
// reports prog.ini only, never aprog.ini or xprog.ini.
TEST_F(DetectionTest, VersionSources) {
    const VersionCase cases[] = {
        {"key first", "LD", "Lumo.tablo", "bin/tablo.exe", "6.0", "6.1", nullptr, "6.0.0.1", "6.0", "6.0 / 6.1 / 6.0.0.1"},
        {"prog.ini without key version", "LD", "Lumo.tablo", "bin/tablo.exe", nullptr, "6.1", nullptr, "", "6.1",
         "-.-.-.- / 6.1 / 0.0.0.0"},
        {"no version anywhere: the file's is not used", "LD", "Lumo.tablo", "bin/tablo.exe", nullptr, nullptr, nullptr,
         "1.2.3.4", "", "-.-.-.- / -.-.-.- / 1.2.3.4"},
        {"aprog.ini over the key", "ADRW", "Lumo.adraw", "bin/adrw.arx", "7.0", nullptr, "7.2", "", "7.2",
         "7.0 / -.-.-.- / 0.0.0.0"},
        {"key without aprog.ini", "ADRW", "Lumo.adraw", "bin/adrw.arx", "7.0", "7.5", nullptr, "", "7.0",
         "7.0 / 7.5 / 0.0.0.0"},
        {"xprog.ini over the key", "XDRW", "Lumo.xdraw", "lib/xcart.dll", "2.0", nullptr, "2.4", "", "2.4",
         "2.0 / -.-.-.- / 0.0.0.0"},
        {"install key falls back to the file", "LC", "Lumo.cart", "bin/cart.exe", nullptr, nullptr, nullptr, "3.2.1.0",
         "3.2.1.0", "-.-.-.- / -.-.-.- / 3.2.1.0"},
    };
    int n = 0;
    for (const VersionCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared because the cases use different keys: a key left from an earlier case would
        // still be detected.
        hive = {};
        AppInstall app(machine("app" + std::to_string(++n)));
        app.file(c.mainFile, c.fileVersion);
        if (c.progIni) app.progIni(c.progIni);
        // The application's own ini is aprog.ini for ADRW and xprog.ini otherwise; only XDRW
        // reaches the second branch.
        if (c.ownIni) app.progIni(c.ownIni, std::string(c.code) == "ADRW" ? "aprog.ini" : "xprog.ini");
        hive.text(makerKey(c.key), "Path", app.folder());
        if (c.keyVersion) hive.text(makerKey(c.key), "Version", c.keyVersion);
        prepareMachine();
        clearDetectLog();
        runDetectionPass();
        EXPECT_TRUE(module(c.code).Installed);
        EXPECT_EQ(module(c.code).Version, c.version);
        // Only the versions line of the block is checked here.
        EXPECT_THAT(blockOf(detectLines(), c.code),
                    ::testing::Contains("| " + std::string(c.code) + " (registry / prog.ini / exe) = " + c.versionsLine));
    }
}

// With Standalone "1" under the adraw key, XDC is installed at the adraw folder with no exe path.
// Its module version stays empty even though its log block prints version 7.0.
TEST_F(DetectionTest, StandaloneXDrawCart) {
    AppInstall adrw(machine("adraw"));
    adrw.file("bin/adrw.arx");
    hive.text(makerKey("Lumo.adraw"), "Path", adrw.folder())
        .text(makerKey("Lumo.adraw"), "Version", "7.0")
        .text(makerKey("Lumo.adraw"), "Standalone", "1");
    prepareMachine();
    runDetectionPass();
    EXPECT_TRUE(module("XDC").Installed);
    EXPECT_EQ(module("XDC").InstallPath, adrw.folder());
    EXPECT_EQ(module("XDC").ExePath, "");
    EXPECT_EQ(module("XDC").Version, "");
    EXPECT_THAT(blockOf(detectLines(), "XDC"),
                ElementsAre("|======== detect XDC ========= ", "| XDC path found in registry", "| Path = " + adrw.folder(),
                            "| XDC path = " + adrw.folder(), "| XDC version = 7.0", "| XDC module is installed",
                            "|============================ "));

    // Same key, Standalone "0": prepareMachine is run again so the changed hive is used, and the
    // log is cleared so blockOf finds the new block.
    hive.text(makerKey("Lumo.adraw"), "Standalone", "0");
    prepareMachine();
    clearDetectLog();
    runDetectionPass();
    EXPECT_FALSE(module("XDC").Installed);
    EXPECT_THAT(blockOf(detectLines(), "XDC"), ::testing::Contains("|  registry key missing"));
}

// IDK's path comes from the default value of the Halden\IDK key, which has no version. The version
// therefore comes from prog.ini's 4.1 over the file's 4.0.0.9.
TEST_F(DetectionTest, ItemTabloThroughTheHaldenKey) {
    AppInstall idk(machine("idk"));
    idk.file("bin/shaper.exe", "4.0.0.9").progIni("4.1");
    hive.text("SOFTWARE\\Halden\\IDK", "", idk.folder());
    prepareMachine();
    runDetectionPass();
    EXPECT_TRUE(module("IDK").Installed);
    EXPECT_EQ(module("IDK").Version, "4.1");
    EXPECT_THAT(blockOf(detectLines(), "IDK"),
                ElementsAre("|======== detect IDK ========= ", "| IDK path found in registry (Halden\\IDK)",
                            "| Path = " + idk.folder(), "| IDK path = " + idk.folder(),
                            "| IDK exe = " + idk.folder() + "bin/shaper.exe", "| IDK version = 4.1",
                            "| IDK (registry / prog.ini / exe) = -.-.-.- / 4.1 / 4.0.0.9", "| IDK module is installed",
                            "|============================ "));
}

// The ProgID's CLSID leads to the LocalServer32 command line. Per the cases, quotes and arguments
// are dropped from it. A program in bin gives the folder above bin as the install path, while any
// other program gives its own folder.
TEST_F(DetectionTest, CartThroughItsComServer) {
    AppInstall cart(machine("Cart"));
    cart.file("bin/cart.exe", "5.5.0.0").file("server/cart.exe");
    const std::string bin = cart.folder() + "bin/cart.exe";
    struct ServerCase {
        std::string commandLine;
        std::string installPath;
        std::string exePath;
    };
    const ServerCase cases[] = {
        {"\"" + bin + "\"", cart.folder(), bin},
        {bin, cart.folder(), bin},
        {"\"" + bin + "\" /automation", cart.folder(), bin},
        {bin + " -Embedding", cart.folder(), bin},
        {cart.folder() + "server/cart.exe", cart.folder() + "server/", cart.folder() + "server/cart.exe"},
    };
    // Each round overwrites the same three values; only the command line changes.
    for (const ServerCase& c : cases) {
        SCOPED_TRACE(c.commandLine);
        hive.text(classesRoot("CrtServer.Application\\CLSID"), "", "{C0FFEE}")
            .text(classesRoot("CrtServer.Application\\CurVer"), "", "CrtServer.Application.5")
            .text(classesRoot("CLSID\\{C0FFEE}\\LocalServer32"), "", c.commandLine);
        prepareMachine();
        clearDetectLog();
        runDetectionPass();
        EXPECT_TRUE(module("LC").Installed);
        EXPECT_EQ(module("LC").InstallPath, c.installPath);
        EXPECT_EQ(module("LC").ExePath, c.exePath);
    }
    EXPECT_EQ(module("LC").Version, "0.0.0.0"); // the last server file carries no version
    const auto lines = detectLines();
    EXPECT_THAT(blockOf(lines, "LC"),
                IsSupersetOf({"| Lumo.cart found in registry under HKEY_CLASSES_ROOT",
                              "| CrtServer.Application/CurVer = CrtServer.Application.5",
                              "| CrtServer.Application/CLSID = {C0FFEE}", "| LC is installed"}));
    // The same registration serves OSS, whose file is missing.
    EXPECT_FALSE(module("OSS").Installed);
    // OSS shares LC's registration but needs oss.exe in bin. Without that file, no exe path is
    // set.
    EXPECT_EQ(module("OSS").ExePath, "");
    EXPECT_THAT(blockOf(lines, "OSS"),
                IsSupersetOf({"| OSS found in registry under HKEY_CLASSES_ROOT",
                              "| file oss.exe is missing from bin directory !!!", "| OSS module is NOT installed"}));
}

TEST_F(DetectionTest, HiCADConfigurationThenHiCADRegistry) {
    HiCadFolder hicad(machine("HiCAD"));
    AppInstall shape(machine("shape"));
    shape.file("bin/shaper.exe", "2.0.0.1");
    AppInstall suite(machine("suite"));
    suite.file("bin/shaper.exe").progIni("9.1");
    hicad.path("LS", shape.folder()).path("SHS", machine("gone"));
    hive.text(hiCadKey(), "HICAD_SHS_DIR", suite.folder()).text(hiCadKey(), "HICAD_MIG_DIR", machine("empty"));
    // Set before prepareMachine. With the variable found, NETWORK equals the HiCAD folder and
    // hcsys.ini is looked for inside it.
    ScopedEnv env("HICAD", hicad.folder().c_str());
    prepareMachine();
    runDetectionPass();
    const auto lines = detectLines();
    EXPECT_THAT(std::vector<std::string>(lines.begin(), lines.begin() + 6),
                ElementsAre(" ERROR (getRegKey)", " ERROR : Error registry reading", "HICAD environment variable found",
                            "HICAD=" + hicad.folder(), "NETWORK=" + hicad.folder(),
                            "HCSYS.INI=" + hicad.folder() + "hcsys.ini"));
    EXPECT_EQ(module("LS").Version, "2.0.0.1");
    EXPECT_THAT(blockOf(lines, "LS"),
                ElementsAre("|======== detect LS ========= ", "| Search for LS path in HCSYS.INI",
                            "| /HICAD/LS/=" + shape.folder(), "| LS path = " + shape.folder(),
                            "| LS exe = " + shape.folder() + "bin/shaper.exe", "| LS version = 2.0.0.1",
                            "| LS is installed", "|============================ "));
    EXPECT_EQ(module("SHS").Version, "9.1");
    EXPECT_THAT(blockOf(lines, "SHS"),
                ElementsAre("|======== detect SHS ========= ", "| Search for SHS path in HCSYS.INI",
                            "| /HICAD/SHS/=" + machine("gone"), "| executable file not found", "| Not found.",
                            "| Try to get from registry", "| SHS path found in registry",
                            "| HICAD_SHS_DIR=" + suite.folder(), "| SHS path = " + suite.folder(),
                            "| SHS exe = " + suite.folder() + "bin/shaper.exe", "| SHS version = 9.1",
                            "| SHS module is installed", "|============================ "));
    EXPECT_THAT(blockOf(lines, "MIG"), IsSupersetOf({"|  executable file not found", "| MIG module is NOT installed"}));
    EXPECT_THAT(blockOf(lines, "INTERIO"), IsSupersetOf({"| INTERIO path not found in registry."}));

    // An hcsys.ini above its bound is not read, and the engine log says so.
    const std::string ini = hicad.folder() + "hcsys.ini";
    // Appending the full bound in semicolons makes the file larger than the bound whatever its
    // earlier size. LS, which only hcsys.ini names, then goes undetected.
    orv::testing::writeFile(ini, orv::testing::readFile(ini) + std::string(platform::kMaxSettingsFileBytes, ';'));
    runDetectionPass();
    EXPECT_FALSE(module("LS").Installed);
    EXPECT_THAT(logLines(), ::testing::Contains("*** ERROR! - File " + ini + " is not read: it is larger than " +
                                                std::to_string(platform::kMaxSettingsFileBytes) + " bytes"));
}

// A null hicad means no default key, and a null bootDir means no Setup key. folder and
// networkFolder are the expected HiCAD and network folders.
struct DefaultPathsCase {
    const char* name;
    const char* hicad;   // HiCAD default key's "HICAD"; nullptr: no default key
    const char* network; // its "STD_NETWORK"
    const char* bootDir; // nullptr: no setup key
    std::string folder;
    std::string networkFolder;
};

// Without the variable, the default key's values are taken as they stand. If they are empty, the
// folder is BootDir plus "/Orvelin/", for example "/boot/Orvelin/". Without a Setup key, or
// without the default key, both folders stay empty. HcsysIniPath is hcsys.ini inside the folder,
// or empty.
TEST_F(DetectionTest, HiCADDefaultsWithoutTheVariable) {
    const DefaultPathsCase cases[] = {
        {"values of the default key", "/opt/hicad", "/net/hicad", "/boot", "/opt/hicad", "/net/hicad"},
        {"boot folder when empty", "", "", "/boot", "/boot/Orvelin/", "/boot/Orvelin/"},
        {"unknown boot folder: no folder at all", "", "", nullptr, "", ""},
        {"no default key", nullptr, nullptr, "/boot", "", ""},
    };
    for (const DefaultPathsCase& c : cases) {
        SCOPED_TRACE(c.name);
        hive = {};
        if (c.hicad) hive.text(hiCadKey("Default"), "HICAD", c.hicad).text(hiCadKey("Default"), "STD_NETWORK", c.network);
        if (c.bootDir) hive.text("Software\\Microsoft\\Windows\\CurrentVersion\\Setup", "BootDir", c.bootDir);
        prepareMachine();
        const HiCADEnvironment& env = libraryState().HiCAD;
        EXPECT_FALSE(env.HiCADPresent);
        EXPECT_EQ(env.HiCADFolder, c.folder);
        EXPECT_EQ(env.HiCADNetworkFolder, c.networkFolder);
        EXPECT_EQ(env.HcsysIniPath, c.folder.empty() ? "" : platform::withTrailingSeparator(c.folder) + "hcsys.ini");
    }
}

// Every line ends in CR LF, an empty message gives a bare CR LF, and the two UTF-8 bytes come out
// as the single byte e4.
TEST_F(DetectionTest, DetectionLogLinesAndItsMissingFolder) {
    WriteDetectLog("first");
    WriteDetectLog("");
    WriteDetectLog("\xc3\xa4");
    EXPECT_EQ(orv::testing::readFile(home / "appdata/Orvelin/orv-detect.log"), "first\r\n\r\n\xe4\r\n");
    // The path is built for every line; its folder is never created here.
    ScopedEnv elsewhere("XDG_DATA_HOME", (home / "fresh").c_str());
    WriteDetectLog("lost");
    EXPECT_FALSE(std::filesystem::exists(home / "fresh"));
}

// A quoted program runs to its closing quote, spaces included, and a bare one runs to the first
// space. Backslashes become forward slashes, and an empty command line gives an empty program.
TEST(CommandLineProgram, QuotedOrBare) {
    EXPECT_EQ(commandLineProgram("\"C:\\Programs\\Cart\\bin\\cart.exe\""), "C:/Programs/Cart/bin/cart.exe");
    EXPECT_EQ(commandLineProgram("C:\\Programs\\Cart\\bin\\cart.exe /automation"), "C:/Programs/Cart/bin/cart.exe");
    EXPECT_EQ(commandLineProgram("\"/a b/cart.exe\" -x"), "/a b/cart.exe");
    EXPECT_EQ(commandLineProgram(""), "");
}

} // namespace
} // namespace orv::installer::testing
