#pragma once
// The main window's options as the settings store keeps them: every row of the settings
// table with its fallbacks when read, and the order in which the window writes them; the
// interface language choice and the command-line switches. Widget-free, so each rule can
// be checked against a recording store.
#include <array>
#include <string>
#include <vector>

#include "generator/engine/base/material_image_settings.h"
#include "generator/ui/settings_store.h"

namespace orv {

// Fixed items of the box-mapping axis list (comboAuto).
inline constexpr std::array<const char*, 9> kAutoItems = {"xyx", "xzx", "xzz", "yyz", "xyz",
                                                          "yyx", "yzx", "yzz", "auto"};

// The options as loaded, or as taken from the controls when saving. Indexes of lists are
// -1 when nothing is selected.
struct MainSettings {
    std::string inputFolder; // with a trailing '/'
    std::string outputFolder;
    int pageIndex = 0; // PageControlSettings

    bool useSpecular = false;
    int speR = 0, speG = 0, speB = 0; // 0..100
    bool useReflection = false;
    int phongValue = 0; // 0..100
    bool useShininess = false;
    int shiValue = 0; // 0..100
    bool useTransparency = false;
    int traValue = 0; // 0..10

    bool useMapping = false;
    std::string offsetX = "0", offsetY = "0";
    int rAutoIndex = 0;      // comboRAuto
    int mappingIndex = 0;    // comboMapping
    int projectionIndex = 0; // comboPrj
    int autoIndex = 0;       // comboAuto, an index of kAutoItems

    bool removeTexture = false;
    bool inputIsTesk = false;
    bool useTemplate = false;
    std::string templateFile;
    bool useTemplateNormalMap = false;

    bool createMat = false;
    bool createTesk = false;
    bool createPreview = true; // never read: starts checked
    MaterialImageSettings materialImages;
};

// Ranges of the track bars.
inline constexpr int kTrackMax = 100;
inline constexpr int kTransparencyTrackMax = 10;

// Reads every row with its fallback. A stored folder that is unusable is replaced by the
// documents folder, which is written back at once. pageCount: pages of the settings tabs.
MainSettings loadMainSettings(ISettingsStore& store, int pageCount);

// Writes every row in the window's order. The offsets are written as given (the window
// turns their ',' into '.' first).
void saveMainSettings(ISettingsStore& store, const MainSettings& settings);

// The interface language, "de" or "en": the registry's "Language", overruled by the
// language file etc/prog.ini below appDataFolder; when the file is missing it is created
// with the choice.
std::string loadLanguage(ISettingsStore& store, const std::string& appDataFolder);

struct CommandLineSwitches {
    bool debugMode = false;
    bool noFileNameCheck = false;
};
// The arguments after the program name, each compared whole ignoring case.
CommandLineSwitches parseSwitches(const std::vector<std::string>& args);

} // namespace orv
