// The command script: reading, splitting and validation.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>

#include "detection_fixture.h"
#include "installer/engine/packages/command_script.h"
#include "installer/engine/packages/command_validation.h"
#include "installer/engine/packages/package_installation.h"
#include "installer/engine/base/library_state.h"
#include "testing/zip_archives.h"

namespace orv::installer::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using Strings = std::vector<std::string>;

using CommandScript = EngineTest;

// Each case traces how one line splits. Fields part at ';', arguments also part at spaces unless
// quoted, and spaces around an argument are trimmed, so "abc;removePckg; chairs ; delete " gives
// {"chairs", "delete"}. An init with no argument, or with only an empty one, gets the manufacturer
// plus "_init" ("a b;init" gives "a b_init"), while exit keeps a trailing empty argument. A line
// without ';' is all command, and an empty command field leaves ";x" as the command with no
// arguments.
TEST_F(CommandScript, SplitsManufacturerCommandAndArguments) {
    struct Case {
        const char* line;
        const char* manufacturer;
        const char* command;
        Strings arguments;
    };
    const Case cases[] = {
        {"abc;update;abc_chairs_DE_3;complete", "abc", "update", {"abc_chairs_DE_3", "complete"}},
        {"abc;update;abc_chairs DE;complete", "abc", "update", {"abc_chairs", "DE", "complete"}},
        {"abc;update;\"abc chairs\";complete", "abc", "update", {"abc chairs", "complete"}},
        {"abc;init", "abc", "init", {"abc_init"}},
        {"abc;init;", "abc", "init", {"abc_init"}},
        {"abc;init;abc_base", "abc", "init", {"abc_base"}},
        {"abc;exit;x;", "abc", "exit", {"x", ""}},
        {"abc;addPckg;a;;b", "abc", "addPckg", {"a", "", "b"}},
        {"abc;;x", "abc", ";x", {}},
        {"abc", "", "abc", {}},
        {"", "", "", {}},
        {"a b;init", "a b", "init", {"a b_init"}},
        {"abc;removePckg; chairs ; delete ", "abc", "removePckg", {"chairs", "delete"}},
    };
    for (const Case& c : cases) {
        // All cases share one loop, so the trace names the line that failed.
        SCOPED_TRACE(c.line);
        const ZOPRACommandLine split = splitCommandLine(c.line);
        EXPECT_EQ(split.manufacturer, c.manufacturer);
        EXPECT_EQ(split.command, c.command);
        EXPECT_EQ(split.arguments, c.arguments);
    }
    // joinedArguments goes the other way: an argument holding a space or a quote is quoted with
    // its inner quotes doubled, an empty one stays empty, and all are joined with ';'.
    EXPECT_EQ(joinedArguments({"abc chairs", "x\"y", "", "complete"}), "\"abc chairs\";\"x\"\"y\";;complete");
}

// The script is found beside the package by name with case ignored (ABC_Chairs_DE_3.ZSK for
// abc_chairs_DE_3). Lines may end in \r, \n or \r\n, and a leading number field is dropped. A line
// without one ("abc") stays whole, and the blank line between two \r\n stays as an empty command,
// so six commands come out.
TEST_F(CommandScript, ReadsTheScriptBesideThePackageIgnoringCase) {
    orv::testing::writeFile(home / "updates/ABC_Chairs_DE_3.ZSK",
                            "1;abc;init\r2;abc;update;abc_chairs_DE_3;complete\n"
                            "abc\r\n3;x;exit;delete\r\n\r\n4;m\xe4;exit;delete");
    // A longer suffix does not match, so the count stays at 1 and "other;init" never appears.
    orv::testing::writeFile(home / "updates/abc_chairs_DE_3.zsk.bak", "1;other;init\r\n");
    CreateZOPRACommandsListFromPackage(home / "updates/abc_chairs_DE_3");
    // The byte \xe4 is stored as the character U+00E4 in the list, while the log line below keeps
    // the raw byte.
    EXPECT_THAT(libraryState().CommandList,
                ElementsAre("abc;init", "abc;update;abc_chairs_DE_3;complete", "abc", "x;exit;delete", "",
                            "m\u00e4;exit;delete"));
    EXPECT_THAT(logLines(),
                ElementsAre("Enter function CreateZOPRACommandsListFromPackage",
                            " * get <zsk> file(s) and create the list with commands", " * nr of <zsk> file(s): 1",
                            " *** command 1 : abc;init", " *** command 2 : abc;update;abc_chairs_DE_3;complete",
                            " *** command 3 : abc", " *** command 4 : x;exit;delete", " *** command 5 : ",
                            " *** command 6 : m\xe4;exit;delete", "Exit function CreateZOPRACommandsListFromPackage"));
}

