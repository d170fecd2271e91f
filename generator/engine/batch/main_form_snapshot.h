#pragma once
// The main window's control values that a job and its settings dump read, copied on the
// window's thread when a job starts, so the worker never touches a widget. Field names are
// the names of the controls they come from.
#include <string>

#include "generator/engine/material/material_options.h"

namespace orv {

struct MainFormSnapshot {
    // Input kind.
    bool rbInputTesk = true;
    bool rbInputTexture = false;
    // Folder and template edits (as typed, without a trailing '/').
    std::string editInput;
    std::string editOutput;
    std::string editTemplate;
    bool cbTemplate = false;
    // Outputs and the monochrome option.
    bool cbOutputMat = true;
    bool cbOutputPreview = true;
    bool cbOutputTesk = false;
    bool cbRemoveTexture = false;
    // Surface and mapping options as the material engine reads them (with cbNormalMap).
    MaterialOptions material;
    // Texts that only the settings dump shows: value labels and the lists' current texts.
    std::string lblTRAVal = "0.0";
    std::string lblSHIVal = "0";
    std::string comboMappingText;
    std::string comboPrjText;
    std::string comboRAutoText;
};

} // namespace orv
