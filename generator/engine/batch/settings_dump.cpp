// The job's settings block; see settings_dump.h.
#include "generator/engine/batch/settings_dump.h"

#include "generator/engine/base/engine_state.h"
#include "generator/engine/base/run_log.h"
#include "generator/engine/batch/main_form_snapshot.h"

namespace orv {

namespace {

// Two blanks of indent, then the box, e.g. "  [x] ".
std::string tick(bool on) {
    return on ? "  [x] " : "  [ ] ";
}

// times(1000, 1500) gives "1000x1500".
std::string times(int x, int y) {
    return std::to_string(x) + "x" + std::to_string(y);
}

} // namespace

std::vector<std::string> settingsLines(const MainFormSnapshot& c, const EngineState& state) {
    const MaterialOptions& m = c.material;
    std::vector<std::string> lines{"Settings:"};
    // The two radio buttons are checked separately, so each one that is on adds its own line.
    if (c.rbInputTesk) lines.push_back("- Create OFML material from Lumo.tablo materials");
    if (c.rbInputTexture) lines.push_back("- Create Lumo.tablo and/or OFML materials from textures ");
    lines.push_back("- Input path " + c.editInput);
    lines.push_back("- Output path " + c.editOutput);
    if (c.cbTemplate) lines.push_back("- Use template file " + c.editTemplate);
    // Values are the label texts as the window shows them, not numbers.
    if (m.cbSPE) lines.push_back("- Write spe " + m.lblRVal + " " + m.lblGVal + " " + m.lblBVal);
    if (m.cbPHONG) lines.push_back("- Write reflection " + m.lblPhongVal);
    // tra and shi take their values from the snapshot's labels, while their switches come from the
    // material options.
    if (m.cbTRA) lines.push_back("- Write tra " + c.lblTRAVal);
    if (m.cbSHI) lines.push_back("- Write shi " + c.lblSHIVal);
    if (m.cbMapping) {
        lines.push_back("- Write offset " + m.editOffsetX + " " + m.editOffsetY);
        // Mapping index 0 logs the projection list's text. Any other index logs the material's
        // comboAuto value.
        if (m.comboMapping == 0)
            lines.push_back("- Write mapping " + c.comboMappingText + " = " + c.comboPrjText);
        else
            lines.push_back("- Write " + c.comboMappingText + " = " + m.comboAuto);
        // The rauto line is written whenever mapping is on, whatever the index.
        lines.push_back("- Write " + c.comboRAutoText);
    }
    if (c.cbRemoveTexture) lines.push_back("- Remove texture (monochrome materials)");
    lines.push_back("- Creation of");
    lines.push_back(tick(c.cbOutputMat) + "OFML material (mat)");
    // With previews on, each chosen size gets its own line. If none is chosen, no line appears
    // under "Creation of", not even an unticked one.
    if (c.cbOutputPreview) {
        const MaterialImageSettings& images = state.materialImages;
        // cropX 300 and cropY 200 give " - zoom 300x200". It is added to the two thumbnail lines
        // but not to the big picture.
        const std::string zoom = " - zoom " + times(images.cropX, images.cropY);
        if (images.previewOld)
            lines.push_back("  [x] Material images (thumbnails) - (50x50 px and 50x18 px)" + zoom);
        if (images.previewSM)
            lines.push_back("  [x] Material images (thumbnails) - (200x200 px and 200x72 px)" + zoom);
        if (images.previewL)
            lines.push_back("  [x] Material images (thumbnails) - (" + times(images.previewResX, images.previewResY) +
                            " px)");
    } else {
        lines.push_back("  [ ] Material images (thumbnails)");
    }
    lines.push_back(tick(c.cbOutputTesk) + "Lumo.tablo materials (tesk)");
    return lines;
}

void logSettings(const MainFormSnapshot& controls) {
    // The material-image values come from the live shared state, not from the snapshot.
    for (const std::string& line : settingsLines(controls, engineState())) writeLog(line);
}

} // namespace orv
