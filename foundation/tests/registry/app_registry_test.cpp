// The settings store: key layout, typed values, notifications, error boxes, dialog
// state, binary and multi-string values, per-form values.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "foundation/core/dialogs.h"
#include "foundation/core/number_text.h"
#include "foundation/settings/app_registry.h"
#include "platform/registry/hive_file.h"
#include "testing/temp_dir.h"

using namespace orv;
using orv::testing::ScopedEnv;
using orv::testing::TempDir;
using orv::testing::writeFile;

namespace {

// Each test gets a fresh hive folder through ORV_REGISTRY_DIR. Members are built in declaration
// order, so dir exists before the variable points at it, and the variable is set before settings
// is constructed.
class SettingsTest : public ::testing::Test {
protected:
    TempDir dir;
    ScopedEnv env{"ORV_REGISTRY_DIR", dir.path().c_str()};
    TAppRegistry settings;
    // Every key the tests inspect lies below this identification path, built from application
    // "App" and a version part.
    const std::string ident = "Software\\Orvelin\\App\\1.0";
    int notifications = 0;
    // boxes is static because captureBox is a plain function with no fixture object. SetUp clears
    // it for each test.
    static inline std::vector<TMsgDlgRec> boxes;

    // Counts SettingsChanged notifications and checks that each one comes from the settings object
    // itself.
    void onChanged(void* const& sender, bool&) {
        EXPECT_EQ(sender, static_cast<void*>(&settings));
        ++notifications;
    }
    // Answers every error box in place of showing it.
    static void captureBox(TMsgDlgRec* const& request, bool& handled) {
        boxes.push_back(*request);
        // Each request is recorded, answered with IDOK and marked handled.
        request->Result = IDOK;
        handled = true;
    }

    void SetUp() override {
        boxes.clear();
        settings.setApplication("App");
        // The same hook is removed in TearDown, and the listener is added before any write so
        // every notification is counted.
        addDialogHook(TDialogHook::function<&captureBox>());
        settings.SettingsChanged_DP().addListener(TDPProc<void*>::method<&SettingsTest::onChanged>(this));
    }
    void TearDown() override { removeDialogHook(TDialogHook::function<&captureBox>()); }

