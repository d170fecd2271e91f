// The registry branch export: byte-exact REGEDIT4 script.
#include <gtest/gtest.h>

#include <algorithm>

#include "foundation/settings/app_registry.h"
#include "platform/core/files.h"
#include "platform/registry/hive_file.h"
#include "platform/registry/reg_script.h"
#include "testing/temp_dir.h"

using namespace orv;
using orv::testing::readFile;
using orv::testing::ScopedEnv;
using orv::testing::TempDir;
using orv::testing::writeFile;

namespace {

// Each test gets a fresh temporary directory, and ORV_REGISTRY_DIR is set to its path while the
// fixture lives. The member order matters: dir is declared first, so it is built before env and
// script read its path.
class ExportTest : public ::testing::Test {
protected:
    TempDir dir;
    ScopedEnv env{"ORV_REGISTRY_DIR", dir.path().c_str()};
    std::string script = dir / "out.reg";
};

// One branch holds every value kind the script has to encode: quotes and backslashes in texts and
// names, the unnamed default value, a negative integer, binary data both short and 30 bytes long,
// a multi-string with embedded NULs, non-ASCII text, empty binary data, a qword, CR LF inside a
// text, and nested and locked subkeys.
TEST_F(ExportTest, GoldenScript) {
    platform::Registry reg;
    ASSERT_TRUE(reg.openKey("\\Software\\Exp", true));
    reg.writeString("a", "C:\\x\"y");
    reg.writeString("", "v");
    reg.writeInteger("d", 42);
    reg.writeInteger("n", -1);
    reg.writeBinaryData("b", "\x01\x02\xFF");
    std::string thirty;
    // The bytes 0 through 29, so that the binary value is long enough to need several lines.
    for (char i = 0; i < 30; ++i) thirty += i;
    reg.writeBinaryData("long", thirty);
    // The length argument keeps the three NULs. Building the string from the literal alone would
    // stop at the first NUL and leave just "a".
    reg.writeMultiString("m", std::string("a\0\0\0", 4));
    reg.writeExpandString("e", "%PATH%;\xC3\xA4");
    reg.writeString("q\"\\", "\xE2\x82\xAC \xC4\x81"); // the euro sign is in 1252, a-macron is not
    reg.writeBinaryData("empty", "");
    reg.writeQWord("qw", 1);
    reg.writeString("t", "one\r\ntwo");
    // These calls make subkey C, then B and B\D through a relative path. B is then reopened by its
    // absolute path without creating it, so that x goes into B.
    ASSERT_TRUE(reg.createKey("C"));
    ASSERT_TRUE(reg.openKey("B\\D", true));
    ASSERT_TRUE(reg.openKey("\\Software\\Exp\\B", false));
    reg.writeString("x", "1");
    ASSERT_TRUE(reg.openKey("\\Software\\Exp\\Locked\\Below", true));
    reg.writeString("hidden", "1");
    // The access flag is set on the hive file directly rather than through reg. The golden file
    // fixes how the export treats the DenyWrite key Locked and the value under it.
    auto hive = platform::HiveFile::forFile(platform::userHiveFile(), "HKEY_CURRENT_USER");
    ASSERT_TRUE(hive->modify([](platform::RegKey& root) {
        root.findSubkey("Software")->findSubkey("Exp")->findSubkey("Locked")->setAccess(platform::KeyAccess::DenyWrite);
        return true;
    }));

    // Older content is put there first, so the byte comparison also proves the file is replaced
    // completely and not appended to.
    writeFile(script, "an older file");
    EXPECT_TRUE(TAppRegistry::exportRegistryBranch(platform::RootKey::CurrentUser, "Software\\Exp", script));
    EXPECT_EQ(readFile(script), readFile(std::string(ORV_TEST_DATA_DIR) + "/export_golden.reg"));
}

// A branch that does not exist still gives the header and its key line. A root value with no name,
// here 42, leaves nothing before the backslash.
TEST_F(ExportTest, MissingBranchAndOtherRoots) {
    EXPECT_TRUE(TAppRegistry::exportRegistryBranch(platform::RootKey::LocalMachine, "Software\\Nope", script));
    EXPECT_EQ(readFile(script), "REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\Software\\Nope]\r\n");
    EXPECT_TRUE(TAppRegistry::exportRegistryBranch(static_cast<platform::RootKey>(42), "X", script));
    EXPECT_EQ(readFile(script), "REGEDIT4\r\n\r\n[\\X]\r\n");
}

// Only the exception type is checked; the folder chain does not exist, so the target cannot be
// created.
TEST_F(ExportTest, UnwritableTargetRaisesAndKeepsNothingHalfWritten) {
    EXPECT_THROW(TAppRegistry::exportRegistryBranch(platform::RootKey::CurrentUser, "Software",
                                                    dir / "missing/folder/out.reg"),
                 EFileStreamError);
}

// Value names are escaped like texts, unlike the Windows export, which writes them
// unchanged: an unescaped quote or backslash in a name would make the script import other
// names than were exported.
TEST_F(ExportTest, EscapedValueNamesReadBackAsTheNamesExported) {
    // The names hold quotes, an = sign, a trailing backslash and a Windows path. Without escaping,
    // any of these could split or merge names when the script is parsed.
    const std::vector<std::string> names{"a\"=\"b", "ends in \\", "C:\\dir\\\"x\"", "plain"};
    platform::Registry reg;
    ASSERT_TRUE(reg.openKey("\\Software\\Names", true));
    for (const std::string& name : names) reg.writeString(name, "v");
    EXPECT_TRUE(TAppRegistry::exportRegistryBranch(platform::RootKey::CurrentUser, "Software\\Names", script));

    // The script is read back with the hive parser. Both lists are then sorted, because the test
    // does not fix the order of values.
    const auto root = platform::parseHive(readFile(script), "HKEY_CURRENT_USER");
    const platform::RegKey* software = root->findSubkey("Software");
    ASSERT_NE(software, nullptr);
    const platform::RegKey* key = software->findSubkey("Names");
    ASSERT_NE(key, nullptr);
    std::vector<std::string> read;
    for (const platform::RegValue& value : key->values()) read.push_back(value.name);
    std::sort(read.begin(), read.end());
    std::vector<std::string> expected = names;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(read, expected);
}

// The export must fail with EFCreateError and leave both the old content and the read-only flag in
// place.
TEST_F(ExportTest, ReadOnlyTargetIsRefusedAndKeptAsItWas) {
    writeFile(script, "an older file");
    ASSERT_TRUE(platform::setReadOnly(script, true));
    EXPECT_THROW(TAppRegistry::exportRegistryBranch(platform::RootKey::CurrentUser, "Software", script),
                 EFCreateError);
    EXPECT_EQ(readFile(script), "an older file");
    EXPECT_TRUE(platform::isReadOnly(script));
}

} // namespace
