#pragma once
// The main unit's template state and command-line switches: filled by the template
// selection and the main window, read by the writer, the merge, the image steps and the batch.
#include <string>

namespace orv {

// Values taken from the template definition; each empty when the template lacks the key.
struct TemplateValues {
    std::string type, spe, shi, tra, reflection, emission, luminance, sndabsorb;
    std::string scale, nscale, rotate, nrotate, metallic, roughness;
    std::string projection; // "prjx"/"prjy"/"prjz", at selection followed by a blank and the value
    std::string axis;       // "auto <v>", "rauto <v>" or "import <v>"
    std::string bumps;
};

struct TemplateState {
    std::string templateFile; // full path of the template; empty when none
    bool useTemplate = false;
    TemplateValues tplValues;
    std::string templateScaleX = "1";
    std::string templateScaleY = "1";

    // Command-line switches.
    bool debugMode = false;       // echo ImageMagick commands and extra folder lines in the run log
    bool noFileNameCheck = false; // skip the job's file-name check
};

// The process-wide instance.
TemplateState& templateState();

} // namespace orv
