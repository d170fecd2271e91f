// Label texts of the main window.
#include "generator/ui/main_labels.h"

#include "generator/engine/base/material_image_settings.h"
#include "generator/engine/base/interface_texts.h"

namespace orv {

// Only positions 1..99 reach the last line, and a single digit gets a leading zero: 5 gives "0.05"
// and 35 gives "0.35".
std::string hundredthsText(int position) {
    if (position >= 100) return "1.00";
    if (position <= 0) return "0.00";
    return std::string("0.") + (position < 10 ? "0" : "") + std::to_string(position);
}

// Positions of 10 and above all read "1.0"; 7 gives "0.7".
std::string tenthsText(int position) { return position > 9 ? "1.0" : "0." + std::to_string(position); }

std::string integerText(int position) { return std::to_string(position); }

ResolutionLabels resolutionLabels(const MaterialImageSettings& settings) {
    std::string list;
    if (settings.previewOld) list = txtOld;
    // Each part gets a ", " only when the list already has an entry, so with all three previews on
    // the list reads txtOld, then ", s, m, l".
    if (settings.previewSM) list += list.empty() ? "s, m" : ", s, m";
    if (settings.previewL) list += list.empty() ? "l" : ", l";
    return {txtResult + ": " + list,
            txtOffset + ": " + std::to_string(settings.cropOffsetX) + "x" + std::to_string(settings.cropOffsetY),
            txtZoom + ": " + std::to_string(settings.cropX) + "x" + std::to_string(settings.cropY) + " px"};
}

} // namespace orv
