// Reading and writing the main window's options, the language choice and the switches.
#include "generator/ui/main_settings.h"

#include <algorithm>
#include <utility>

#include "foundation/core/exceptions.h"
#include "foundation/core/number_text.h"
#include "generator/engine/base/file_helpers.h"
#include "platform/core/files.h"
#include "platform/core/profile_file.h"
#include "platform/core/special_folders.h"
#include "platform/core/text_case.h"

namespace orv {

namespace {

// Booleans are stored as the text "1" or "0", the form isOn reads back.
const char* flag(bool on) { return on ? "1" : "0"; }

// Only the exact text "1" counts as on, so "", "true" or "01" all read as off.
bool isOn(const std::string& value) { return value == "1"; }

// The integer settings of setup "Preview", in reading order.
constexpr std::pair<const char*, int MaterialImageSettings::*> kPreviewKeys[] = {
    {"ResolutionX", &MaterialImageSettings::previewResX}, {"ResolutionY", &MaterialImageSettings::previewResY},
    {"CropX", &MaterialImageSettings::cropX},             {"CropY", &MaterialImageSettings::cropY},
    {"CropOffsetX", &MaterialImageSettings::cropOffsetX}, {"CropOffsetY", &MaterialImageSettings::cropOffsetY},
};

// "0".."count-1" selects that index, anything else the first.
int indexOrFirst(const std::string& value, int count) {
    // The value is compared with the decimal texts of 0..count-1, so "01", " 1" or "-1" match
    // nothing and give 0. With count 3, "2" gives 2 and "3" gives 0.
    for (int i = 0; i < count; ++i)
        if (value == std::to_string(i)) return i;
    return 0;
}

// The documents folder with its trailing separator; "" when there is none (never the root).
std::string documentsFolderOrEmpty() {
    // Only the foundation Exception is turned into ""; any other exception from the lookup passes
    // on to the caller.
    try {
        return platform::withTrailingSeparator(platform::documentsFolder());
    } catch (const Exception&) {
        return {};
    }
}

std::string loadFolder(ISettingsStore& store, const char* key) {
    // Backslashes of the stored path become '/' before it is checked, so the folder is kept in the
    // form the folder fields use.
    const std::string stored = platform::toForwardSlashes(store.getSettingKey("Paths", key));
    // A value shorter than two characters, such as "" or a lone separator, or one naming no
    // existing folder, is not used. A kept folder gets its trailing separator.
    if (stored.size() >= 2 && platform::folderExists(stored)) return platform::withTrailingSeparator(stored);
    const std::string folder = documentsFolderOrEmpty();
    // The fallback is written back at once, even when it is "", so the next load reads it instead
    // of the unusable value.
    store.setSettingKey("Paths", key, folder);
    return folder;
}

// A track position: "" or a text that is no number gives 0; clamped to the track.
int loadTrack(ISettingsStore& store, const char* setup, const char* key, int max) {
    // strToIntDef with default 0 turns "" or "abc" into 0, and the clamp keeps the result on the
    // track: on a 0..100 track "150" gives 100 and "-5" gives 0.
    return std::clamp(strToIntDef(store.getSettingKey(setup, key), 0), 0, max);
}

// An option with its track values: read only when the option is on, else all 0.
bool loadOption(ISettingsStore& store, const char* setup, std::initializer_list<std::pair<const char*, int*>> tracks,
                int max) {
    // When "Activated" is off, each track target is set to 0 without its key being read, so stored
    // values of an inactive option never reach the controls.
    const bool on = isOn(store.getSettingKey(setup, "Activated"));
    for (auto [key, target] : tracks) *target = on ? loadTrack(store, setup, key, max) : 0;
    return on;
}

void saveOption(ISettingsStore& store, const char* setup, bool on,
                std::initializer_list<std::pair<const char*, int>> tracks) {
    // An inactive option writes "0" for every track whatever the control shows, so it loads back
    // as zeros.
    store.setSettingKey(setup, "Activated", flag(on));
    for (auto [key, value] : tracks) store.setSettingKey(setup, key, on ? std::to_string(value) : "0");
}

int autoIndexOf(const std::string& text) {
    // An empty stored value selects the first item. Matching ignores case, so "AUTO" gives 8, and
    // a text matching no item gives -1, the "nothing selected" index of MainSettings.
    if (text.empty()) return 0;
    for (std::size_t i = 0; i < kAutoItems.size(); ++i)
        if (platform::equalsIgnoreCase(text, kAutoItems[i])) return static_cast<int>(i);
    return -1;
}

} // namespace

// Loading writes to the store too: loadFolder saves its documents-folder fallback for each
// unusable folder.
MainSettings loadMainSettings(ISettingsStore& store, int pageCount) {
    MainSettings s;
    s.inputFolder = loadFolder(store, "WorkDir");
    s.outputFolder = loadFolder(store, "OutDir");

    const int tab = strToIntDef(store.getSettingKey("PageControl", "Tab"), 0);
    // A tab outside 0..pageCount-1 falls back to 0; with 3 pages, both "3" and "-1" give 0.
    s.pageIndex = tab < 0 || tab > pageCount - 1 ? 0 : tab;

    s.useSpecular = loadOption(store, "Specular", {{"nSPER", &s.speR}, {"nSPEG", &s.speG}, {"nSPEB", &s.speB}},
                               kTrackMax);
    s.useReflection = loadOption(store, "Reflection", {{"nPhong", &s.phongValue}}, kTrackMax);
    s.useShininess = loadOption(store, "Shininess", {{"nSHI", &s.shiValue}}, kTrackMax);
    s.useTransparency = loadOption(store, "Transparency", {{"nTRA", &s.traValue}}, kTransparencyTrackMax);

    s.useMapping = isOn(store.getSettingKey("Mapping", "Activated"));
    for (auto [key, target] : {std::pair{"offsetX", &s.offsetX}, std::pair{"offsetY", &s.offsetY}}) {
        std::string value = store.getSettingKey("Mapping", key);
        // Decimal commas become points, so a stored "0,5" loads as "0.5". An empty value loads as
        // "0".
        std::replace(value.begin(), value.end(), ',', '.');
        *target = value.empty() ? "0" : value;
    }
    // "auto" accepts only "0" or "1", and mapping and projection accept "0".."2"; anything else
    // selects index 0.
    s.rAutoIndex = indexOrFirst(store.getSettingKey("Mapping", "auto"), 2);
    s.mappingIndex = indexOrFirst(store.getSettingKey("Mapping", "mapping"), 3);
    s.projectionIndex = indexOrFirst(store.getSettingKey("Mapping", "projection"), 3);
    s.autoIndex = autoIndexOf(store.getSettingKey("Mapping", "autoValue"));

    // removeTexture is not read from the store: it always loads false, although saveMainSettings
    // writes its row.
    s.removeTexture = false;
    s.inputIsTesk = isOn(store.getSettingKey("InputTesk", "Activated"));

    s.useTemplate = isOn(store.getSettingKey("Template", "Activated"));
    if (s.useTemplate) s.templateFile = platform::toForwardSlashes(store.getSettingKey("Template", "File"));
    s.useTemplateNormalMap = isOn(store.getSettingKey("Template", "UseNormalMap"));

    s.createMat = isOn(store.getSettingKey("Create", "mat"));
    s.createTesk = isOn(store.getSettingKey("Create", "tesk"));
    MaterialImageSettings& images = s.materialImages;
    const std::string old = store.getSettingKey("Create", "PreviewOLD");
    // A missing PreviewOLD or PreviewSM key counts as on, while a missing PreviewL counts as off;
    // an explicit "0" turns each off.
    images.previewOld = old.empty() || old == "1";
    const std::string sm = store.getSettingKey("Create", "PreviewSM");
    images.previewSM = sm.empty() || sm == "1";
    images.previewL = isOn(store.getSettingKey("Create", "PreviewL"));

    // Each Preview value falls back to that member's value in a default-constructed
    // MaterialImageSettings when it is missing or not a number.
    for (auto [key, field] : kPreviewKeys) {
        images.*field = strToIntDef(store.getSettingKey("Preview", key), MaterialImageSettings{}.*field);
    }
    return s;
}

void saveMainSettings(ISettingsStore& store, const MainSettings& s) {
    // The trailing separator is added here too, so a folder typed without one is stored the way
    // loadFolder returns it.
    store.setSettingKey("Paths", "WorkDir", platform::withTrailingSeparator(s.inputFolder));
    store.setSettingKey("Paths", "OutDir", platform::withTrailingSeparator(s.outputFolder));
    saveOption(store, "Specular", s.useSpecular, {{"nSPER", s.speR}, {"nSPEG", s.speG}, {"nSPEB", s.speB}});
    saveOption(store, "Reflection", s.useReflection, {{"nPhong", s.phongValue}});
    saveOption(store, "Shininess", s.useShininess, {{"nSHI", s.shiValue}});
    saveOption(store, "Transparency", s.useTransparency, {{"nTRA", s.traValue}});

    store.setSettingKey("Mapping", "Activated", flag(s.useMapping));
    store.setSettingKey("Mapping", "offsetX", s.offsetX);
    store.setSettingKey("Mapping", "offsetY", s.offsetY);
    store.setSettingKey("Mapping", "auto", std::to_string(s.rAutoIndex));
    store.setSettingKey("Mapping", "mapping", std::to_string(s.mappingIndex));
    store.setSettingKey("Mapping", "projection", std::to_string(s.projectionIndex));
    // An index outside kAutoItems, such as -1 when nothing is selected, stores "", which
    // autoIndexOf reads back as index 0.
    const bool hasAuto = s.autoIndex >= 0 && s.autoIndex < static_cast<int>(kAutoItems.size());
    store.setSettingKey("Mapping", "autoValue", hasAuto ? kAutoItems[static_cast<std::size_t>(s.autoIndex)] : "");

    store.setSettingKey("RemoveTexture", "Activated", flag(s.removeTexture));
    store.setSettingKey("InputTesk", "Activated", flag(s.inputIsTesk));

    store.setSettingKey("Template", "Activated", flag(s.useTemplate));
    // Without a template the file row is cleared; the load reads File only when the template is
    // activated.
    store.setSettingKey("Template", "File", s.useTemplate ? s.templateFile : "");
    if (!s.useTemplate) store.setSettingKey("Template", "UseNormalMap", "0");
    store.setSettingKey("Template", "UseNormalMap", flag(s.useTemplateNormalMap));

    store.setSettingKey("Create", "mat", flag(s.createMat));
    store.setSettingKey("Create", "tesk", flag(s.createTesk));
    store.setSettingKey("Create", "preview", flag(s.createPreview));
    const MaterialImageSettings& images = s.materialImages;
    store.setSettingKey("Create", "PreviewOLD", flag(images.previewOld));
    store.setSettingKey("Create", "PreviewSM", flag(images.previewSM));
    store.setSettingKey("Create", "PreviewL", flag(images.previewL));

    store.setSettingKey("Preview", "ResolutionX", std::to_string(images.previewResX));
    store.setSettingKey("Preview", "ResolutionY", std::to_string(images.previewResY));
    store.setSettingKey("Preview", "CropOffsetX", std::to_string(images.cropOffsetX));
    store.setSettingKey("Preview", "CropOffsetY", std::to_string(images.cropOffsetY));
    store.setSettingKey("Preview", "CropX", std::to_string(images.cropX));
    store.setSettingKey("Preview", "CropY", std::to_string(images.cropY));

    store.setSettingKey("PageControl", "Tab", std::to_string(s.pageIndex));
}

std::string loadLanguage(ISettingsStore& store, const std::string& appDataFolder) {
    // The registry value sits under the empty section name; it is only the starting choice, and
    // the language file can override it below.
    std::string language = store.getSettingKey("", "Language");
    // Without an application folder there is no language file (never one in the current folder).
    const std::string file = appDataFolder.empty() ? std::string() : appDataFolder + "etc/prog.ini";
    // Whether the file exists is checked before ProfileFile opens the path; the choice between
    // reading and creating the file depends on this result.
    const bool fileExists = platform::fileExists(file);
    platform::ProfileFile profile(file);
    // An existing file's value replaces the store's value even when it is empty. The check below
    // then turns an empty value into "en".
    if (fileExists) language = profile.readString("application", "language");
    language = platform::asciiLower(language);
    // Case is ignored, so "DE" becomes "de", but anything else, such as "fr" or "de ", becomes
    // "en".
    if (language != "en" && language != "de") language = "en";
    // The file is written only when it was missing, an application folder was given, and its etc/
    // folder could be created. It then records the choice made from the store's value.
    if (!fileExists && !file.empty() && createFolderPath(appDataFolder + "etc/"))
        profile.writeString("application", "language", language);
    return language;
}

CommandLineSwitches parseSwitches(const std::vector<std::string>& args) {
    CommandLineSwitches switches;
    for (const std::string& arg : args) {
        // Each argument is lowercased whole, so "-DEBUG" and "/Debug" match but "--debug" or
        // "-debug=1" do not. Unknown arguments are ignored.
        const std::string lower = platform::asciiLower(arg);
        if (lower == "-debug" || lower == "/debug") switches.debugMode = true;
        if (lower == "-donotcorrectfilenames" || lower == "/donotcorrectfilenames") switches.noFileNameCheck = true;
    }
    return switches;
}

} // namespace orv
