// Readers and editors of the applications' configuration files: per editor a table of
// file contents before and after, result and log lines.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>

#include "engine_fixture.h"
#include "foundation/core/exceptions.h"
#include "installer/engine/config_files/config_editors.h"
#include "platform/core/files.h"

namespace orv::installer::testing {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using orv::testing::readFile;
using orv::testing::writeFile;

struct EditCase {
    // Label passed to SCOPED_TRACE, so a failing expectation names the row it came from.
    const char* what;
    std::string before;
    std::string argument;
    bool result;
    std::optional<std::string> after; // nullopt: byte for byte as before
    // Compared whole and in order through ElementsAreArray, so an empty vector means the call must
    // log nothing at all.
    std::vector<std::string> lines;
};

// Fixture for the reader and editor tests; every row works on the one file named by cfg below the
// test's home.
class ConfigEditors : public EngineTest {
protected:
    // Each row overwrites cfg and clears the log, so the three checks see only that row's call.
    // Editors take the file and the argument and return whether they succeeded; an editor with
    // another signature is wrapped first, as RemoveToken is below.
    void runCases(const std::function<bool(const std::string&, const std::string&)>& editor,
                  const std::vector<EditCase>& cases) {
        for (const EditCase& c : cases) {
            SCOPED_TRACE(c.what);
            writeFile(cfg, c.before);
            clearLog();
            EXPECT_EQ(editor(cfg, c.argument), c.result);
            // value_or(before) turns an unset after into "the file is left byte for byte as
            // written", which is how rows assert that nothing was written.
            EXPECT_EQ(readFile(cfg), c.after.value_or(c.before));
            EXPECT_THAT(logLines(), ElementsAreArray(c.lines));
        }
    }
    // The error line of an editor that finds no entry line to add to.
    std::string notFound(const std::string& entry) const {
        // The entry is the key, '=' and the value as the editor rebuilt the line. For a file line
        // "App.QZ.Data.Profile = a;b" the quoted text is "app.qz.data.profile=a;b", which then
        // matches no line of the file.
        return "| *** ERROR! The line \"" + entry + "\" was not found in \"" + cfg + "\"; nothing was written";
    }
    // Its full path also appears inside several expected log lines.
    std::string cfg = home / "app/etc/startup/default.cfg";
};

// ReadCfgValue matches the key ignoring case and blanks, takes the first matching line and trims
// the value. ReadCfgValueRaw matches only "key=" and returns the text after '=' untouched, so
// "App.QZ.Data.Profile = a;b" gives "a;b" and " a;b". Further '=' stay in the value, a longer key
// such as profile.path does not count, and a line without '=' gives "".
TEST_F(ConfigEditors, ReadersFindTheFirstEntryOfTheKey) {
    struct Case {
        const char* what;
        std::string text;
        const char* value;
        const char* raw;
    };
    // A lone CR ends a line as well. The zero-byte row passes its length of 27 because building
    // from a C string would stop at the embedded zero; the readers also stop there and never see
    // the later entry. A byte-order mark before the key hides that line. The Windows-1252 row
    // expects the value back in UTF-8 from both readers.
    const Case cases[] = {
        {"blanks around =", "App.QZ.Data.Profile = a;b\r\n", "a;b", " a;b"},
        {"blank inside the name", "app.qz. data.profile=x\r\n", "x", ""},
        {"first of two", "app.qz.data.profile=one\napp.qz.data.profile=two\n", "one", "one"},
        {"further = belong to the value", "app.qz.data.profile=a=b \r\n", "a=b", "a=b "},
        {"other name", "app.qz.data.profile.path=x\r\n", "", ""},
        {"no =", "app.qz.data.profile\r\n", "", ""},
        {"CR endings", "x=1\rapp.qz.data.profile=cr\r", "cr", "cr"},
        {"zero byte ends the text", std::string("x=1\n\0app.qz.data.profile=z\n", 27), "", ""},
        {"byte-order mark is part of the first line", "\xEF\xBB\xBF" "app.qz.data.profile=b\r\n", "", ""},
        {"Windows-1252 value", "app.qz.data.profile=M\xFC" "ller\r\n", "M\xC3\xBCller", "M\xC3\xBCller"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writeFile(cfg, c.text);
        EXPECT_EQ(ReadCfgValue(cfg, kProfileKey), c.value);
        EXPECT_EQ(ReadCfgValueRaw(cfg, kProfileKey), c.raw);
    }
    // A missing file gives an empty string from both readers, not an exception.
    EXPECT_EQ(ReadCfgValue(home / "missing.cfg", kProfileKey), "");
    EXPECT_EQ(ReadCfgValueRaw(home / "missing.cfg", kProfileKey), "");
}

// On disk the name is Default.CFG, but cfg asks for default.cfg; the reader still finds the file.
TEST_F(ConfigEditors, ReaderFindsTheFileIgnoringCase) {
    writeFile(home / "app/etc/startup/Default.CFG", "app.qz.data.profile=x\r\n");
    EXPECT_EQ(ReadCfgValue(cfg, kProfileKey), "x");
}

// AddToken upper-cases the id and appends it after ';'. It rewrites the key in lower case, ends
// every line with CRLF, including a last line that had no break, and edits only the first key
// line. Presence is tested per whole entry ignoring case, so "ab" is not found in "xab". A blank
// id counts as nothing to add and returns true.
TEST_F(ConfigEditors, AddToken) {
    // The "updated" log line quotes the entry as it was before the edit, not the new text.
    const std::string updatedAB = "   -> app.qz.data.profile=a;b updated";
    // When the line has blanks around '=' or the key is absent, the rebuilt "key=value" text is
    // looked up, not found, and the call fails without writing.
    runCases(AddToken, {
        {"empty value", "app.qz.data.profile=\r\n", "mx", true, "app.qz.data.profile=MX\r\n",
         {"   -> app.qz.data.profile= updated"}},
        {"appended, last line without break", "app.qz.data.profile=a;b", "mx", true,
         "app.qz.data.profile=a;b;MX\r\n", {updatedAB}},
        {"present in other case", "app.qz.data.profile=a;b;MX\r\n", "mx", true, std::nullopt,
         {"   -> No need to update"}},
        {"first entry is a whole entry too", "app.qz.data.profile=a;b\r\n", "a", true, std::nullopt,
         {"   -> No need to update"}},
        {"a tail of a longer entry is not the entry", "app.qz.data.profile=xab\r\n", "ab", true,
         "app.qz.data.profile=xab;AB\r\n", {"   -> app.qz.data.profile=xab updated"}},
        {"key in other case, other lines kept as read", "x = 1\nApp.Qz.Data.Profile=a;b\r\n\r\nlast", "mx", true,
         "x = 1\r\napp.qz.data.profile=a;b;MX\r\n\r\nlast\r\n", {updatedAB}},
        {"only the first of two lines", "app.qz.data.profile=a;b\r\napp.qz.data.profile=c\r\n", "mx", true,
         "app.qz.data.profile=a;b;MX\r\napp.qz.data.profile=c\r\n", {updatedAB}},
        {"blanks around = : the line isn't found again, nothing is written", "App.QZ.Data.Profile = a;b\r\n", "mx",
         false, std::nullopt, {notFound("app.qz.data.profile=a;b")}},
        {"no entry: nothing to replace, nothing is written", "x=1\r\n", "mx", false, std::nullopt,
         {notFound("app.qz.data.profile=")}},
        {"empty id is never written", "app.qz.data.profile=a\r\n", " ", true, std::nullopt,
         {"   -> No need to update"}},
    });
}

// Unlike AddToken, a blank right after '=' is still matched through the raw value; the rewritten
// line drops that blank, while the log line keeps it.
TEST_F(ConfigEditors, AddTokenToRegistration) {
    runCases(AddTokenToRegistration, {
        {"blank after = found through the raw value", "app.qz.data.profile= a;b\r\n", "mx", true,
         "app.qz.data.profile=a;b;MX\r\n", {"   -> app.qz.data.profile= a;b updated"}},
        {"empty value", "app.qz.data.profile=\r\n", "mx", true, "app.qz.data.profile=MX\r\n",
         {"   -> app.qz.data.profile= updated"}},
        {"present", "app.qz.data.profile=a;MX;b\r\n", "Mx", true, std::nullopt, {"   -> No need to update"}},
        {"tail of a longer entry", "app.qz.data.profile=xab\r\n", "ab", true, "app.qz.data.profile=xab;AB\r\n",
         {"   -> app.qz.data.profile=xab updated"}},
        {"no entry: nothing is written", "x=1\r\n", "mx", false, std::nullopt, {notFound("app.qz.data.profile=")}},
    });
}

// AddTokenList lower-cases the added entries, e.g. "Abc;XYZ" becomes "abc;xyz". A list already
// present as a consecutive run, ignoring case, leaves the file as it is. Success writes no log
// line; only the missing-entry error is logged.
TEST_F(ConfigEditors, AddTokenList) {
    runCases(AddTokenList, {
        {"empty value", "app.qz.data.profile=\r\n", "Abc;XYZ", true, "app.qz.data.profile=abc;xyz\r\n", {}},
        {"appended", "app.qz.data.profile=a;b\r\n", "c;d", true, "app.qz.data.profile=a;b;c;d\r\n", {}},
        {"present as a run", "app.qz.data.profile=a;B;c\r\n", "b;C", true, std::nullopt, {}},
        {"tail of a longer entry", "app.qz.data.profile=xab\r\n", "ab", true, "app.qz.data.profile=xab;ab\r\n", {}},
        {"no entry: nothing is written", "x=1\r\n", "a", false, std::nullopt, {notFound("app.qz.data.profile=")}},
    });
}

// RemoveToken removes the whole entry equal to the token, ignoring case, and lower-cases the
// entries that remain: "A;B;C" without "b" becomes "a;c". Removing the only entry leaves "key=".
// The log quotes the token in upper case and the line as read.
TEST_F(ConfigEditors, RemoveToken) {
    // RemoveToken returns nothing, so the lambda reports true and only the file and the log lines
    // decide each row.
    const auto remove = [](const std::string& file, const std::string& token) {
        RemoveToken(file, token);
        return true;
    };
    // With a blank before '=', the token is reported as found in the rebuilt line, but that line
    // is not found again, so no "updated" line follows and the file stays unchanged.
    runCases(remove, {
        {"middle entry", "app.qz.data.profile=A;B;C\r\n", "b", true, "app.qz.data.profile=a;c\r\n",
         {"*  <B> was found in <app.qz.data.profile=A;B;C>", "   -> app.qz.data.profile=A;B;C updated"}},
        {"last entry leaves no final ;", "app.qz.data.profile=A;C\r\n", "C", true, "app.qz.data.profile=a\r\n",
         {"*  <C> was found in <app.qz.data.profile=A;C>", "   -> app.qz.data.profile=A;C updated"}},
        {"only entry", "x\r\napp.qz.data.profile=abc\r\n", "ABC", true, "x\r\napp.qz.data.profile=\r\n",
         {"*  <ABC> was found in <app.qz.data.profile=abc>", "   -> app.qz.data.profile=abc updated"}},
        {"longer entry only", "app.qz.data.profile=xab\r\n", "ab", true, std::nullopt,
         {"*  <AB> was not found in <app.qz.data.profile=xab>", "   -> No need to update"}},
        {"longer entry before the equal one", "app.qz.data.profile=XAB;AB;c\r\n", "ab", true,
         "app.qz.data.profile=xab;c\r\n",
         {"*  <AB> was found in <app.qz.data.profile=XAB;AB;c>", "   -> app.qz.data.profile=XAB;AB;c updated"}},
        {"blank after =", "app.qz.data.profile= A;B\r\n", "a", true, "app.qz.data.profile=b\r\n",
         {"*  <A> was found in <app.qz.data.profile= A;B>", "   -> app.qz.data.profile= A;B updated"}},
        {"blank before = : the line isn't found again, so nothing is updated", "app.qz.data.profile =A;B\r\n", "a",
         true, std::nullopt, {"*  <A> was found in <app.qz.data.profile=A;B>"}},
    });
}

// Where the other editors log an error and return false, RemoveToken throws: EFOpenError for a
// missing file and EFCreateError for a read-only one. In the read-only case the file keeps its
// contents.
TEST_F(ConfigEditors, RemoveTokenRaisesFileErrors) {
    EXPECT_THROW(RemoveToken(home / "missing.cfg", "a"), EFOpenError);
    writeFile(cfg, "app.qz.data.profile=a;b\r\n");
    // ASSERT stops the test if the flag cannot be set, since the following expectation would then
    // prove nothing.
    ASSERT_TRUE(platform::setReadOnly(cfg, true));
    EXPECT_THROW(RemoveToken(cfg, "a"), EFCreateError);
    EXPECT_EQ(readFile(cfg), "app.qz.data.profile=a;b\r\n");
}

// AddProfilePath replaces the whole path list with the one path. It keeps the path's case, turns
// backslashes into '/', adds a final '/' and appends the key line when it is missing. A path
// already listed, compared ignoring case and separators, leaves the file untouched, while a longer
// path with the same ending does not count as the same path.
TEST_F(ConfigEditors, AddProfilePath) {
    runCases(AddProfilePath, {
        {"replaces the list, keeps the case", "app.qz.data.profile.path=c:\\old\\profiles\\\r\n", "/Data/Profiles",
         true, "app.qz.data.profile.path=/Data/Profiles/\r\n", {}},
        {"appended without the key", "x=1\r\n", "/Data/Profiles/", true,
         "x=1\r\napp.qz.data.profile.path=/Data/Profiles/\r\n", {}},
        {"first line replaced in place", "app.qz.data.profile.path=/old/\r\nx=1\r\n", "/new", true,
         "app.qz.data.profile.path=/new/\r\nx=1\r\n", {}},
        {"present ignoring case and separators", "app.qz.data.profile.path=/a/;\\data\\profiles\\\r\n",
         "/Data/Profiles", true, std::nullopt, {}},
        {"a longer path ending alike is another path", "app.qz.data.profile.path=/x/a/profiles/\r\n", "/a/profiles",
         true, "app.qz.data.profile.path=/a/profiles/\r\n", {}},
        {"Windows path arriving from outside", "x=1\r\n", "D:\\Data\\profiles", true,
         "x=1\r\napp.qz.data.profile.path=D:/Data/profiles/\r\n", {}},
    });
}

// The registration file is stored as given, with no final '/', and compared ignoring case. When
// the key was absent, the log quotes the empty "key=" line.
TEST_F(ConfigEditors, SetProfileRegistration) {
    runCases(SetProfileRegistration, {
        {"appended, case kept", "x=1\r\n", "/Data/profiles/default.profiles", true,
         "x=1\r\napp.qz.data.profile.registration=/Data/profiles/default.profiles\r\n",
         {"   -> app.qz.data.profile.registration= updated"}},
        {"same path in other case", "app.qz.data.profile.registration=/data/profiles/default.profiles\r\n",
         "/DATA/profiles/default.profiles", true, std::nullopt, {"   -> No need to update"}},
        {"replaced", "app.qz.data.profile.registration=/old.profiles\r\ny\r\n", "/new.profiles", true,
         "app.qz.data.profile.registration=/new.profiles\r\ny\r\n",
         {"   -> app.qz.data.profile.registration=/old.profiles updated"}},
    });
}

// The key is matched ignoring case and blanks around '=', and the log shows the line in that
// rebuilt form. The returned path has backslashes turned into '/', while the logged value keeps
// them.
TEST_F(ConfigEditors, GetProfileRegistration) {
    std::string file;
    writeFile(cfg, "App.QZ.Data.Profile.Registration = \\data\\default.profiles\r\n");
    EXPECT_TRUE(GetProfileRegistration(cfg, file));
    EXPECT_EQ(file, "/data/default.profiles");
    EXPECT_THAT(logLines(),
                ElementsAre(" szLine= <app.qz.data.profile.registration=\\data\\default.profiles>",
                            "  app.qz.data.profile.registration key was found in <" + cfg + ">",
                            "  app.qz.data.profile.registration key value = \\data\\default.profiles"));

    clearLog();
    writeFile(cfg, "x=1\r\n");
    EXPECT_FALSE(GetProfileRegistration(cfg, file));
    EXPECT_EQ(file, "");
    EXPECT_THAT(logLines(), ElementsAre(" szLine= <app.qz.data.profile.registration=>",
                                        "  app.qz.data.profile.registration key was not found in <" + cfg + ">"));

    clearLog();
    // Preset, so the check proves that a missing file clears the out parameter instead of leaving
    // it untouched.
    file = "old";
    EXPECT_FALSE(GetProfileRegistration(home / "missing.cfg", file));
    EXPECT_EQ(file, "");
    ASSERT_EQ(logLines().size(), 1u);
    EXPECT_THAT(logLines()[0], HasSubstr("*** ERROR! Cannot open file"));
    // Unlike the editors' error lines, this error carries no leading "|".
    EXPECT_FALSE(logLines()[0].starts_with("|"));
}

// Every editor fails on a missing file with a single error line and does not create the file.
TEST_F(ConfigEditors, MissingFileIsAnError) {
    const std::string missing = home / "missing.cfg";
    // A braced list deduces one std::initializer_list type, so this only compiles while all five
    // editors share one function type.
    for (const auto& editor : {AddToken, AddTokenToRegistration, AddTokenList, AddProfilePath,
                               SetProfileRegistration}) {
        clearLog();
        EXPECT_FALSE(editor(missing, "mx"));
        ASSERT_EQ(logLines().size(), 1u);
        EXPECT_THAT(logLines()[0], HasSubstr("| *** ERROR! Cannot open file \"" + missing + "\""));
        EXPECT_FALSE(fs::exists(missing));
    }
}

// The argument carries a CRLF followed by a second entry line. Every editor refuses it: it returns
// false, leaves the file as it was and logs only the text before the break, followed by "...".
TEST_F(ConfigEditors, ALineBreakInTheTextIsRefused) {
    const std::string text = "app.qz.data.profile=a\r\n";
    for (const auto& editor : {AddToken, AddTokenToRegistration, AddTokenList, AddProfilePath,
                               SetProfileRegistration}) {
        writeFile(cfg, text);
        clearLog();
        EXPECT_FALSE(editor(cfg, "mx\r\napp.qz.data.profile.registration=/elsewhere"));
        EXPECT_EQ(readFile(cfg), text);
        ASSERT_EQ(logLines().size(), 1u);
        EXPECT_EQ(logLines()[0], "| *** ERROR! \"mx...\" holds a line break");
    }
}

// A read-only file fails only when a write is actually needed. An id already present returns true
// without writing, while a real change fails with "Cannot create file". After ClearReadOnly the
// same change goes through.
TEST_F(ConfigEditors, ReadOnlyFileIsWrittenOnlyAfterClearReadOnly) {
    const std::string text = "app.qz.data.profile=a\r\n";
    writeFile(cfg, text);
    ASSERT_TRUE(platform::setReadOnly(cfg, true));
    EXPECT_TRUE(AddToken(cfg, "a")) << "nothing to change: no write";
    EXPECT_FALSE(AddToken(cfg, "mx"));
    EXPECT_THAT(logLines().back(), HasSubstr("| *** ERROR! Cannot create file"));
    EXPECT_FALSE(AddProfilePath(cfg, "/p"));
    EXPECT_EQ(readFile(cfg), text);

    ClearReadOnly(cfg);
    EXPECT_FALSE(platform::isReadOnly(cfg));
    EXPECT_TRUE(AddToken(cfg, "mx"));
    EXPECT_EQ(readFile(cfg), "app.qz.data.profile=a;MX\r\n");
    // For a missing file ClearReadOnly must simply return, without throwing or creating anything.
    ClearReadOnly(home / "missing.cfg"); // nothing to do
}

// The argument arrives in UTF-8 and the written line holds the Windows-1252 byte, the reverse of
// the conversion the readers apply. The path also gets its final '/'.
TEST_F(ConfigEditors, NewLinesAreWrittenInWindows1252) {
    writeFile(cfg, "app.qz.data.profile.path=/x/\r\n");
    EXPECT_TRUE(AddProfilePath(cfg, "/D\xC3\xA4ten")); // "/Däten"
    EXPECT_EQ(readFile(cfg), "app.qz.data.profile.path=/D\xE4ten/\r\n");
}

// The version is the largest folder name that reads as a number. "0" alone counts as no version.
// "+7" is read as 7, and a name too large to fit, "99999999999", loses to "2". When nothing
// qualifies, the out parameter is set to "". The file "50", written in every row, would outrank
// the folders if files counted.
TEST_F(ConfigEditors, OfmlDataVersionIsTheHighestNumberedSubfolder) {
    struct Case {
        std::vector<std::string> folders;
        bool found;
        const char* version;
    };
    const Case cases[] = {
        {{"1", "12", "3", "old"}, true, "12"},
        {{"0", "old"}, false, ""},
        {{"-5", "+7", "1x"}, true, "7"},
        {{"99999999999", "2"}, true, "2"},
        {{}, false, ""},
    };
    for (const Case& c : cases) {
        // A fresh directory per row, so folders from one row cannot reach the next.
        orv::testing::TempDir data;
        for (const std::string& name : c.folders) fs::create_directories(data.path() / name);
        writeFile(data.path() / "50", "a file, not a folder");
        clearLog();
        std::string version = "old";
        EXPECT_EQ(GetOfmlDataVersion(data.path().string(), version), c.found);
        EXPECT_EQ(version, c.version);
        const std::string result = c.found ? std::string("  -> Version: ") + c.version : "  -> No Version found";
        EXPECT_THAT(logLines(), ElementsAre("  -> Get OFML data version:", "     Path: " + data.path().string(), result));
    }
    std::string version;
    // A missing data path returns false.
    EXPECT_FALSE(GetOfmlDataVersion(home / "missing", version));
}

} // namespace
} // namespace orv::installer::testing
