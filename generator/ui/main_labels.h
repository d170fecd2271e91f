#pragma once
// The texts of the main window's value labels: track values and the summary of the
// material-image settings.
#include <string>

namespace orv {

struct MaterialImageSettings;

// Specular and reflection tracks: "1.00" at 100 or more, "0.00" at 0, else the
// position / 100 with two decimals ("0.35").
std::string hundredthsText(int position);
// Transparency track: "1.0" above 9, else "0." + position.
std::string tenthsText(int position);
// Shininess track: the position as an integer.
std::string integerText(int position);

struct ResolutionLabels {
    std::string resolution; // lblResolution
    std::string offset;     // lblOffset
    std::string zoom;       // lblZoom
};
// The summary labels (setResLabels) from the material-image settings.
ResolutionLabels resolutionLabels(const MaterialImageSettings& settings);

} // namespace orv