    // Looks at the hive through an access object of its own.
    static bool keyExists(const std::string& path) {
        // A separate Registry object reads the stored state, apart from any key the settings
        // object holds open.
        platform::Registry registry;
        return registry.keyExists("\\" + path);
    }
    static std::optional<platform::RegValue> storedValue(const std::string& path, const std::string& name) {
        platform::Registry registry;
        if (!registry.openKeyReadOnly("\\" + path)) return std::nullopt;
        return registry.readValue(name);
    }
    // Puts an access marker on a key (creating it).
    static void restrict(const std::string& path, platform::KeyAccess access) {
        // Edits the user hive file directly, walking the path one backslash-separated part at a
        // time and creating each key. For "Software\\Orvelin\\App" the loop ensures Software and
        // Orvelin, and the marker goes on App.
        auto hive = platform::HiveFile::forFile(platform::userHiveFile(), "HKEY_CURRENT_USER");
        ASSERT_TRUE(hive->modify([&](platform::RegKey& root) {
            platform::RegKey* key = &root;
            std::size_t start = 0;
            for (std::size_t end; (end = path.find('\\', start)) != std::string::npos; start = end + 1)
                key = &key->ensureSubkey(path.substr(start, end - start));
            key->ensureSubkey(path.substr(start)).setAccess(access);
            return true;
        }));
    }
};

// Setup names map to keys below ident. A plain name goes below "Settings", and a leading "..\\"
// climbs to a sibling of "Settings". Both "...\\x" and ".." alone stay below "Settings".
TEST_F(SettingsTest, SetupNamesAddressTheirKeys) {
    const std::pair<const char*, std::string> cases[] = {
        {"", "Settings"},
        {"Main", "Settings\\Main"},
        {"..\\Window", "Window"},
        {"..\\A\\B", "A\\B"},
        {"...\\x", "Settings\\...\\x"},
        {"..", "Settings\\.."},
    };
    for (const auto& [setup, path] : cases) {
        SCOPED_TRACE(setup);
        settings.setSettingKey(setup, "Language", std::string("de-") + setup);
        const auto value = storedValue(ident + "\\" + path, "Language");
        ASSERT_TRUE(value.has_value());
        EXPECT_EQ(value->type, platform::ValueType::String);
        EXPECT_EQ(value->data, std::string("de-") + setup);
        // Value names are matched in any case, as in "language" and "LANGUAGE".
        EXPECT_EQ(settings.getSettingKey(setup, "language"), std::string("de-") + setup);
        EXPECT_TRUE(settings.hasSettingKey(setup));
        EXPECT_TRUE(settings.hasSettingValue(setup, "LANGUAGE"));
    }
    // Listing and deletion always go below "Settings\".
    std::vector<std::string> names{"old"};
    // getSettingNames replaces the vector's content and lists the subkeys of "Settings" in sorted
    // order.
    settings.getSettingNames("", names);
    EXPECT_EQ(names, (std::vector<std::string>{"..", "...", "Main"}));
    // deleteSettingsKey refuses "..\\" setups, so it returns false and Window stays.
    EXPECT_FALSE(settings.deleteSettingsKey("..\\Window"));
    EXPECT_TRUE(keyExists(ident + "\\Window"));
    EXPECT_TRUE(settings.deleteSettingsKey("Main"));
    EXPECT_FALSE(keyExists(ident + "\\Settings\\Main"));
}

// Reading, probing or deleting a missing setup creates nothing below the identification key, sends
// no notification and shows no box.
TEST_F(SettingsTest, MissingValuesCreateNoSetupKey) {
    EXPECT_EQ(settings.getSettingKey("Nope", "x"), "");
    EXPECT_EQ(settings.getSettingKeyDef("Nope", "x", "dflt"), "dflt");
    EXPECT_EQ(settings.getIntegerKeyDef("Nope", "x", 7), 7);
    EXPECT_FALSE(settings.hasSettingKey("Nope"));
    EXPECT_FALSE(settings.hasSettingValue("Nope", "x"));
    // Deleting a value that does not exist still reports success.
    EXPECT_TRUE(settings.deleteSettingsValue("Nope", "x"));
    std::vector<std::string> keep{"kept"};
    // Unlike getSettingNames, a missing key leaves the vector untouched.
    settings.getSettingKeys("Nope", keep);
    EXPECT_EQ(keep, std::vector<std::string>{"kept"});
    // The identification key itself exists here, while "Settings" does not.
    EXPECT_TRUE(keyExists(ident));
    EXPECT_FALSE(keyExists(ident + "\\Settings"));
    EXPECT_EQ(notifications, 0);
    EXPECT_TRUE(boxes.empty());
}

TEST_F(SettingsTest, ValueOfAnotherTypeRaisesThroughTheTextAccessors) {
    {
        platform::Registry registry;
        ASSERT_TRUE(registry.openKey("\\" + ident + "\\Settings\\S", true));
        registry.writeInteger("k", 5);
    }
    // A DWord where text is expected raises ERegistryException from reads and from the write, and
    // the write leaves the DWord in place.
    EXPECT_THROW(settings.getSettingKey("S", "k"), ERegistryException);
    EXPECT_THROW(settings.getIntegerKeyDef("S", "k", 7), ERegistryException);
    EXPECT_THROW(settings.setSettingKey("S", "k", "v"), ERegistryException);
    const auto stored = storedValue(ident + "\\Settings\\S", "k");
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->type, platform::ValueType::DWord);
    EXPECT_EQ(notifications, 0);
    EXPECT_TRUE(boxes.empty());
}