TEST_F(CommandScript, NoScriptGivesAnEmptyList) {
    // A list left from an earlier run must be cleared even when no script is found.
    libraryState().CommandList = {"left from before"};
    std::filesystem::create_directories(home / "updates/abc_x_DE_1.zsk"); // a folder doesn't count
    CreateZOPRACommandsListFromPackage(home / "updates/abc_x_DE_1");
    EXPECT_TRUE(libraryState().CommandList.empty());
    EXPECT_THAT(logLines(), ::testing::Contains(" * nr of <zsk> file(s): 0"));
}

// Validation through the whole installation, with real archives (made with libzip; the
// broken ones have a damaged entry).
class ScriptValidation : public DetectionTest {
protected:
    void SetUp() override {
        DetectionTest::SetUp();
        prepareMachine();
        // The default data folder gives the installation a target, and the updates folder holds
        // every archive the cases name.
        libraryState().DefaultDataFolder = home / "data";
        std::filesystem::create_directories(home.path() / "data");
        std::filesystem::create_directories(home.path() / "updates");
        // Names without ".zip" let the cases show lookup. An init argument names the file as given
        // when that exists, else with ".zip" (init;broken reports broken.zip, init;missing reports
        // missing), and case is ignored (ABC_BASE). An update's base argument is looked up only as
        // given.
        for (const char* name : {"abc_init.zip", "abc_base", "abc_chairs_DE_3.zip", "broken.zip", "broken_base"}) {
            const auto archive = home.path() / "updates" / name;
            orv::testing::writeRawArchive(archive, {{"abc/x.geo", "geometry of x"}});
            // Damaging the entry's stored data makes validation report a CRC error for abc/x.geo,
            // as the crc line below expects.
            if (std::string_view(name).starts_with("broken")) orv::testing::damageBytes(archive, "geometry");
        }
        // Archives refused for what they are, each with its reason.
        orv::testing::writeRawArchive(folder() + "link.zip", {{"abc/x.geo", "x"}, {"abc/l", "../../x", 0120777}});
        // Built by hand because the entry must carry a compression method the library refuses;
        // method 14 is reported as not supported.
        orv::testing::CraftedEntry lzma;
        lzma.name = "abc/x.geo";
        lzma.data = orv::testing::packData("geometry of x", false);
        lzma.data.method = 14;
        orv::testing::writeFile(folder() + "lzma.zip", orv::testing::assembleArchive({lzma}));
        // A copy with method 0, so the name is the only fault left.
        orv::testing::CraftedEntry oem = lzma;
        oem.name = "abc/M\x81nchen\x01.geo"; // code page 437, with a control character
        oem.data.method = 0;
        orv::testing::writeFile(folder() + "oem.zip", orv::testing::assembleArchive({oem}));
        // Not an archive at all, so the reason comes from the ZIP reader: "Not a zip archive".
        orv::testing::writeFile(folder() + "text.zip", "not an archive at all\r\n");
        // bsdtar given the folder as ".": "./" comes first.
        orv::testing::writeFile(home / "dot/abc/x.geo", "geometry of x");
        const std::string bsdtar =
            "cd '" + (home / "dot") + "' && bsdtar -c --format zip -f '" + folder() + "dot.zip' .";
        // This needs bsdtar on the machine; a failing command stops SetUp here.
        ASSERT_EQ(std::system(bsdtar.c_str()), 0);
    }
    // The path ends in '/' so that file names can be appended directly.
    std::string folder() const { return home / "updates/"; }

    // The installation's code, and its validation log from the last line validated. A
    // failing validation must leave the tree as it was and run nothing.
    std::pair<int, Strings> validate(const Strings& script) {
        // Each line gets "1;" because reading the script drops a leading number field.
        std::string text;
        for (const std::string& line : script) text += "1;" + line + "\r\n";
        orv::testing::writeFile(folder() + "abc_v_DE_1.zsk", text);
        // The snapshot is taken before the run, to show that a refused script changes no file.
        const auto before = files();
        clearLog();
        const int code = installPackage(folder() + "abc_v_DE_1");
        Strings log = logLines();
        // The first execution line ("Command: ") or the result line marks the end of validation;
        // everything from it on is cut below.
        const auto end = std::find_if(log.begin(), log.end(), [](const std::string& l) {
            return l.starts_with("Command: ") || l.starts_with("ZOPRA packages installation returned : ");
        });
        if (code < 0) {
            EXPECT_EQ(files(), before);
            // Comparing against "" when nothing matched makes a missing result line fail the check
            // instead of dereferencing end. A result line that comes first shows that no command
            // ran.
            EXPECT_EQ(end == log.end() ? "" : *end, "ZOPRA packages installation returned : " + std::to_string(code))
                << "nothing ran";
        }
        log.erase(end, log.end());
        const auto last = std::find_if(log.rbegin(), log.rend(), [](const std::string& l) {
            return l.starts_with("*** Command: ");
        });
        // last.base() - 1 is the forward iterator of that last "*** Command: " line itself, so the
        // kept log starts at its header. Without such a line the whole log stays.
        if (last != log.rend()) log.erase(log.begin(), last.base() - 1);
        return {code, log};
    }

