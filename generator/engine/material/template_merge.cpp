// Template merge and the template page's routines; see template_merge.h.
#include "generator/engine/material/template_merge.h"

#include <utility>

#include "generator/engine/base/engine_state.h"
#include "generator/engine/base/run_log.h"
#include "generator/engine/base/template_state.h"
#include "generator/engine/base/text_buffer.h"
#include "generator/engine/material/mat_editor.h"
#include "generator/engine/material/mat_reader.h"
#include "generator/engine/material/material_files.h"
#include "generator/engine/material/material_log.h"
#include "generator/engine/material/package_archive.h"
#include "platform/core/files.h"

namespace orv {

namespace {

// Replaces the material's `key` line holding the file's current value by `line`, or
// appends `line` when it has none.
void putValueLine(MatLines& lines, const std::string& file, const std::string& key, const std::string& line) {
    // The old value is read from the file on disk, not from the lines being edited. When there is
    // no value, or no line matches both key and value, the line is appended instead.
    const std::string old = getMatValue(file, key);
    if (old.empty() || replaceKeyLines(lines, key, old, line) == 0) appendLines(lines, line);
}

} // namespace

void AddTemplateValues(const std::string& matName) {
    const std::string path = findFileIn(engineState().tempFolder, matName);
    // A material without a definition in the working folder is skipped without a log line.
    if (path.empty()) return;
    try {
        writeLog("- Adding content from template file");
        // All changes go through one editor and are saved once at the end. An exception logs and
        // skips that save.
        MatEditor editor(path);
        MatLines& lines = editor.lines();
        const TemplateValues& t = templateState().tplValues;
        // Each key is paired with its template value. An empty template value leaves the
        // material's line untouched, and t.shi "40" gives the line "shi 40".
        const std::pair<const char*, const std::string*> values[] = {
            {"spe", &t.spe},         {"tra", &t.tra},       {"shi", &t.shi},         {"reflection", &t.reflection},
            {"emission", &t.emission}, {"luminance", &t.luminance}, {"scale", &t.scale}, {"nscale", &t.nscale},
            {"rotate", &t.rotate},   {"nrotate", &t.nrotate}, {"sndabsorb", &t.sndabsorb},
            {"metallic", &t.metallic}, {"roughness", &t.roughness},
        };
        for (const auto& [key, value] : values) {
            if (!value->empty()) putValueLine(lines, path, key, std::string(key) + " " + *value);
        }
        if (!t.projection.empty()) {
            // Every projection line goes first, so the material ends with the template's
            // projection only.
            for (const char* projection : {"prjx", "prjy", "prjz"}) removeAllKeyLines(lines, projection);
            appendLines(lines, t.projection);
        }
        if (!t.axis.empty()) {
            for (const char* key : {"auto", "rauto", "import"}) {
                // Only the first of auto, rauto and import found in the file on disk is removed,
                // with its value, before the template's axis line is appended.
                if (hasMatKey(path, key)) {
                    removeKeyLines(lines, key, getMatValue(path, key));
                    break;
                }
            }
            appendLines(lines, t.axis);
        }
        removeEmptyLines(lines);
        editor.save();
    } catch (const std::exception& error) {
        logMaterialError(error);
    }
}

TemplateMaps ExtractTemplateMaps(const std::string& templateFolder, const std::string& destination,
                                 const std::string& templateFile) {
    const EngineState& state = engineState();
    const std::string folder = platform::withTrailingSeparator(templateFolder);
    const std::string templateName = platform::fileNameOf(templateFile);
    const std::string templateBase = fileBaseName(templateFile);
    const std::string extension = fileExtension(templateFile);

    TemplateMaps result;
    std::string definitionPath;
    std::vector<std::string> sourceFolders;
    // A .tesk is unpacked, with extractPackage's errors let out, and its maps are searched for in
    // the input folder first. A .mat is read in its own folder and copied, with a failed copy
    // ignored, and its maps are searched for in templateFolder first. Any other extension, or a
    // .mat not found, gives an empty result.
    if (extension == ".tesk") {
        extractPackage(folder + templateName, state.bumpTempFolder);
        result.definition = packageMatFile(state.bumpTempFolder, templateBase, "");
        if (!result.definition.empty()) definitionPath = state.bumpTempFolder + result.definition;
        sourceFolders = {state.inputFolder, state.bumpTempFolder};
    } else if (extension == ".mat") {
        definitionPath = findFileIn(platform::folderOf(templateFile), templateName);
        if (definitionPath.empty()) return {};
        result.definition = templateName;
        copyFileBetween(folder, templateName, state.bumpTempFolder, templateName);
        sourceFolders = {folder, state.bumpTempFolder};
    } else {
        return {};
    }

    // names[i] belongs to kMapKinds[i], so both lists must keep the same order.
    std::string* const names[] = {&result.normal, &result.metallic, &result.roughness};
    for (std::size_t i = 0; i < std::size(kMapKinds); ++i) {
        const std::string map = getMatImageFile(definitionPath, kMapKinds[i].key);
        if (map.empty()) continue;
        const std::string target = mapTargetName(map, kMapKinds[i], templateBase);
        // The first source folder holding the map wins, and a failed copy is ignored. The target
        // name is recorded even when no folder held the map.
        for (const std::string& source : sourceFolders) {
            if (fileExistsIn(source, map)) {
                copyFileBetween(source, map, destination, target);
                break;
            }
        }
        *names[i] = target;
    }
    return result;
}

void AddTemplateTextures(const TemplateMaps& templateMaps, const std::string& matName, const MaterialOptions& options) {
    // Logged before the option check, so the line appears even when the option is off.
    writeLog("- Adding textures from template file");
    if (!options.useTemplateNormalMap) return;
    const EngineState& state = engineState();
    const std::string path = findFileIn(state.tempFolder, matName);
    // Both the material's definition and the template's definition in the template working folder
    // must exist.
    if (path.empty() || findFileIn(state.bumpTempFolder, templateMaps.definition).empty()) return;
    // The maps as copied, not as the template names them: a generic name was changed.
    const std::string* const copied[] = {&templateMaps.normal, &templateMaps.metallic, &templateMaps.roughness};
    for (std::size_t i = 0; i < std::size(kMapKinds); ++i) {
        const MapKind& kind = kMapKinds[i];
        try {
            const std::string& map = *copied[i];
            // A recorded map that isn't in the template working folder is skipped, and a failed
            // copy below is ignored.
            if (map.empty() || !fileExistsIn(state.bumpTempFolder, map)) continue;
            copyFileBetween(state.bumpTempFolder, map, state.tempFolder, map);
            // Each map opens and saves the definition on its own, so a map that fails leaves the
            // earlier ones saved. For "oak_normal.png" the line is the key + " png oak_normal".
            MatEditor editor(path);
            putValueLine(editor.lines(), path, kind.key, std::string(kind.key) + " " + fileNameWords(map));
            editor.save();
        } catch (const std::exception& error) {
            logMaterialError(error);
        }
    }
}

bool templateFileExists(const std::string& path) {
    // A bare name has an empty folder part and counts as missing.
    return !platform::folderOf(path).empty() && platform::fileExists(path);
}

TemplateText LoadTemplateText(const std::string& path) {
    // An empty path gives shown false and an empty text. Existence is checked before the text
    // test.
    if (path.empty()) return {};
    if (!templateFileExists(path)) return {false, "Template file does not exist!"};
    if (!isTextFile(path)) return {false, "Template file is not a valid mat/tesk file!"};
    TextBuffer buffer;
    buffer.loadFromFile(path);
    return {true, buffer.text()};
}

TemplatePackage ExtractTemplatePackage(const std::string& path) {
    // The folder isn't emptied first, so files of an earlier package, including its "*.mat", can
    // still be found here.
    const std::string folder = engineState().bumpTempFolder;
    extractPackage(path, folder);
    TemplatePackage result;
    result.preview = findFileIn(folder, "preview.jpeg");
    if (const std::string mat = firstMatFile(folder); !mat.empty()) result.definition = folder + mat;
    return result;
}

} // namespace orv