TEST_F(SettingsTest, TypedValuesAreStoredAsText) {
    // Booleans, integers and floats are written as text: "1", "0", "-5" and "0.5".
    settings.setBooleanKey("T", "bt", true);
    settings.setBooleanKey("T", "bf", false);
    settings.setIntegerKey("T", "i", -5);
    settings.setFloatKey("T", "f", 0.5);
    for (const auto& [name, text] : std::vector<std::pair<std::string, std::string>>{
             {"bt", "1"}, {"bf", "0"}, {"i", "-5"}, {"f", "0.5"}})
        EXPECT_EQ(storedValue(ident + "\\Settings\\T", name)->data, text) << name;
    EXPECT_EQ(settings.getFloatKey("T", "f"), 0.5);
    EXPECT_EQ(settings.getIntegerKey("T", "i"), -5);

    struct ReadCase {
        const char* stored; // nullptr: missing
        bool boolean, booleanDefTrue;
        std::int32_t integer, integerDef7;
        double floatDef25;
    };
    // Integer reads accept a leading space and a "$" hex prefix, so "$1F" is 31. They fall back to
    // the default on words and on values past the int32_t range. Float reads accept an exponent
    // but not "$". Boolean reads do not simply test the integer: "2" is true while "256" is false.
    const ReadCase cases[] = {
        {"1", true, true, 1, 1, 1.0},
        {"0", false, false, 0, 0, 0.0},
        {nullptr, false, true, 0, 7, 2.5},
        {"yes", false, true, 0, 7, 2.5},
        {"2", true, true, 2, 2, 2.0},
        {"256", false, false, 256, 256, 256.0},
        {"abc", false, true, 0, 7, 2.5},
        {" 12", true, true, 12, 12, 12.0},
        {"$1F", true, true, 31, 31, 2.5},
        {"2147483648", false, true, 0, 7, 2147483648.0},
        {"1.5e3", false, true, 0, 7, 1500.0},
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.stored ? c.stored : "(missing)");
        // Each row starts from a missing value, and a null stored text keeps it missing.
        settings.deleteSettingsValue("R", "v");
        if (c.stored) settings.setSettingKey("R", "v", c.stored);
        EXPECT_EQ(settings.getBooleanKey("R", "v"), c.boolean);
        EXPECT_EQ(settings.getBooleanKeyDef("R", "v", true), c.booleanDefTrue);
        EXPECT_EQ(settings.getIntegerKey("R", "v"), c.integer);
        EXPECT_EQ(settings.getIntegerKeyDef("R", "v", 7), c.integerDef7);
        EXPECT_EQ(settings.getFloatKeyDef("R", "v", 2.5), c.floatDef25);
    }
}

// floatToStr writes 15 significant digits, or "INF", "-INF" and "NAN". Reading back must give the
// value within a relative 1e-14, infinities exactly and NaN as NaN. At 15 digits the next double
// below max prints the same text as max.
TEST_F(SettingsTest, EveryFloatWrittenReadsBack) {
    constexpr double kMax = std::numeric_limits<double>::max();
    constexpr double kInf = std::numeric_limits<double>::infinity();
    const std::pair<double, const char*> cases[] = {
        {kMax, "1.79769313486231E308"},
        {-kMax, "-1.79769313486231E308"},
        {std::nextafter(kMax, 0.0), "1.79769313486231E308"},
        {1.79769313486231e308, "1.79769313486231E308"},
        {std::numeric_limits<double>::min(), "2.2250738585072E-308"},
        {std::numeric_limits<double>::denorm_min(), "4.94065645841247E-324"},
        {-std::numeric_limits<double>::denorm_min(), "-4.94065645841247E-324"},
        {kInf, "INF"},
        {-kInf, "-INF"},
        {std::numeric_limits<double>::quiet_NaN(), "NAN"},
    };
    for (const auto& [value, text] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(floatToStr(value), text);
        settings.setFloatKey("F", "v", value);
        const double read = settings.getFloatKeyDef("F", "v", 2.5);
        if (std::isnan(value)) EXPECT_TRUE(std::isnan(read));
        else if (std::isinf(value)) EXPECT_EQ(read, value);
        else EXPECT_NEAR(read, value, std::abs(value) * 1e-14);
    }
}

// A notification follows a write that changes stored data. Rewriting the same text sends none, and
// the comparison is case-sensitive.
TEST_F(SettingsTest, NotifiesExactlyAfterChangingWrites) {
    struct Step {
        const char* what;
        std::function<void(TAppRegistry&)> run;
        int notifications;
    };
    // A stream write notifies even when it is empty and returns false. Dialog state, multi-strings
    // and deletions send none in these steps.
    const std::vector<Step> steps = {
        {"new text", [](TAppRegistry& s) { s.setSettingKey("S", "k", "a"); }, 1},
        {"same text", [](TAppRegistry& s) { s.setSettingKey("S", "k", "a"); }, 0},
        {"other case is a change", [](TAppRegistry& s) { s.setSettingKey("S", "k", "A"); }, 1},
        {"same Boolean", [](TAppRegistry& s) { s.setBooleanKey("S", "b", true), s.setBooleanKey("S", "b", true); }, 1},
        {"empty stream", [](TAppRegistry& s) { EXPECT_FALSE(s.writeStream("Bin", "v", {})); }, 1},
        {"stream", [](TAppRegistry& s) { EXPECT_TRUE(s.writeStream("Bin", "v", {"xyz", 2})); }, 1},
        {"dialog state", [](TAppRegistry& s) { s.setOSDialogKey("Open", "/tmp", 2); }, 0},
        {"multi-string", [&](TAppRegistry& s) { EXPECT_TRUE(s.writeMultiSz(ident, "m", {"a"})); }, 0},
        {"deletions", [](TAppRegistry& s) { s.deleteSettingsValue("S", "k"), s.deleteSettingsKey("S"), s.eraseKey("Bin"); }, 0},
        {"form integer", [](TAppRegistry& s) { s.setFormIntegerKey("TfrmMain", "Split", 3); }, 1},
        {"same form integer", [](TAppRegistry& s) { s.setFormIntegerKey("TfrmMain", "Split", 3); }, 0},
        {"form Boolean, then text", [](TAppRegistry& s) { s.setFormBooleanKey("TfrmMain", "On", true), s.setFormSettingKey("TfrmMain", "t", "x"); }, 2},
        {"reads", [](TAppRegistry& s) { s.getSettingKey("S", "k"), s.getFormIntegerKey("TfrmMain", "Split"); }, 0},
    };
    for (const Step& step : steps) {
        const int before = notifications;
        step.run(settings);
        EXPECT_EQ(notifications - before, step.notifications) << step.what;
    }
    EXPECT_TRUE(boxes.empty());
}