    std::map<std::string, std::string> files() const {
        std::map<std::string, std::string> all;
        // The map is keyed by path, so comparing two snapshots ignores the order of traversal. The
        // log file is left out because every run writes to it.
        for (const auto& entry : std::filesystem::recursive_directory_iterator(home.path()))
            if (entry.is_regular_file() && entry.path() != logFile)
                all[entry.path()] = orv::testing::readFile(entry.path());
        return all;
    }
};

TEST_F(ScriptValidation, EveryCodeWithItsLines) {
    const std::string ok = "*** INSTALL SCRIPT OK!";
    const std::string stars = "***********************";
    // A failure writes three lines, each prefixed with its code: the reason, the command, then the
    // item at fault.
    const auto failed = [](int code, const std::string& reason, const std::string& command, const std::string& item) {
        const std::string prefix = "*** ERROR! (" + std::to_string(code) + ") - ";
        return Strings{prefix + reason, prefix + "ZOPRACommand: " + command, prefix + item};
    };
    const auto parameter = [&](const std::string& command, const std::string& word) {
        return failed(-4, "install script: invalid parameter", command, "ZOPRAParameter: " + word);
    };
    const auto missing = [&](const std::string& command, const std::string& file) {
        // A missing archive is reported with its full path, so the expected line is built from
        // folder().
        return failed(-10, "ZIP install archive: file not found", command, "ZOPRAPackage: " + folder() + file);
    };
    // The reason follows the block of three.
    const auto unsound = [&](const std::string& command, const std::string& file, const std::string& reason) {
        Strings lines = failed(-11, "ZIP install archive: file is not a valid zip file", command,
                               "ZOPRAPackage: " + folder() + file);
        lines.push_back("*** ERROR! (-11) - reason: " + reason);
        return lines;
    };
    const std::string crc = "\"abc/x.geo\": CRC error";
    // Some missing arguments end in a single line instead: "abc;exit" lacks argument 0, and
    // addPckg or removePckg with one argument lacks argument 1.
    const auto unexpected = [](const std::string& message) { return Strings{"*** ERROR! (-4) - " + message}; };
    struct Case {
        Strings script;
        int code;
        Strings lines; // after "*** Command: " of the last line looked at
    };
    // Validation stops at the first failing line, so in {"abc;init", ""} the empty line is the
    // last one looked at and yields -3 with an empty manufacturer. Commands and the update's
    // closing "complete" are matched with case. A manufacturer of "..", "." or "", or one holding
    // '/', '\\', ':' or a tab, is refused as a parameter. A parameter made of several arguments is
    // shown joined, as "a;b;c;complete".
    const Case cases[] = {
        {{"abc;init"}, 0, {ok, stars}},
        {{"abc;init;abc_base"}, 0, {ok, stars}},
        {{"abc;init;ABC_BASE"}, 0, {ok, stars}},
        {{"abc;update;abc_chairs_DE_3;complete"}, 0, {ok, stars}},
        {{"abc;update;abc_chairs_DE_3;abc_base;complete"}, 0, {ok, stars}},
        {{"abc;removePckg;chairs;keep"}, 0, {ok, stars}},
        {{"abc;addPckg;abc_init;autoload"},
         0,
         {"*** Do not check any more the zip file for addPckg command", ok, stars}},
        {{"abc;exit;deregister", "abc;exit;delete"}, 0, {ok, stars}},
        {{"abc;Update;abc_chairs_DE_3;complete"},
         -3,
         {"*** ERROR! (-3) - install script: invalid funtion", "*** ERROR! (-3) - ZOPRAManufacturer: abc",
          "*** ERROR! (-3) - ZOPRACommand: Update"}},
        {{"abc;init", ""},
         -3,
         {"*** ERROR! (-3) - install script: invalid funtion", "*** ERROR! (-3) - ZOPRAManufacturer: ",
          "*** ERROR! (-3) - ZOPRACommand: "}},
        {{"abc;update;abc_chairs_DE_3;Complete"}, -4, parameter("update", "Complete")},
        {{"abc;update;abc_chairs_DE_3;abc_base;completed"}, -4, parameter("update", "completed")},
        {{"abc;update;abc_chairs_DE_3"}, -4, parameter("update", "abc_chairs_DE_3")},
        {{"abc;update;a;b;c;complete"}, -4, parameter("update", "a;b;c;complete")},
        {{"abc;init", "abc;init", "abc;addPckg;chairs;manual"}, -4, parameter("addPckg", "manual")},
        {{"abc;exit;remove"}, -4, parameter("exit", "remove")},
        {{"abc;exit"}, -4, unexpected("List index out of bounds (0)")},
        {{"abc;addPckg;chairs"}, -4, unexpected("List index out of bounds (1)")},
        {{"abc;removePckg;chairs"}, -4, unexpected("List index out of bounds (1)")},
        {{"..;exit;delete"}, -4, parameter("exit", "..")},
        {{".;exit;delete"}, -4, parameter("exit", ".")},
        {{";exit;delete"}, -4, parameter("exit", "")},
        {{"a/b;exit;delete"}, -4, parameter("exit", "a/b")},
        {{"a\\b;init"}, -4, parameter("init", "a\\b")},
        {{"c:;exit;delete"}, -4, parameter("exit", "c:")},
        {{"a\tb;exit;delete"}, -4, parameter("exit", "a\tb")},
        {{"abc;removePckg;../x;delete"}, -4, parameter("removePckg", "../x")},
        {{"abc;removePckg;\"\";delete"}, -4, parameter("removePckg", "")},
        {{"abc;init;\"a\x01z\""}, -4, parameter("init", "a\x01z")},
        {{"abc;update;abc_chairs_DE_3;..;complete"}, -4, parameter("update", "..")},
        {{"abc;init;missing"}, -10, missing("init", "missing")},
        {{"abc;update;missing;complete"}, -10, missing("update", "missing.zip")},
        {{"abc;update;abc_chairs_DE_3;abc_chairs_DE_3;complete"}, -10, missing("update", "abc_chairs_DE_3")},
        {{"abc;init;broken"}, -11, unsound("init", "broken.zip", crc)},
        {{"abc;update;broken;complete"}, -11, unsound("update", "broken.zip", crc)},
        {{"abc;init;broken_base"}, -11, unsound("init", "broken_base", crc)},
        {{"abc;update;abc_chairs_DE_3;broken_base;complete"}, -11, unsound("update", "broken_base", crc)},
        {{"abc;init;link"}, -11, unsound("init", "link.zip", "entry \"abc/l\": a symbolic link")},
        {{"abc;init;lzma"},
         -11,
         unsound("init", "lzma.zip", "entry \"abc/x.geo\": compression method 14 is not supported")},
        {{"abc;init;oem"},
         -11,
         unsound("init", "oem.zip", "entry \"abc/M\\x81nchen\\x01.geo\": its name holds a control character")},
        {{"abc;init;text"},
         -11,
         unsound("init", "text.zip",
                 "\"" + folder() + "text.zip\" is not a readable ZIP archive: Not a zip archive")},
        {{"abc;init;dot"}, 0, {ok, stars}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script.back());
        const auto [code, lines] = validate(c.script);
        EXPECT_EQ(code, c.code);
        // validate's log starts at the last "*** Command: " line, so the expectation is built the
        // same way.
        Strings expected{"*** Command: " + c.script.back()};
        expected.insert(expected.end(), c.lines.begin(), c.lines.end());
        EXPECT_THAT(lines, ElementsAreArray(expected));
    }
}

// A missing script and an empty one both give -1 with the same lines; only the count of script
// files differs.
TEST_F(ScriptValidation, NoScriptOrAnEmptyOneIsMinusOne) {
    // false comes first so that the no-script pass runs before the empty file is written; the
    // other order would leave that file in place for the no-script pass.
    for (const bool empty : {false, true}) {
        SCOPED_TRACE(empty ? "empty script" : "no script");
        if (empty) orv::testing::writeFile(folder() + "abc_none_DE_1.zsk", "");
        clearLog();
        EXPECT_EQ(installPackage(folder() + "abc_none_DE_1"), -1);
        EXPECT_THAT(logLines(),
                    ElementsAre("Start ZOPRA packages installation", "create commands list",
                                "Enter function CreateZOPRACommandsListFromPackage",
                                " * get <zsk> file(s) and create the list with commands",
                                std::string(" * nr of <zsk> file(s): ") + (empty ? "1" : "0"),
                                "Exit function CreateZOPRACommandsListFromPackage",
                                "*** ERROR! (-1) - install script: file not found", "***********************",
                                "ZOPRA packages installation returned : -1", "Finish ZOPRA packages installation", ""));
    }
}

} // namespace
} // namespace orv::installer::testing
