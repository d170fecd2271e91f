// Mapping and offset lines from the option snapshot; see material_options.h.
#include "generator/engine/material/material_options.h"

#include <algorithm>

namespace orv {

// Planar sets planar even when comboPrj is outside 0 to 2, leaving projection empty, and adds
// "rauto" only when scaled. Box with comboAuto "xyz" gives "auto xyz" when tiled and "rauto xyz"
// when scaled; "auto" itself ignores the scaling choice. Any other comboMapping means import.
MappingChoice mappingChoice(const MaterialOptions& options) {
    MappingChoice choice;
    switch (options.comboMapping) {
    case 0: {
        choice.planar = true;
        static const char* const axes[] = {"prjx", "prjy", "prjz"};
        if (options.comboPrj >= 0 && options.comboPrj <= 2) choice.projection = axes[options.comboPrj];
        if (options.comboRAuto == 1) choice.axis = "rauto";
        break;
    }
    case 1:
        if (options.comboAuto == "auto") {
            choice.axis = "auto";
        } else {
            choice.axis = std::string(options.comboRAuto == 0 ? "auto" : "rauto") + " " + options.comboAuto;
        }
        break;
    default:
        choice.axis = "import";
        break;
    }
    return choice;
}

std::string takeOffsetLine(MaterialOptions& options) {
    // The commas are replaced before the empty check, so the snapshot changes even when "" is
    // returned. For example, "1,5" and "2" give "offset 1.5 2 0".
    std::replace(options.editOffsetX.begin(), options.editOffsetX.end(), ',', '.');
    std::replace(options.editOffsetY.begin(), options.editOffsetY.end(), ',', '.');
    if (options.editOffsetX.empty() || options.editOffsetY.empty()) return "";
    return "offset " + options.editOffsetX + " " + options.editOffsetY + " 0";
}

} // namespace orv