TEST_F(SettingsTest, KeysThatCantBeWritten) {
    // Write-denied markers on the setup, the "..\\Window" sibling and one form key.
    restrict(ident + "\\Settings", platform::KeyAccess::DenyWrite);
    restrict(ident + "\\Window", platform::KeyAccess::DenyWrite);
    restrict(ident + "\\Forms\\TfrmMain", platform::KeyAccess::DenyWrite);
    const std::string message = "Fehler beim Setzen der Daten f\xC3\xBCr '" + ident + "'";

    // A failed write below "Settings" shows an error box naming the identification key, and still
    // notifies.
    settings.setSettingKey("", "k", "v"); // box, and still a notification
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].Text, message);
    EXPECT_EQ(boxes[0].Caption, "TAppRegistry");
    EXPECT_EQ(boxes[0].Flags & MB_ICONERROR, MB_ICONERROR);
    EXPECT_EQ(notifications, 1);

    // A "..\\" setup shows no box for the same failure but still notifies.
    settings.setSettingKey("..\\Window", "k", "v"); // no box for "..\" setups
    EXPECT_EQ(boxes.size(), 1u);
    EXPECT_EQ(notifications, 2);

    settings.setFormSettingKey("TfrmMain", "k", "v");
    // "OSDialog\\Settings" carries no marker, so this write succeeds and, being dialog state, adds
    // no notification.
    settings.setOSDialogKey("Settings", "/x", 1); // "OSDialog\Settings" is writable
    EXPECT_FALSE(settings.writeStream("Window", "b", {"1", 0}));
    // The boxes come from the setup, form and stream writes. The notifications are those three
    // plus the "..\\Window" write.
    EXPECT_EQ(boxes.size(), 3u);
    EXPECT_EQ(notifications, 4);
    for (const TMsgDlgRec& box : boxes) EXPECT_EQ(box.Text, message);
}

// With no application name, each of the three calls shows "IdentKeys not complete." and nothing is
// created, while the read still returns its default.
TEST_F(SettingsTest, IdentificationKeyErrors) {
    settings.setApplication("");
    EXPECT_EQ(settings.getSettingKeyDef("S", "k", "dflt"), "dflt");
    settings.setSettingKey("S", "k", "v");
    EXPECT_FALSE(settings.eraseKey("S"));
    ASSERT_EQ(boxes.size(), 3u);
    for (const TMsgDlgRec& box : boxes) {
        EXPECT_EQ(box.Text, "IdentKeys not complete.");
        EXPECT_EQ(box.Caption, "TAppRegistry");
    }
    EXPECT_EQ(notifications, 0);
    EXPECT_FALSE(keyExists("Software\\Orvelin"));

    boxes.clear();
    settings.setApplication("App");
    // Denying writes on the App key makes opening the identification key below it fail before any
    // value is written.
    restrict("Software\\Orvelin\\App", platform::KeyAccess::DenyWrite);
    settings.setSettingKey("S", "k", "v");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].Text, "Open IdentKey failed.");
    EXPECT_EQ(notifications, 0);
}

TEST_F(SettingsTest, VersionlessIdentificationKey) {
    // An empty version drops the last part of the identification path.
    settings.setVersion("");
    EXPECT_EQ(settings.getKeyPath(true), "Software\\Orvelin\\App");
    settings.setSettingKey("S", "k", "v");
    EXPECT_EQ(storedValue("Software\\Orvelin\\App\\Settings\\S", "k")->data, "v");
}

