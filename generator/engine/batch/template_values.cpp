// Template values of the template page; see template_values.h.
#include "generator/engine/batch/template_values.h"

#include "generator/engine/base/engine_state.h"
#include "generator/engine/base/file_helpers.h"
#include "generator/engine/base/template_state.h"
#include "generator/engine/material/mat_reader.h"
#include "generator/engine/material/material_files.h"
#include "generator/engine/material/material_log.h"

namespace orv {

namespace {

enum class ReadMode {
    selection,  // projection with its value, "bumps" too, every field cleared first
    windowShow, // bare projection key, no "bumps", fields overwritten
};

// A definition line: the key alone when it has no value (never with a trailing blank).
std::string keyLine(const std::string& key, const std::string& value) {
    // keyLine("prjx", "") gives "prjx"; keyLine("auto", "1 0") gives "auto 1 0".
    return value.empty() ? key : key + " " + value;
}

void readTemplateValues(const std::string& mat, ReadMode mode) {
    TemplateValues& v = templateState().tplValues;
    // Only selection resets. In windowShow, projection, axis and bumps keep their earlier values
    // when the definition lacks those keys.
    if (mode == ReadMode::selection) v = TemplateValues{};
    const std::pair<const char*, std::string*> plain[] = {
        {"type", &v.type},         {"spe", &v.spe},           {"shi", &v.shi},
        {"tra", &v.tra},           {"reflection", &v.reflection}, {"emission", &v.emission},
        {"luminance", &v.luminance}, {"scale", &v.scale},       {"nscale", &v.nscale},
        {"rotate", &v.rotate},     {"nrotate", &v.nrotate},   {"sndabsorb", &v.sndabsorb},
        {"metallic", &v.metallic}, {"roughness", &v.roughness},
    };
    // Every plain field is overwritten in both modes.
    for (const auto& [key, field] : plain) *field = getMatValue(mat, key);
    // The template scale factors follow the scale just read.
    setTemplateScale(v.scale);
    // Keys are checked in order, so a later one present wins. A definition with both prjx and prjz
    // ends with prjz.
    for (const char* key : {"prjx", "prjy", "prjz"}) {
        if (!hasMatKey(mat, key)) continue;
        v.projection = mode == ReadMode::selection ? keyLine(key, getMatValue(mat, key)) : key;
    }
    // The same rule applies here: the last present of auto, rauto and import sets the axis.
    for (const char* key : {"auto", "rauto", "import"}) {
        if (hasMatKey(mat, key)) v.axis = keyLine(key, getMatValue(mat, key));
    }
    // windowShow leaves the current bumps untouched.
    if (mode == ReadMode::selection) v.bumps = getMatValue(mat, "bumps");
}

// Empties the template working folder (creating it) before a package is unpacked there.
void prepareTemplateFolder() {
    const std::string& folder = engineState().bumpTempFolder;
    // Files are deleted before the folder is created, so an existing folder is emptied.
    deleteFolderFiles(folder);
    createFolderPath(folder);
}

// The error's text in the template text box, and in the run log.
TemplateText reportTemplateError(const std::exception& error) {
    // The error is logged first. The returned text carries the message with its shown flag false.
    logMaterialError(error);
    return {false, error.what()};
}

} // namespace

std::string templateDefinition(const std::string& templateFile, std::string* preview) {
    // A template that is not a .tesk package is itself the definition, and preview is left as it
    // was.
    if (fileExtension(templateFile) != ".tesk") return templateFile;
    const TemplatePackage package = ExtractTemplatePackage(templateFile);
    if (preview) *preview = package.preview;
    return package.definition;
}

void setTemplateScale(const std::string& scale) {
    TemplateState& state = templateState();
    // Factors missing from the scale stay "1".
    state.templateScaleX = "1";
    state.templateScaleY = "1";
    std::string* const factors[] = {&state.templateScaleX, &state.templateScaleY};
    std::size_t taken = 0;
    // The scale is split on blanks. "  2 3 4" gives X "2" and Y "3", ignoring "4". "5" gives X "5"
    // and Y "1". An empty scale leaves both at "1".
    for (std::size_t pos = 0; taken < 2 && pos < scale.size();) {
        const std::size_t start = scale.find_first_not_of(' ', pos);
        if (start == std::string::npos) break;
        const std::size_t end = scale.find(' ', start);
        *factors[taken++] = scale.substr(start, end == std::string::npos ? std::string::npos : end - start);
        pos = end == std::string::npos ? scale.size() : end;
    }
}

TemplatePageState selectTemplate(const std::string& chosenFile) {
    TemplateState& state = templateState();
    TemplatePageState page;
    try {
        state.templateFile = chosenFile;
        // For a missing file the template is switched off. The text box still gets whatever
        // LoadTemplateText makes of the name.
        if (!templateFileExists(chosenFile)) {
            state.useTemplate = false;
            state.templateFile.clear();
            page.text = LoadTemplateText(chosenFile);
        } else {
            // Values are reset before unpacking, so a later failure leaves them empty.
            state.tplValues = TemplateValues{};
            prepareTemplateFolder();
            const std::string mat = templateDefinition(chosenFile, &page.previewPicture);
            page.text = LoadTemplateText(mat);
            // The template is used only if its text could be shown.
            state.useTemplate = page.text.shown;
            if (state.useTemplate) readTemplateValues(mat, ReadMode::selection);
        }
    } catch (const std::exception& error) {
        page.text = reportTemplateError(error);
        state.useTemplate = false;
    }
    // Every path that ends with the template off clears the file name.
    if (!state.useTemplate) state.templateFile.clear();
    page.useTemplate = state.useTemplate;
    page.templateFile = state.templateFile;
    // In the missing-file branch tplValues is not reset, so this reflects the bumps held before
    // the call.
    page.normalMapEnabled = !state.tplValues.bumps.empty();
    return page;
}

// This reuses the stored file without emptying the template folder, and reads in windowShow mode.
TemplatePageState loadTemplateValues() {
    TemplateState& state = templateState();
    TemplatePageState page;
    bool loaded = false;
    try {
        if (templateFileExists(state.templateFile)) {
            const std::string mat = templateDefinition(state.templateFile, &page.previewPicture);
            page.text = LoadTemplateText(mat);
            loaded = page.text.shown;
            if (loaded) readTemplateValues(mat, ReadMode::windowShow);
        }
    } catch (const std::exception& error) {
        page.text = reportTemplateError(error);
        loaded = false;
    }
    // On failure only text is filled in the returned page, and the preview is cleared. The other
    // page fields keep their defaults.
    if (!loaded) {
        state.useTemplate = false;
        state.templateFile.clear();
        page.previewPicture.clear();
        return page;
    }
    // On success useTemplate is not changed here; the stored value is passed on.
    page.useTemplate = state.useTemplate;
    page.templateFile = state.templateFile;
    page.normalMapEnabled = !state.tplValues.bumps.empty();
    return page;
}

TemplatePageState checkTemplate(const std::string& editText) {
    TemplateState& state = templateState();
    TemplatePageState page;
    // The template is switched on and the file set before the check. If the file does not exist,
    // both stay that way and normalMapEnabled keeps its default.
    state.useTemplate = true;
    state.templateFile = editText;
    try {
        if (templateFileExists(editText)) {
            // Only bumps is refreshed; the other template values are kept.
            state.tplValues.bumps.clear();
            prepareTemplateFolder();
            const std::string mat = templateDefinition(editText, &page.previewPicture);
            page.text = LoadTemplateText(mat);
            state.useTemplate = page.text.shown;
            // Bumps stay empty when the text could not be shown.
            if (state.useTemplate) state.tplValues.bumps = getMatValue(mat, "bumps");
            page.normalMapEnabled = !state.tplValues.bumps.empty();
        }
    } catch (const std::exception& error) {
        // Any exception turns the template off but keeps the typed file name.
        page.text = reportTemplateError(error);
        state.useTemplate = false;
    }
    page.useTemplate = state.useTemplate;
    page.templateFile = state.templateFile;
    return page;
}

} // namespace orv
