// The main window's settings without widgets: every row read with its fallback, the
// order and rules of saving, the language choice, the switches and the label texts.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <optional>

#include "generator/engine/base/engine_state.h"
#include "generator/engine/base/interface_texts.h"
#include "generator/engine/base/run_log.h"
#include "generator/ui/auxiliary_forms.h"
#include "generator/ui/main_labels.h"
#include "generator/ui/main_settings.h"
#include "platform/core/profile_file.h"
#include "testing/temp_dir.h"

namespace orv {
namespace {

// Keeps values by "setup\key" and records every write in order.
class RecordingStore : public ISettingsStore {
public:
    // An absent key reads as an empty string, the same as a stored empty text.
    std::string getSettingKey(const std::string& pSetup, const std::string& pKey) override {
        const auto it = values.find(pSetup + "\\" + pKey);
        return it == values.end() ? std::string() : it->second;
    }
    // Each write is logged as "setup\key=value" before the value is stored, so tests can check
    // both the order of writes and the final values.
    void setSettingKey(const std::string& pSetup, const std::string& pKey, const std::string& pValue) override {
        writes.push_back(pSetup + "\\" + pKey + "=" + pValue);
        values[pSetup + "\\" + pKey] = pValue;
    }
    std::map<std::string, std::string> values;
    std::vector<std::string> writes;
};

class MainSettingsTest : public ::testing::Test {
protected:
    // The documents folder is redirected to a temporary folder, which is the fallback the folder
    // tests expect.
    void SetUp() override { documents = std::make_unique<orv::testing::ScopedEnv>("XDG_DOCUMENTS_DIR", docs.path().c_str()); }
    orv::testing::TempDir docs;
    orv::testing::TempDir dir;
    std::unique_ptr<orv::testing::ScopedEnv> documents;
};

TEST_F(MainSettingsTest, EveryRowIsReadWithItsFallback) {
    const std::string folder = dir / "work";
    std::filesystem::create_directories(folder);
    // Each case starts from a fresh store that holds only its own rows, so one case's values never
    // reach the next.
    struct Case {
        const char* name;
        std::map<std::string, std::string> stored;
        std::function<void(const MainSettings&)> check;
    };
    const Case cases[] = {
        {"nothing stored", {}, [](const MainSettings& s) {
             EXPECT_EQ(s.pageIndex, 0);
             // With nothing stored, every option switch is off.
             EXPECT_FALSE(s.useSpecular || s.useReflection || s.useShininess || s.useTransparency || s.useMapping);
             EXPECT_EQ(s.offsetX, "0");
             EXPECT_EQ(s.autoIndex, 0);
             const MaterialImageSettings& m = s.materialImages;
             // These switches default to on, unlike the option switches above.
             EXPECT_TRUE(m.previewOld && m.previewSM && s.createPreview);
             EXPECT_FALSE(m.previewL || s.createMat || s.createTesk || s.inputIsTesk || s.useTemplate);
             EXPECT_EQ(std::tie(m.previewResX, m.previewResY, m.cropX, m.cropY, m.cropOffsetX, m.cropOffsetY),
                       std::make_tuple(2000, 1500, 100, 100, 0, 0));
         }},
        {"option off: its tracks are 0", {{"Specular\\Activated", "0"}, {"Specular\\nSPER", "50"}},
         [](const MainSettings& s) {
             EXPECT_FALSE(s.useSpecular);
             // The stored 50 is dropped because the option is off.
             EXPECT_EQ(s.speR, 0);
         }},
        {"option on: empty, text and out of range",
         {{"Specular\\Activated", "1"}, {"Specular\\nSPER", "50"}, {"Specular\\nSPEG", ""}, {"Specular\\nSPEB", "abc"},
          {"Reflection\\Activated", "1"}, {"Reflection\\nPhong", "250"}, {"Transparency\\Activated", "1"},
          {"Transparency\\nTRA", "15"}, {"Shininess\\Activated", "1"}, {"Shininess\\nSHI", "-4"}},
         [](const MainSettings& s) {
             EXPECT_TRUE(s.useSpecular);
             // Red keeps 50, while the empty green and the text "abc" for blue both read as 0.
             EXPECT_EQ(std::tie(s.speR, s.speG, s.speB), std::make_tuple(50, 0, 0));
             // 250 lies above the range and is cut to 100.
             EXPECT_EQ(s.phongValue, 100);
             // 15 is cut to 10, and below it -4 is raised to 0.
             EXPECT_EQ(s.traValue, 10);
             EXPECT_EQ(s.shiValue, 0);
         }},
        {"pages", {{"PageControl\\Tab", "1"}}, [](const MainSettings& s) { EXPECT_EQ(s.pageIndex, 1); }},
        {"page beyond the last", {{"PageControl\\Tab", "2"}}, [](const MainSettings& s) { EXPECT_EQ(s.pageIndex, 0); }},
        {"negative page", {{"PageControl\\Tab", "-1"}}, [](const MainSettings& s) { EXPECT_EQ(s.pageIndex, 0); }},
        {"page not a number", {{"PageControl\\Tab", "x"}}, [](const MainSettings& s) { EXPECT_EQ(s.pageIndex, 0); }},
        {"mapping lists",
         {{"Mapping\\Activated", "1"}, {"Mapping\\auto", "2"}, {"Mapping\\mapping", "2"}, {"Mapping\\projection", "3"},
          {"Mapping\\autoValue", "xyz"}, {"Mapping\\offsetX", "0,5"}, {"Mapping\\offsetY", ""}},
         [](const MainSettings& s) {
             EXPECT_TRUE(s.useMapping);
             // "Mapping\auto" holds the tiled/scaled index. The stored 2 is past its two entries
             // and falls back to 0, while 2 for mapping lies within three entries and is kept.
             EXPECT_EQ(s.rAutoIndex, 0);
             EXPECT_EQ(s.mappingIndex, 2);
             // Projection 3 is past the three axes and falls back to 0.
             EXPECT_EQ(s.projectionIndex, 0);
             // Box axes are stored by name: "xyz" is the fifth entry of the list, so it becomes
             // index 4.
             EXPECT_EQ(s.autoIndex, 4);
             // A decimal comma is turned into a point, and an empty offset reads as "0".
             EXPECT_EQ(s.offsetX, "0.5");
             EXPECT_EQ(s.offsetY, "0");
         }},
        {"unknown box axes leave no selection", {{"Mapping\\auto", "1"}, {"Mapping\\autoValue", "abc"}},
         [](const MainSettings& s) {
             EXPECT_EQ(s.rAutoIndex, 1);
             // An unknown name gives -1, meaning no selection, rather than the first entry.
             EXPECT_EQ(s.autoIndex, -1);
         }},
        {"values never read", {{"RemoveTexture\\Activated", "1"}, {"Create\\preview", "0"}},
         [](const MainSettings& s) {
             // Both rows are ignored when loading, so these fields keep their defaults whatever is
             // stored.
             EXPECT_FALSE(s.removeTexture);
             EXPECT_TRUE(s.createPreview);
         }},
        {"template file only when activated", {{"Template\\Activated", "0"}, {"Template\\File", "/t/a.mat"}},
         [](const MainSettings& s) { EXPECT_EQ(s.templateFile, ""); }},
        {"template", {{"Template\\Activated", "1"}, {"Template\\File", "/t/a.mat"}, {"Template\\UseNormalMap", "1"}},
         [](const MainSettings& s) {
             EXPECT_TRUE(s.useTemplate);
             // The file is taken over only when Template\Activated is 1.
             EXPECT_EQ(s.templateFile, "/t/a.mat");
             EXPECT_TRUE(s.useTemplateNormalMap);
         }},
        {"material image sizes",
         {{"Create\\PreviewOLD", "0"}, {"Create\\PreviewSM", "x"}, {"Create\\PreviewL", "1"},
          {"Preview\\ResolutionX", "abc"}, {"Preview\\ResolutionY", "1200"}, {"Preview\\CropX", ""}},
         [](const MainSettings& s) {
             const MaterialImageSettings& m = s.materialImages;
             EXPECT_FALSE(m.previewOld);
             // "x" reads as false, not as the default true that an absent row gives.
             EXPECT_FALSE(m.previewSM);
             EXPECT_TRUE(m.previewL);
             // Numbers, unlike switches, fall back to their defaults: "abc" gives 2000, and an
             // empty crop width gives 100.
             EXPECT_EQ(m.previewResX, 2000);
             EXPECT_EQ(m.previewResY, 1200);
             EXPECT_EQ(m.cropX, 100);
         }},
        {"outputs and input kind", {{"Create\\mat", "1"}, {"Create\\tesk", "1"}, {"InputTesk\\Activated", "1"}},
         [](const MainSettings& s) {
             EXPECT_TRUE(s.createMat && s.createTesk && s.inputIsTesk);
         }},
        {"existing folder", {{"Paths\\WorkDir", folder}, {"Paths\\OutDir", folder + "/"}},
         [folder](const MainSettings& s) {
             // A folder without a trailing slash gets one, and one that already has it keeps a
             // single slash.
             EXPECT_EQ(s.inputFolder, folder + "/");
             EXPECT_EQ(s.outputFolder, folder + "/");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingStore store;
        store.values = c.stored;
        // The second argument is the page count. With 2, tab 2 is past the last page and falls
        // back to 0.
        c.check(loadMainSettings(store, 2));
    }
}

TEST_F(MainSettingsTest, UnusableFolderGivesTheDocumentsFolderWrittenBackAtOnce) {
    const std::string documentsFolder = docs.path().string() + "/";
    // An empty value, a relative name and a folder that does not exist all count as unusable.
    for (const char* stored : {"", "x", "/no/such/folder"}) {
        SCOPED_TRACE(stored);
        RecordingStore store;
        store.values["Paths\\WorkDir"] = stored;
        const MainSettings s = loadMainSettings(store, 2);
        EXPECT_EQ(s.inputFolder, documentsFolder);
        EXPECT_EQ(s.outputFolder, documentsFolder);
        // Both paths are written back at once, in this order, even though only WorkDir was stored.
        EXPECT_EQ(store.writes, (std::vector<std::string>{"Paths\\WorkDir=" + documentsFolder,
                                                          "Paths\\OutDir=" + documentsFolder}));
    }
}

TEST_F(MainSettingsTest, SavingWritesEveryRowInOrder) {
    MainSettings s;
    s.inputFolder = "/in/";
    s.outputFolder = "/out";
    s.pageIndex = 1;
    s.useSpecular = true;
    s.speR = 10, s.speG = 20, s.speB = 30;
    s.useReflection = false;
    s.phongValue = 55;
    s.useShininess = true;
    s.shiValue = 7;
    s.useTransparency = true;
    s.traValue = 3;
    s.useMapping = true;
    s.offsetX = "0.5";
    s.offsetY = "1";
    s.rAutoIndex = -1;
    s.mappingIndex = 1;
    s.projectionIndex = 2;
    s.autoIndex = -1;
    s.removeTexture = true;
    s.useTemplate = false;
    s.templateFile = "/t/a.mat";
    s.useTemplateNormalMap = true;
    s.createMat = true;
    s.createPreview = true;
    s.materialImages.previewL = true;
    RecordingStore store;
    saveMainSettings(store, s);
    // Besides the order, saving normalises several values. "/out" gains a slash. A switched-off
    // option writes its value as 0, so nPhong 55 becomes 0. Box-axes index -1 writes an empty
    // name. A template that is off writes an empty file and UseNormalMap first as 0, then as the
    // real value. Unset fields write their defaults, such as resolution 2000 by 1500.
    EXPECT_EQ(store.writes, (std::vector<std::string>{
                                "Paths\\WorkDir=/in/",         "Paths\\OutDir=/out/",
                                "Specular\\Activated=1",       "Specular\\nSPER=10",
                                "Specular\\nSPEG=20",          "Specular\\nSPEB=30",
                                "Reflection\\Activated=0",     "Reflection\\nPhong=0",
                                "Shininess\\Activated=1",      "Shininess\\nSHI=7",
                                "Transparency\\Activated=1",   "Transparency\\nTRA=3",
                                "Mapping\\Activated=1",        "Mapping\\offsetX=0.5",
                                "Mapping\\offsetY=1",          "Mapping\\auto=-1",
                                "Mapping\\mapping=1",          "Mapping\\projection=2",
                                "Mapping\\autoValue=",         "RemoveTexture\\Activated=1",
                                "InputTesk\\Activated=0",      "Template\\Activated=0",
                                "Template\\File=",             "Template\\UseNormalMap=0",
                                "Template\\UseNormalMap=1",    "Create\\mat=1",
                                "Create\\tesk=0",              "Create\\preview=1",
                                "Create\\PreviewOLD=1",        "Create\\PreviewSM=1",
                                "Create\\PreviewL=1",          "Preview\\ResolutionX=2000",
                                "Preview\\ResolutionY=1500",   "Preview\\CropOffsetX=0",
                                "Preview\\CropOffsetY=0",      "Preview\\CropX=100",
                                "Preview\\CropY=100",          "PageControl\\Tab=1",
                            }));

    // Template on: its file, and UseNormalMap written once; box axes by name.
    s.useTemplate = true;
    // Index 8 is the last box-axes entry, "auto".
    s.autoIndex = 8;
    // Only the writes of the second save are counted.
    store.writes.clear();
    saveMainSettings(store, s);
    EXPECT_EQ(store.values["Template\\File"], "/t/a.mat");
    // With the template on, UseNormalMap is written just once, with its real value.
    EXPECT_EQ(std::count(store.writes.begin(), store.writes.end(), "Template\\UseNormalMap=1"), 1);
    EXPECT_EQ(std::count(store.writes.begin(), store.writes.end(), "Template\\UseNormalMap=0"), 0);
    EXPECT_EQ(store.values["Mapping\\autoValue"], "auto");
}

TEST_F(MainSettingsTest, LanguageComesFromTheFileElseTheRegistryAndIsRecorded) {
    struct Case {
        const char* registry;
        std::optional<std::string> fileValue; // nullopt: no file
        const char* expected;
        const char* fileAfter;
    };
    // "de" in either letter case chooses German, and anything else gives "en". A file value
    // decides over the registry, even when it is unknown or empty.
    const Case cases[] = {
        {"de", std::nullopt, "de", "de"}, {"", std::nullopt, "en", "en"}, {"FR", std::nullopt, "en", "en"},
        {"en", "DE", "de", "DE"},         {"de", "fr", "en", "fr"},       {"de", "", "en", ""},
    };
    // n names each case's own application folder, so no case finds the file of another.
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(n);
        const std::string appData = dir / ("app" + std::to_string(n++)) + "/";
        const std::string file = appData + "etc/prog.ini";
        // Without fileValue no file is written, and the loader is expected to create one that
        // holds the chosen language.
        if (c.fileValue) orv::testing::writeFile(file, "[application]\r\nlanguage=" + *c.fileValue + "\r\n");
        RecordingStore store;
        store.values["\\Language"] = c.registry;
        EXPECT_EQ(loadLanguage(store, appData), c.expected);
        // An existing file keeps its text as written ("DE", "fr" or empty), even when the choice
        // differs from it.
        EXPECT_EQ(platform::ProfileFile(file).readString("application", "language"), c.fileAfter);
        // The language is never written to the store.
        EXPECT_TRUE(store.writes.empty());
    }
    // A folder that can't be made leaves the file unwritten; the choice stays.
    orv::testing::writeFile(dir / "blocked", "a file, not a folder");
    RecordingStore store;
    store.values["\\Language"] = "de";
    EXPECT_EQ(loadLanguage(store, dir / "blocked/"), "de");
    // No application folder: the registry decides and no file appears in the current folder.
    store.values["\\Language"] = "DE";
    EXPECT_EQ(loadLanguage(store, ""), "de");
    EXPECT_FALSE(std::filesystem::exists("etc/prog.ini"));
}

TEST(MainSwitches, WholeArgumentsIgnoringCase) {
    struct Case {
        std::vector<std::string> args;
        bool debug, noCheck;
    };
    // A switch matches only as a whole argument with one leading "/" or "-", in any letter case.
    // "--debug", "-debug=1" and the prefix "-donotcorrect" match nothing.
    const Case cases[] = {
        {{}, false, false},
        {{"/DEBUG"}, true, false},
        {{"-debug"}, true, false},
        {{"--debug"}, false, false},
        {{"-debug=1"}, false, false},
        {{"x", "-DoNotCorrectFileNames"}, false, true},
        {{"/donotcorrectfilenames", "/Debug"}, true, true},
        {{"-donotcorrect"}, false, false},
    };
    for (const Case& c : cases) {
        // Arguments that are not switches, such as "x", are ignored.
        const CommandLineSwitches s = parseSwitches(c.args);
        EXPECT_EQ(s.debugMode, c.debug) << ::testing::PrintToString(c.args);
        EXPECT_EQ(s.noFileNameCheck, c.noCheck) << ::testing::PrintToString(c.args);
    }
}

TEST(MainLabels, TrackValuesAndMaterialImageSummary) {
    // Track positions are hundredths shown with two decimals, so 35 gives "0.35".
    const std::pair<int, const char*> hundredths[] = {{0, "0.00"}, {5, "0.05"}, {35, "0.35"}, {99, "0.99"}, {100, "1.00"}};
    for (auto [position, text] : hundredths) EXPECT_EQ(hundredthsText(position), text) << position;
    // Tenths are shown with one decimal, so 9 gives "0.9".
    const std::pair<int, const char*> tenths[] = {{0, "0.0"}, {9, "0.9"}, {10, "1.0"}};
    for (auto [position, text] : tenths) EXPECT_EQ(tenthsText(position), text) << position;
    EXPECT_EQ(integerText(42), "42");

    // The summary texts are language texts, so English is set before comparing them.
    setLanguage("en");
    struct Case {
        bool old, sm, l;
        const char* resolution;
    };
    // Chosen sizes are listed in the order old, then "s, m", then l, joined by ", ". With none
    // chosen, the label keeps "Result: " with its trailing space.
    const Case cases[] = {{true, true, true, "Result: old, s, m, l"}, {false, true, false, "Result: s, m"},
                          {false, false, true, "Result: l"},         {true, false, true, "Result: old, l"},
                          {false, false, false, "Result: "}};
    MaterialImageSettings state;
    // The offset is shown as XxY and the zoom as width x height px, whichever sizes are chosen.
    state.cropOffsetX = 12, state.cropOffsetY = 34, state.cropX = 200, state.cropY = 100;
    for (const Case& c : cases) {
        state.previewOld = c.old, state.previewSM = c.sm, state.previewL = c.l;
        const ResolutionLabels labels = resolutionLabels(state);
        EXPECT_EQ(labels.resolution, c.resolution);
        EXPECT_EQ(labels.offset, "Offset: 12x34");
        EXPECT_EQ(labels.zoom, "Zoom: 200x100 px");
    }
}

TEST(AboutBox, VersionLabelUnlessTheBuildIs100) {
    EXPECT_EQ(aboutVersionLabel("ORV-TeskGenerator", "1.4.0.102"), "ORV-TeskGenerator 1.4.0.102");
    // A build of 100, or a version without a fourth part, gives no label at all.
    EXPECT_EQ(aboutVersionLabel("T", "1.4.0.100"), "");
    EXPECT_EQ(aboutVersionLabel("T", "1.4.0"), "");
}

TEST_F(MainSettingsTest, RegistryTypeErrorIsLoggedAndTheDefaultUsed) {
    TAppRegistry registry;
    // The rows go through a real registry rather than the recording store, so the type of the
    // stored value matters.
    registry.setApplication("TypeErrors");
    ASSERT_TRUE(registry.openIdentKey());
    ASSERT_TRUE(registry.Registry().openKey("Settings\\Create", true));
    registry.Registry().writeInteger("PreviewL", 1); // a DWORD where a text belongs
    registry.Registry().closeKey();

    TAppRegistrySettingsStore store(registry);
    const MainSettings loaded = loadMainSettings(store, 2);
    // The mistyped row reads as the default false instead of failing the whole load.
    EXPECT_FALSE(loaded.materialImages.previewL);
    // Exactly one error is queued, and it names the row "Create\PreviewL".
    ASSERT_EQ(store.pendingErrors().size(), 1u);
    EXPECT_NE(store.pendingErrors()[0].find("Create\\PreviewL"), std::string::npos);

    // Saving over the mistyped value goes on with the other rows.
    saveMainSettings(store, loaded);
    // PreviewOLD is saved before PreviewL and PageControl\Tab is saved last, so these two rows
    // show that saving worked on both sides of the mistyped one.
    EXPECT_EQ(registry.getSettingKey("Create", "PreviewOLD"), "1");
    EXPECT_EQ(registry.getSettingKey("PageControl", "Tab"), "0");
}

} // namespace
} // namespace orv
