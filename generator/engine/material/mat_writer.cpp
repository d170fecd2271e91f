// The definition writer for texture inputs; see mat_writer.h.
#include "generator/engine/material/mat_writer.h"

#include "generator/engine/base/engine_state.h"
#include "generator/engine/base/template_state.h"
#include "generator/engine/base/text_buffer.h"
#include "generator/engine/imaging/image_magick.h"
#include "generator/engine/material/mat_text.h"
#include "generator/engine/material/material_files.h"
#include "platform/core/files.h"

namespace orv {

namespace {

const char* const kMeanColour = "###%[fx:mean.r]###%[fx:mean.g]###%[fx:mean.b]";

struct CompanionMap {
    const char* suffix;
    const char* format;
    const char* context;
};

const CompanionMap kCompanionMaps[] = {
    {"_normal", "bumps###%e###%[basename]", "CreateMatFile - bumps "},
    {"_metallic", "metallic###image###%e###%[basename]", "CreateMatFile - metallic "},
    {"_roughness", "roughness###image###%e###%[basename]", "CreateMatFile - roughness "},
};

// Asks identify for `format` on `path`; the answer when it succeeded.
bool query(ImageCommands& images, const std::string& format, const std::string& path, const std::string& context,
           std::string& answer, bool headerOnly = false) {
    return images.identify(std::string(headerOnly ? "-ping " : "") + "-format " + format + " " + escapeBlanks(path),
                           context, answer);
}

// The amb line holds the dif line's mean colour: computed once, asked again only when the
// dif query failed (so the failure is logged as before).
bool ambientLine(ImageCommands& images, const std::string& texture, const std::string& dif, bool difOk,
                 const char* context, std::string& answer) {
    if (!difOk || dif.compare(0, 3, "dif") != 0)
        return query(images, std::string("amb") + kMeanColour, texture, context, answer);
    answer = "amb" + dif.substr(3);
    return true;
}

void addColourAndTexture(ImageCommands& images, const std::string& texture, bool monochrome, MatLines& lines) {
    std::string dif, answer;
    if (monochrome) {
        const bool difOk = query(images, std::string("dif") + kMeanColour, texture, "CreateMatFile - dif", dif);
        if (difOk) lines.push_back(dif);
        if (ambientLine(images, texture, dif, difOk, "CreateMatFile - dif", answer)) lines.push_back(answer);
        return;
    }
    const bool difOk = query(images, std::string("dif") + kMeanColour, texture, "CreateMatFile - dif", dif);
    lines.push_back(dif); // an empty line when it failed
    if (ambientLine(images, texture, dif, difOk, "CreateMatFile - amb", answer)) lines.push_back(answer);
    // Names only: the header is enough (the job checks that the texture decodes).
    if (query(images, "tex###image###%e###%[basename]", texture, "CreateMatFile - tex ", answer, true))
        lines.push_back(answer);
}

void addCompanionMaps(ImageCommands& images, const std::string& inputFolder, const std::string& base,
                      MatLines& lines) {
    for (const CompanionMap& map : kCompanionMaps) {
        const auto found = platform::listFolder(inputFolder, platform::EntryKinds::Files, base + map.suffix + ".*");
        if (found.empty()) continue;
        const std::string path = findFileIn(inputFolder, found.front());
        std::string answer;
        if (!path.empty() && query(images, map.format, path, map.context, answer)) lines.push_back(answer);
    }
}

void addOptionLines(MaterialOptions& options, MatLines& lines) {
    if (options.cbSPE) lines.push_back("spe " + options.lblRVal + " " + options.lblGVal + " " + options.lblBVal);
    if (options.cbPHONG) lines.push_back("reflection " + options.lblPhongVal);
    if (options.cbTRA)
        lines.push_back(options.trackTRA >= 10 ? "tra 1.0" : "tra 0." + std::to_string(options.trackTRA));
    if (options.cbSHI) lines.push_back("shi " + std::to_string(options.trackSHI));
    if (!options.cbMapping) return;
    if (const std::string offset = takeOffsetLine(options); !offset.empty()) lines.push_back(offset);
    const MappingChoice choice = mappingChoice(options);
    if (choice.planar) lines.push_back(choice.projection); // an empty line for an unknown axis
    if (!choice.axis.empty()) lines.push_back(choice.axis);
}

} // namespace

bool CreateMatFile(const std::string& targetFolder, const std::string& fileName, MaterialOptions& options,
                   ImageCommands& images) {
    EngineState& state = engineState();
    const TemplateState& tpl = templateState();
    const std::string base = fileBaseName(fileName);
    MatLines& lines = state.matLines;
    lines.clear();

    if (tpl.useTemplate && !tpl.tplValues.type.empty()) lines.push_back("type " + tpl.tplValues.type);
    const std::string texture = state.inputFolder + fileName;
    addColourAndTexture(images, texture, state.removeTexture, lines);
    if (!state.removeTexture) addCompanionMaps(images, state.inputFolder, base, lines);
    addOptionLines(options, lines);

    if (targetFolder.empty()) return true;
    std::string text;
    for (const std::string& line : lines) text += line + "\r\n";
    text += "\r\n";
    try {
        TextBuffer file; // a new file: Windows-1252
        // Line ends as the file read back would have them (a stray LF inside an answer is a
        // line end of its own), then the one pass over doubled line ends.
        file.setText(text);
        file.setText(collapseBlankLines(file.text()));
        file.saveToFile(platform::withTrailingSeparator(targetFolder) + base + ".mat");
        return false;
    } catch (...) {
        return true;
    }
}

} // namespace orv