TEST_F(SettingsTest, EraseAndReset) {
    settings.setSettingKey("S", "k", "v");
    settings.setSettingKey("..\\Other", "k", "v");
    // eraseKey refuses an empty name and "\\" and leaves the values. Other names address keys
    // right below the identification key, so "Other" is ident\\Other.
    EXPECT_FALSE(settings.eraseKey(""));
    EXPECT_FALSE(settings.eraseKey("\\"));
    EXPECT_EQ(settings.getSettingKey("S", "k"), "v");
    EXPECT_TRUE(settings.eraseKey("Other"));
    EXPECT_FALSE(keyExists(ident + "\\Other"));
    // resetAll removes the identification key but keeps the App key above it.
    EXPECT_TRUE(settings.resetAll());
    EXPECT_FALSE(keyExists(ident));
    EXPECT_TRUE(keyExists("Software\\Orvelin\\App"));
    // The static deleteKey removes a whole subtree from the given root.
    EXPECT_TRUE(TAppRegistry::deleteKey(platform::RootKey::CurrentUser, "Software\\Orvelin"));
    EXPECT_FALSE(keyExists("Software\\Orvelin"));
}

// Records what the settings object applies to a dialog, and "unset" shows whether setInitialDir
// was ever called.
class FakeOpenDialog : public IOpenFileDialog {
public:
    std::string file;
    std::int32_t filter = 0;
    std::string initialDir = "unset";
    std::string fileName() const override { return file; }
    std::int32_t filterIndex() const override { return filter; }
    void setInitialDir(const std::string& folder) override { initialDir = folder; }
    void setFilterIndex(std::int32_t index) override { filter = index; }
};

TEST_F(SettingsTest, FileDialogState) {
    FakeOpenDialog chosen;
    chosen.file = "/home/u/pics/a.png";
    chosen.filter = 3;
    // Stores the folder of the chosen file as text and the filter index as a DWord.
    settings.setOSDialogKey("Open", chosen);
    EXPECT_EQ(storedValue(ident + "\\OSDialog\\Open", "InitialDir")->data, "/home/u/pics");
    EXPECT_EQ(storedValue(ident + "\\OSDialog\\Open", "FilterIndex")->type, platform::ValueType::DWord);
    const TOSDialogKey key = settings.getOSDialogKey("Open");
    EXPECT_TRUE(key.Valid);
    EXPECT_EQ(key.InitialDir, "/home/u/pics");
    EXPECT_EQ(key.FilterIndex, 3);
    FakeOpenDialog restored;
    // Restoring applies both the folder and the filter index to the dialog.
    EXPECT_TRUE(settings.getOSDialogKey("Open", restored));
    EXPECT_EQ(restored.initialDir, "/home/u/pics");
    EXPECT_EQ(restored.filter, 3);

    chosen.file = "/a.png";
    // A file right in the root gives "/" as its folder.
    settings.setOSDialogKey("Root", chosen);
    EXPECT_EQ(settings.getOSDialogKey("Root").InitialDir, "/");

    EXPECT_FALSE(settings.getOSDialogKey("Missing").Valid);
    // A FilterIndex stored as text: not valid, but the folder is already set.
    settings.setSettingKey("..\\OSDialog\\Text", "InitialDir", "/t");
    settings.setSettingKey("..\\OSDialog\\Text", "FilterIndex", "2");
    EXPECT_FALSE(settings.getOSDialogKey("Text").Valid);
    FakeOpenDialog partly;
    // The folder is applied before the filter index is found unusable, so the dialog keeps "/t"
    // and its filter stays 0.
    EXPECT_FALSE(settings.getOSDialogKey("Text", partly));
    EXPECT_EQ(partly.initialDir, "/t");
    EXPECT_EQ(partly.filter, 0);
    // The access object is usable afterwards.
    EXPECT_EQ(settings.getSettingKey("..\\OSDialog\\Text", "InitialDir"), "/t");
}

