// The registry access class: path rules, value types, listing, access restrictions,
// persistence in the hive file.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "platform/registry/hive_file.h"
#include "platform/registry/reg_script.h"
#include "platform/registry/registry.h"
#include "testing/temp_dir.h"

using namespace orv::platform;
using orv::testing::readFile;
using orv::testing::ScopedEnv;
using orv::testing::TempDir;
using orv::testing::writeFile;

namespace {

// Each test gets its own hive folder.
class RegistryTest : public ::testing::Test {
protected:
    // Member order matters: dir is built first, so env can point ORV_REGISTRY_DIR at it and
    // userHive can name the file inside it.
    TempDir dir;
    // Restores the variable when the fixture ends; every Registry made in a test finds its hives
    // in dir.
    ScopedEnv env{"ORV_REGISTRY_DIR", dir.path().c_str()};
    // The hive behind a default-constructed Registry; the tests write it directly and reload it to
    // see what was saved.
    std::string userHive = dir / "user.reg";

    // The tree as a fresh process would load it from the file.
    std::unique_ptr<RegKey> reloaded() { return parseHive(readFile(userHive), "HKEY_CURRENT_USER"); }
};

// ok is openKey's result; when it is false, the current path must stay where before left it.
struct PathCase {
    const char* before; // opened first (without creating) when not null
    const char* key;
    bool create;
    bool ok;
    const char* path; // current path afterwards
};

// Paths ignore case, a leading backslash makes them absolute, and ".", ".." and "/" are plain name
// characters, never path steps.
TEST_F(RegistryTest, PathRules) {
    const PathCase cases[] = {
        {nullptr, "\\Software\\Orvelin", false, true, "Software\\Orvelin"},
        {nullptr, "\\SOFTWARE\\orvelin", false, true, "SOFTWARE\\orvelin"},      // ignoring case
        {nullptr, "Software\\Orvelin", false, true, "Software\\Orvelin"},        // relative to the root
        {"\\Software", "Orvelin", false, true, "Software\\Orvelin"},              // relative after absolute
        {"\\Software", "\\Software", false, true, "Software"},                   // absolute stays absolute
        {nullptr, "\\Software\\Orvelin\\", false, true, "Software\\Orvelin"},    // trailing '\' ignored
        {nullptr, "\\Software\\Orvelin\\\\", true, false, ""},                   // only one is
        {nullptr, "\\Software\\\\Orvelin", false, false, ""},                    // empty inner component
        {nullptr, "\\Software\\\\Orvelin", true, false, ""},
        {nullptr, "\\", false, true, ""},
        {"\\Software\\Orvelin", "", false, true, "Software\\Orvelin"},           // "" is the current key
        {nullptr, "\\Software\\Missing", false, false, ""},
        {nullptr, "\\Software\\New\\Deeper", true, true, "Software\\New\\Deeper"},
        {nullptr, "\\Software\\..", true, true, "Software\\.."},                 // ".." is a plain name
        {"\\Software", ".\\x/y z", true, true, "Software\\.\\x/y z"},
    };
    for (const PathCase& c : cases) {
        SCOPED_TRACE(std::string(c.before ? c.before : "-") + " then " + c.key);
        Registry setup;
        // Software\Orvelin is made by a separate object, so reg starts with an empty current path.
        ASSERT_TRUE(setup.openKey("\\Software\\Orvelin", true));
        Registry reg;
        if (c.before) {
            ASSERT_TRUE(reg.openKey(c.before, false));
        }
        EXPECT_EQ(reg.openKey(c.key, c.create), c.ok);
        // On failure the expected path is before without its leading backslash, or "" without
        // before, so a failed open keeps the previous key.
        if (c.ok) EXPECT_EQ(reg.currentPath(), c.path);
        else EXPECT_EQ(reg.currentPath(), c.before ? std::string(c.before).substr(1) : "");
    }
    // ".." created a child of Software; nothing went to the root or was made from "\\".
    Registry reg;
    ASSERT_TRUE(reg.openKey("\\Software", false));
    // "." came from ".\\x/y z" and ".." from the create case; subkeys are listed sorted ignoring
    // case.
    EXPECT_EQ(reg.getKeyNames(), (std::vector<std::string>{".", "..", "New", "Orvelin"}));
    ASSERT_TRUE(reg.openKey("\\", false));
    // The root holds only Software: neither ".." nor "\\" made anything outside it.
    EXPECT_EQ(reg.getKeyNames(), std::vector<std::string>{"Software"});
}

// A missing value reads as "" through readString, but readInteger and readBinaryData throw; value
// names ignore case, so "N" finds "n".
TEST_F(RegistryTest, TypedValues) {
    Registry reg;
    ASSERT_TRUE(reg.openKey("\\Software\\T", true));
    EXPECT_EQ(reg.readString("missing"), "");
    EXPECT_THROW(reg.readInteger("missing"), orv::ERegistryException);
    EXPECT_THROW(reg.readBinaryData("missing"), orv::ERegistryException);

    reg.writeInteger("n", -1);
    EXPECT_EQ(reg.readInteger("N"), -1);
    // A type mismatch raises ERegistryException with the value's name in the message.
    try {
        reg.readString("n");
        ADD_FAILURE() << "a DWORD read as text must raise";
    } catch (const orv::Exception& e) {
        EXPECT_STREQ(orv::exceptionClassName(e), "ERegistryException");
        EXPECT_STREQ(e.what(), "Invalid data type for 'n'");
    }
    reg.writeString("s", "text");
    EXPECT_THROW(reg.readInteger("s"), orv::ERegistryException);
    EXPECT_THROW(reg.readBinaryData("s"), orv::ERegistryException);
    reg.writeExpandString("e", "%HOME%\\x");
    EXPECT_EQ(reg.readString("e"), "%HOME%\\x");
    EXPECT_EQ(reg.getDataType("e"), ValueType::ExpandString);
    reg.writeQWord("q", 0x1122334455667788ULL);
    EXPECT_EQ(reg.readQWord("q"), 0x1122334455667788ULL);
    EXPECT_THROW(reg.readInteger("q"), orv::ERegistryException);

    // Multi-strings are raw bytes: "a", NUL, "b", NUL, NUL in UTF-16.
    const std::string multi("a\0\0\0b\0\0\0\0\0", 10);
    reg.writeMultiString("m", multi);
    EXPECT_EQ(reg.getDataType("m"), ValueType::MultiString);
    // getDataSize is the byte count of the raw data, here 10.
    EXPECT_EQ(reg.getDataSize("m"), 10);
    EXPECT_EQ(reg.readBinaryData("m"), multi);
    EXPECT_THROW(reg.readString("m"), orv::ERegistryException);

    // "text" is stored as UTF-16: 4 units plus the NUL give 5 × 2 = 10 bytes, not the 4 bytes
    // written.
    EXPECT_EQ(reg.getDataSize("s"), 10); // UTF-16 with the closing NUL
    // A missing value gives size -1 and type None instead of throwing.
    EXPECT_EQ(reg.getDataSize("none"), -1);
    EXPECT_EQ(reg.getDataType("none"), ValueType::None);
    // "S" deletes "s"; the second call finds nothing and returns false.
    EXPECT_TRUE(reg.deleteValue("S"));
    EXPECT_FALSE(reg.deleteValue("s"));
    EXPECT_FALSE(reg.valueExists("s"));

    // Without an open key nothing can be written or found.
    reg.closeKey();
    EXPECT_FALSE(reg.valueExists("n"));
    EXPECT_THROW(reg.writeString("x", "y"), orv::ERegistryException);
}

// Every type, including the unknown 0x20, must come back from the file with the same type, bytes
// and order.
TEST_F(RegistryTest, EveryTypeSurvivesTheHiveFile) {
    // Bytes 0, 9, 18 and so on; the last, 29 × 9 = 261, wraps to 5 as a char, so values above 127
    // are covered too.
    const std::string binary30 = [] {
        std::string b;
        for (int i = 0; i < 30; ++i) b += static_cast<char>(i * 9);
        return b;
    }();
    {
        Registry reg;
        // The name holds ']', '/' and quotes and sits under a key named "..", all of which must
        // survive the file's bracketed key header.
        ASSERT_TRUE(reg.openKey("\\Software\\Key ]with/odd \"name\"\\..", true));
        // The empty name is the key's default value.
        reg.writeString("", "default");
        reg.writeString("q\"uote\\back", "C:\\x\"y");
        reg.writeString("dir", "C:\\data\\");
        reg.writeString("unc", "\\\\server\\share");
        reg.writeString("lines", "one\r\ntwo\nthree");
        // The embedded NUL must be kept: the value reads back as 3 bytes.
        reg.writeString("nul", std::string("a\0b", 3));
        reg.writeString("umlaut", "Gr\xC3\xB6\xC3\x9F" "e");
        reg.writeExpandString("exp", "%TEMP%");
        reg.writeInteger("dw", 42);
        reg.writeBinaryData("bin30", binary30);
        reg.writeBinaryData("empty", "");
        reg.writeMultiString("multi", std::string("a\0\0\0", 4));
        reg.writeQWord("qw", 7);
        reg.writeValue("odd", static_cast<ValueType>(0x20), "\x01\x02");
    }
    // A second object sees it all, and so does a fresh load of the file.
    Registry other;
    // Opened in other letters, which lookup ignores.
    ASSERT_TRUE(other.openKeyReadOnly("\\software\\KEY ]WITH/ODD \"NAME\"\\.."));
    EXPECT_EQ(other.readString("lines"), "one\r\ntwo\nthree");
    const auto tree = reloaded();
    // findKey takes components, so ".." is the key's own name, not a parent step.
    const RegKey* key = findKey(*tree, {"Software", "Key ]with/odd \"name\"", ".."});
    ASSERT_NE(key, nullptr);
    const std::vector<std::pair<std::string, ValueType>> expected = {
        {"", ValueType::String},         {"q\"uote\\back", ValueType::String},
        {"dir", ValueType::String},      {"unc", ValueType::String},
        {"lines", ValueType::String},    {"nul", ValueType::String},
        {"umlaut", ValueType::String},   {"exp", ValueType::ExpandString},
        {"dw", ValueType::DWord},        {"bin30", ValueType::Binary},
        {"empty", ValueType::Binary},    {"multi", ValueType::MultiString},
        {"qw", ValueType::QWord},        {"odd", static_cast<ValueType>(0x20)},
    };
    // values() keeps write order, so index i matches expected[i].
    ASSERT_EQ(key->values().size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const RegValue& value = key->values()[i];
        EXPECT_EQ(value.name, expected[i].first);
        EXPECT_EQ(value.type, expected[i].second) << value.name;
        // The live object and the reloaded file must hold the same raw bytes for each value.
        const auto fromObject = other.readValue(value.name);
        ASSERT_TRUE(fromObject.has_value());
        EXPECT_EQ(value.data, fromObject->data) << value.name;
    }
    EXPECT_EQ(key->findValue("nul")->data, std::string("a\0b", 3));
    EXPECT_EQ(key->findValue("bin30")->data, binary30);
    EXPECT_EQ(key->findValue("q\"uote\\back")->data, "C:\\x\"y");
    EXPECT_EQ(key->findValue("dir")->data, "C:\\data\\");
    EXPECT_EQ(key->findValue("unc")->data, "\\\\server\\share");
}

TEST_F(RegistryTest, ListingOrder) {
    Registry reg;
    ASSERT_TRUE(reg.openKey("\\L", true));
    for (const char* name : {"b", "_x", "A", "c"}) ASSERT_TRUE(reg.createKey(name));
    for (const char* name : {"z", "a", "M"}) reg.writeString(name, "1");
    reg.writeString("A", "2"); // a rewrite keeps the place and the first spelling
    // The empty component refuses the whole path, so no "B" is created either.
    EXPECT_FALSE(reg.createKey("B\\\\x"));
    // Subkeys are sorted ignoring case, with "_x" after "c"; values keep their order of first
    // writing.
    EXPECT_EQ(reg.getKeyNames(), (std::vector<std::string>{"A", "b", "c", "_x"}));
    EXPECT_EQ(reg.getValueNames(), (std::vector<std::string>{"z", "a", "M"}));
    // The file keeps the same order.
    const auto tree = reloaded();
    const RegKey* key = findKey(*tree, {"L"});
    ASSERT_NE(key, nullptr);
    // The rewrite through "A" shows in the file too: second place, first spelling, new data.
    EXPECT_EQ(key->values()[1].name, "a");
    EXPECT_EQ(key->values()[1].data, "2");
}

// "" and "\\" name the current key and the root, which deleteKey refuses, as it refuses a missing
// key; deleting B takes C and its value with it.
TEST_F(RegistryTest, DeleteKeyIsRecursiveAndRefusesEmptyPaths) {
    Registry reg;
    ASSERT_TRUE(reg.openKey("\\A\\B\\C", true));
    reg.writeString("v", "1");
    ASSERT_TRUE(reg.openKey("\\A", false));
    EXPECT_FALSE(reg.deleteKey(""));
    EXPECT_FALSE(reg.deleteKey("\\"));
    EXPECT_FALSE(reg.deleteKey("\\Missing"));
    EXPECT_TRUE(reg.deleteKey("b")); // relative to the current key, ignoring case
    EXPECT_FALSE(reg.keyExists("\\A\\B"));
    EXPECT_TRUE(reg.keyExists("\\A"));
}

// A "; orv-access:" line after a header sets the key's access, matched ignoring case: deny-write
// leaves it readable, deny-all hides it.
TEST_F(RegistryTest, RefusedAccess) {
    writeFile(userHive,
              "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Locked]\r\n; orv-access: deny-write\r\n\"v\"=\"1\"\r\n"
              "\r\n[HKEY_CURRENT_USER\\Locked\\Inner]\r\n"
              "\r\n[HKEY_CURRENT_USER\\Hidden]\r\n; ORV-ACCESS: DENY-ALL\r\n\"v\"=\"2\"\r\n"
              "\r\n[HKEY_CURRENT_USER\\Outer\\Deep\\Locked]\r\n; orv-access: deny-write\r\n");
    Registry reg;
    // openKey fails on a deny-write key even without create, while openKeyReadOnly below succeeds.
    EXPECT_FALSE(reg.openKey("\\Locked", false));
    EXPECT_FALSE(reg.openKey("\\Locked", true));
    EXPECT_FALSE(reg.createKey("\\Locked\\New"));
    EXPECT_FALSE(reg.deleteKey("\\Locked"));
    EXPECT_FALSE(reg.deleteKey("\\Hidden"));
    // A restricted key anywhere below refuses the deletion of the whole branch.
    EXPECT_FALSE(reg.deleteKey("\\Outer"));
    EXPECT_TRUE(reg.keyExists("\\Outer\\Deep\\Locked"));
    ASSERT_TRUE(reg.openKeyReadOnly("\\Locked"));
    EXPECT_EQ(reg.readString("v"), "1");
    EXPECT_THROW(reg.writeString("v", "x"), orv::ERegistryException);
    EXPECT_FALSE(reg.deleteValue("v"));
    // The restriction covers the key itself; keys below it are reached as usual.
    EXPECT_TRUE(reg.openKey("\\Locked\\Inner", false));
    reg.writeString("w", "ok");

    // A deny-all key does not exist to the reader, and the failed open leaves the current path at
    // Locked\Inner.
    EXPECT_FALSE(reg.keyExists("\\Hidden"));
    EXPECT_FALSE(reg.openKeyReadOnly("\\Hidden"));
    EXPECT_EQ(reg.currentPath(), "Locked\\Inner");
    // The markers survive the next save.
    const auto tree = reloaded();
    // Reloaded after the write to Inner, so the save kept both markers.
    EXPECT_EQ(findKey(*tree, {"Locked"})->access(), KeyAccess::DenyWrite);
    EXPECT_EQ(findKey(*tree, {"Hidden"})->access(), KeyAccess::DenyAll);
    EXPECT_EQ(findKey(*tree, {"Locked", "Inner"})->findValue("w")->data, "ok");
}

// Without write permission on the hive file every write-mode call fails and the file stays byte
// for byte the same.
TEST_F(RegistryTest, ReadOnlyHiveFile) {
    const std::string content = "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software]\r\n\"v\"=\"1\"\r\n";
    writeFile(userHive, content);
    ASSERT_EQ(chmod(userHive.c_str(), 0444), 0);
    Registry reg;
    EXPECT_FALSE(reg.openKey("\\Software", false));
    EXPECT_FALSE(reg.openKey("\\Software\\New", true));
    EXPECT_FALSE(reg.createKey("\\Other"));
    EXPECT_FALSE(reg.deleteKey("\\Software"));
    ASSERT_TRUE(reg.openKeyReadOnly("\\Software"));
    EXPECT_EQ(reg.readString("v"), "1");
    EXPECT_THROW(reg.writeString("v", "2"), orv::ERegistryException);
    EXPECT_EQ(readFile(userHive), content);

    // Made writable again, the hive takes changes.
    ASSERT_EQ(chmod(userHive.c_str(), 0644), 0);
    // The same object succeeds now, so the permission is checked on each call, not once at
    // construction.
    ASSERT_TRUE(reg.openKey("\\Software", false));
    reg.writeString("v", "2");
    EXPECT_EQ(findKey(*reloaded(), {"Software"})->findValue("v")->data, "2");
}

// reg stays on K without reopening and still sees each new version of the file on its next call.
TEST_F(RegistryTest, SeesChangesOfOtherWritersAndHandEdits) {
    Registry reg;
    ASSERT_TRUE(reg.openKey("\\K", true));
    reg.writeString("a", "1");
    // Another process's save looks like this: a new file in place of the old one.
    HiveFile other(userHive, "HKEY_CURRENT_USER");
    ASSERT_TRUE(other.modify([](RegKey& root) {
        root.ensureSubkey("K").setValue("b", ValueType::String, "2");
        return true;
    }));
    EXPECT_EQ(reg.readString("b"), "2");
    // Edited by hand: a byte-order mark, LF line ends, an indented continuation line, the
    // root in other letters.
    writeFile(userHive, "\xEF\xBB\xBFREGEDIT4\n[hkey_current_user\\K]\n\"c\"=\"3\"\n\"h\"=hex:01,\\\n  02\n");
    // The hand-edited file replaces a and b; the backslash at the line end joins "02" to "hex:01,"
    // so h is two bytes.
    EXPECT_EQ(reg.getValueNames(), (std::vector<std::string>{"c", "h"}));
    EXPECT_EQ(reg.readBinaryData("h"), "\x01\x02");
}

// A hive that cannot be parsed loads as empty, is reported to the error log and renamed to
// user.reg.unreadable-…, and the next save writes a new user.reg.
TEST_F(RegistryTest, UnreadableHiveIsMovedAsideNeverOverwritten) {
    std::vector<std::string> errors;
    setHiveErrorLog([&](const std::string& message) { errors.push_back(message); });
    const std::string first = "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\A]\r\n\"v\"=dword:xyz\r\n";
    const std::string second = "not a registry file";
    writeFile(userHive, first);
    Registry reg;
    EXPECT_FALSE(reg.keyExists("\\A"));
    // The empty hive takes B, and that save writes a new user.reg.
    ASSERT_TRUE(reg.openKey("\\B", true)); // an empty hive takes changes
    // Junk replaces that file, so the next read moves it aside too and B is gone.
    writeFile(userHive, second);
    EXPECT_FALSE(reg.keyExists("\\B"));
    // Resets the log so later errors don't reach a vector that no longer exists.
    setHiveErrorLog({});

    ASSERT_EQ(errors.size(), 2u);
    EXPECT_NE(errors[0].find("line 4"), std::string::npos) << errors[0];
    std::vector<std::string> aside;
    // Both bad files are kept with their exact content; sorting makes the order independent of the
    // listing, and "REGEDIT4…" sorts before "not…" because 'R' is below 'n'.
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        if (entry.path().filename().string().starts_with("user.reg.unreadable-")) aside.push_back(readFile(entry.path()));
    std::sort(aside.begin(), aside.end());
    EXPECT_EQ(aside, (std::vector<std::string>{first, second}));
}

// ClassesRoot is SOFTWARE\Classes of the machine hive: its root always exists, and its default
// value is that key's default.
TEST_F(RegistryTest, ClassesRootLivesInTheMachineHive) {
    Registry classes(RootKey::ClassesRoot);
    EXPECT_TRUE(classes.keyExists("\\"));
    ASSERT_TRUE(classes.openKey("\\", false));
    classes.writeString("", "root default");
    ASSERT_TRUE(classes.openKey("\\.tesk", true));
    Registry machine(RootKey::LocalMachine);
    EXPECT_TRUE(machine.keyExists("\\SOFTWARE\\Classes\\.tesk"));
    ASSERT_TRUE(machine.openKeyReadOnly("\\Software\\Classes"));
    EXPECT_EQ(machine.readString(""), "root default");
    // Under the Users root, creating a key fails.
    Registry users(RootKey::Users);
    EXPECT_FALSE(users.openKey("\\x", true));
}

} // namespace
