#pragma once
// The main window's surface and mapping options as the material engine reads them: a
// plain snapshot, filled by the caller on the window's thread when a job or dialog starts.
// Field names are the names of the controls they come from.
#include <string>

namespace orv {

struct MaterialOptions {
    // Specular colour: on/off and the three value labels ("0.00" to "1.00").
    bool cbSPE = false;
    std::string lblRVal = "1.00", lblGVal = "1.00", lblBVal = "1.00";
    // Reflection: on/off and its value label.
    bool cbPHONG = false;
    std::string lblPhongVal = "1.00";
    // Transparency: on/off and the track position 0 to 10.
    bool cbTRA = false;
    int trackTRA = 0;
    // Shininess: on/off and the track position 0 to 100.
    bool cbSHI = false;
    int trackSHI = 0;
    // "Define or overwrite mapping" and its controls.
    bool cbMapping = false;
    std::string editOffsetX, editOffsetY; // offset texts; ',' becomes '.' when used
    int comboMapping = 0;                 // 0 planar, 1 box, 2 import
    int comboPrj = 0;                     // planar axis: 0 x, 1 y, 2 z
    std::string comboAuto = "xyx";        // box axes, or "auto"
    int comboRAuto = 0;                   // 0 tiled, 1 scaled
    // "Take normal map from template for all materials".
    bool useTemplateNormalMap = false;
};

// The lines the mapping controls ask for.
struct MappingChoice {
    bool planar = false;    // planar mapping chosen (its projection may still be empty)
    std::string projection; // "prjx", "prjy", "prjz" or ""
    std::string axis;       // "rauto", "auto", "auto xyz", "rauto xyz", "import" or ""
};
MappingChoice mappingChoice(const MaterialOptions& options);

// Turns every ',' of the two offset texts into '.', in the snapshot itself (the window
// shows the texts back). Returns "offset x y 0", or "" when either text is empty.
std::string takeOffsetLine(MaterialOptions& options);

} // namespace orv