TEST_F(SettingsTest, Streams) {
    // An empty stream stores nothing and returns false.
    EXPECT_FALSE(settings.writeStream("Bin", "v", {}));
    EXPECT_FALSE(storedValue(ident + "\\Bin", "v").has_value());
    EXPECT_TRUE(settings.writeStream("Bin", "v", {"0123456789", 7})); // whole stream, whatever its position
    TMemoryStream into{"abcdefghijklmnopqrstuvwxyz", 4};
    // Reading puts the data at the target's position, replacing what followed: "abcd" is kept and
    // the rest of the alphabet is gone. Position is restored to 4 afterwards.
    EXPECT_TRUE(settings.readStream("Bin", "v", into));
    EXPECT_EQ(into.Bytes, "abcd0123456789");
    EXPECT_EQ(into.Position, 4u);
    // A missing value or a text value returns false and leaves the target unchanged.
    EXPECT_FALSE(settings.readStream("Bin", "missing", into));
    settings.setSettingKey("..\\Bin", "text", "x");
    EXPECT_FALSE(settings.readStream("Bin", "text", into));
    EXPECT_EQ(into.Bytes, "abcd0123456789");
}

TEST_F(SettingsTest, MultiStrings) {
    // writeMultiSz and readMultiSz take a full path from the root, not a setup name, and write
    // only to a key that already exists.
    const std::string path = ident + "\\Multi";
    EXPECT_FALSE(settings.writeMultiSz(path, "m", {"a", "b"})); // the key must exist
    ASSERT_TRUE(platform::Registry().createKey("\\" + path));
    EXPECT_TRUE(settings.writeMultiSz(path, "m", {"a", "b"}));
    // Each character takes two bytes, and each string ends in a two-byte NUL with one more after
    // the last. "a","b" makes 10 bytes, and an empty list is just the final 2.
    EXPECT_EQ(storedValue(path, "m")->data, std::string("a\0\0\0b\0\0\0\0\0", 10));
    EXPECT_EQ(storedValue(path, "m")->type, platform::ValueType::MultiString);
    EXPECT_TRUE(settings.writeMultiSz(path, "none", {}));
    EXPECT_EQ(storedValue(path, "none")->data, std::string(2, '\0'));

    std::vector<std::string> strings{"x"};
    EXPECT_TRUE(settings.readMultiSz(path, "m", strings));
    // readMultiSz appends, so "x" stays in front.
    EXPECT_EQ(strings, (std::vector<std::string>{"x", "a", "b"}));
    // Empty strings are skipped, characters after the last NUL dropped.
    platform::Registry raw;
    ASSERT_TRUE(raw.openKey("\\" + path, false));
    // The data begins with an empty string, which is skipped, and ends with "d" with no NUL after
    // it, which is dropped.
    raw.writeMultiString("odd", std::string("\0\0\xE4\0c\0\0\0d\0", 10));
    strings.clear();
    EXPECT_TRUE(settings.readMultiSz(path, "odd", strings));
    EXPECT_EQ(strings, std::vector<std::string>{"\xC3\xA4" "c"});
    // A missing value or a missing key returns false.
    EXPECT_FALSE(settings.readMultiSz(path, "missing", strings));
    EXPECT_FALSE(settings.readMultiSz(ident + "\\Nope", "m", strings));
    raw.writeString("text", "t");
    // A text value raises instead of returning false.
    EXPECT_THROW(settings.readMultiSz(path, "text", strings), ERegistryException);
}

TEST_F(SettingsTest, PerFormValues) {
    // Form values lie below ident\\Forms\\<form> unless setFormsKeyName changes the folder.
    settings.setFormSettingKey("TfrmMain", "Tab", "2");
    settings.setFormIntegerKey("TfrmMain", "Split", -40);
    EXPECT_EQ(settings.getFormSettingKey("TfrmMain", "Tab"), "2");
    EXPECT_EQ(settings.getFormIntegerKey("TfrmMain", "Split"), -40);
    EXPECT_EQ(settings.getFormIntegerKeyDef("TfrmMain", "Missing", 9), 9);
    EXPECT_FALSE(settings.getFormBooleanKey("TfrmMain", "Missing"));
    platform::Registry raw;
    ASSERT_TRUE(raw.openKey("\\" + ident + "\\Forms\\TfrmMain", false));
    raw.writeInteger("Five", 5);
    // A DWord 5 reads as true through getFormBooleanKey.
    EXPECT_TRUE(settings.getFormBooleanKey("TfrmMain", "Five"));
    settings.setFormsKeyName("Windows");
    // setFormBooleanKey writes four bytes, not the text "1" that setBooleanKey writes, and after
    // setFormsKeyName they land below "Windows".
    settings.setFormBooleanKey("TfrmMain", "On", true);
    EXPECT_EQ(storedValue(ident + "\\Windows\\TfrmMain", "On")->data, std::string("\1\0\0\0", 4));
}

} // namespace
