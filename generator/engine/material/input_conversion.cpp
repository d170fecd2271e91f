// Input conversion of the batch; see input_conversion.h.
#include "generator/engine/material/input_conversion.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "foundation/core/exceptions.h"
#include "generator/engine/base/engine_state.h"
#include "generator/engine/base/file_helpers.h"
#include "generator/engine/base/run_log.h"
#include "generator/engine/base/working_folders.h"
#include "generator/engine/imaging/image_magick.h"
#include "generator/engine/material/mat_editor.h"
#include "generator/engine/material/mat_reader.h"
#include "generator/engine/material/mat_writer.h"
#include "generator/engine/material/mapping_info.h"
#include "generator/engine/material/material_files.h"
#include "generator/engine/material/material_log.h"
#include "generator/engine/material/package_archive.h"
#include "platform/core/encoding.h"
#include "platform/core/files.h"

namespace orv {

namespace {

// How a dif value is cut into its three numbers.
enum class DifSplit {
    // E.g. "0.5  1 0" (two blanks) splits into four parts, one of them empty, so the value is
    // rejected.
    exactlyThree,    // at every single blank; exactly three parts
    // The same "0.5  1 0" gives 0.5, 1 and 0.
    firstThreeTokens // blank-separated tokens, empty ones skipped; the first three
};

// "#RRGGBB" from the dif fractions, each channel clamped to 0..255; "" when the value
// isn't three numbers.
std::string difColour(const std::string& dif, DifSplit split) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    // Only ' ' separates; tabs stay inside a part, and a trailing blank leaves an empty last part.
    for (std::size_t blank; (blank = dif.find(' ', start)) != std::string::npos; start = blank + 1) {
        parts.push_back(dif.substr(start, blank - start));
    }
    parts.push_back(dif.substr(start));
    if (split == DifSplit::firstThreeTokens) {
        std::erase_if(parts, [](const std::string& part) { return part.empty(); });
        if (parts.size() > 3) parts.resize(3);
    }
    if (parts.size() != 3) return "";
    std::string colour = "#";
    for (const std::string& part : parts) {
        double value = 0;
        const auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), value);
        // Each part must be wholly a finite number; from_chars takes no leading blank or '+' and
        // ignores the locale.
        if (ec != std::errc() || end != part.data() + part.size() || !std::isfinite(value)) return "";
        // Truncated, not rounded, then clamped: "1 0.5 0" gives 255, 127 (127.5 cut) and 0, so
        // "#FF7F00"; 2 becomes FF and -1 becomes 00.
        const int channel = static_cast<int>(std::clamp(std::trunc(value * 255.0), 0.0, 255.0));
        char hex[3];
        // Three bytes hold the two hex digits and the terminator, enough since channel is at most
        // 255.
        std::snprintf(hex, sizeof hex, "%02X", channel);
        colour += hex;
    }
    return colour;
}

// Makes folder + base + ".jpg", 512 x 512 pixels of the definition's dif colour. True when
// ImageMagick made it.
bool generateTexture(const std::string& mat, const std::string& folder, const std::string& base, DifSplit split,
                     ImageCommands& images) {
    // Logged before knowing whether a texture can be made.
    writeLog("+ Texture " + base + " (.jpg|.png) does not exist");
    writeLog("- will be generated from mat file");
    const std::string dif = getMatValue(mat, "dif");
    if (dif.empty()) {
        writeLog("+ Texture can not be generated.");
        return false;
    }
    const std::string colour = difColour(dif, split);
    // A malformed dif fails without a log line, unlike a missing one.
    if (colour.empty()) return false;
    // A 512x512 canvas of the colour, always written as .jpg.
    return images.convert("-size 512x512 xc:" + colour + " " + escapeBlanks(folder + base + ".jpg"),
                          "(generate texture from mat file)");
}

// ".jpg" when base + ".jpg" is in the folder, else ".png".
std::string plainTextureExtension(const std::string& folder, const std::string& base) {
    // .png is the fallback even when neither file exists; callers check the result themselves.
    return haveFileNamed(folder, base + ".jpg") ? ".jpg" : ".png";
}

// Rewrites "name.csv" with LF line ends in the encoding it has.
void rewriteWithLfLineEnds(const std::string& path) {
    // Throws EFOpenError when the file can't be opened; callers catch it.
    std::ifstream in(path, std::ios::binary);
    if (!in) throw EFOpenError("Cannot open file \"" + path + "\".");
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    platform::DecodedText decoded = platform::decodeText(bytes);
    std::string& text = decoded.utf8;
    // Each CR of a CR LF pair is removed and the search resumes at the LF, so "a\r\nb" becomes
    // "a\nb"; a lone CR stays.
    for (std::size_t pos = 0; (pos = text.find("\r\n", pos)) != std::string::npos;) text.erase(pos, 1);
    // Re-encoded in the encoding detected on reading, so only the line ends change.
    writeWholeFile(path, platform::encodeText(text, decoded.encoding));
}

// Step 4 of a package input: the description file.
void takeDescription(const std::string& work, const std::string& base) {
    const std::string nameFile = findFileIn(work, "name.csv");
    // Without a name.csv there is no description step.
    if (nameFile.empty()) return;
    try {
        rewriteWithLfLineEnds(nameFile);
        // An existing .msr is kept; the log line is written either way.
        if (!fileExistsIn(work, base + ".msr")) copyFileOver(nameFile, work + base + ".msr");
        writeLog("+ Creating description of material " + base + ".msr file");
    } catch (const std::exception& error) {
        // Logged, and the conversion goes on without a description.
        logMaterialError(error);
    }
}

// Points the definition's texture line at base + extension.
void renameTextureLine(const std::string& mat, const std::string& textureName) {
    try {
        MatEditor editor(mat);
        const std::string old = getMatValue(mat, "tex image");
        // The current value is passed with the new line to replaceKeyLines; blank lines are then
        // collapsed before saving.
        replaceKeyLines(editor.lines(), "tex image", old, "tex image " + fileNameWords(textureName));
        editor.collapseBlankLines();
        editor.save();
    } catch (const std::exception& error) {
        logMaterialError(error);
    }
}

} // namespace

// Gathers a .tesk package or a .mat with its .msr into the working folder, names the definition
// matName, brings its texture and maps in and adds mapping info. Returns "" when no definition was
// found; any other extension copies nothing, but the working folder is still searched.
std::string CreateMatFromPackage(const std::string& inputFolder, const std::string& fileName,
                                 MaterialOptions& options, ImageCommands& images) {
    const std::string input = platform::withTrailingSeparator(inputFolder);
    const std::string work = engineState().tempFolder;
    const std::string base = fileBaseName(fileName);
    const std::string extension = fileExtension(fileName);
    const std::string matName = base + ".mat";

    if (extension == ".tesk") {
        extractPackage(input + fileName, work);
    } else if (extension == ".mat") {
        copyFileInto(input, fileName, work, fileName);
        if (fileExistsIn(input, base + ".msr")) copyFileInto(input, base + ".msr", work, base + ".msr");
    }

    const std::string found = firstMatFile(work);
    if (found.empty()) return "";
    // Copied as matName so later steps and the caller find the definition by the input's name.
    if (found != matName) copyFileReplacing(work + found, work + matName);
    writeLog("+ Creating OFML material " + matName);
    const std::string mat = work + matName;

    takeDescription(work, base);

    const std::string texture = getTexImageFile(mat);
    if (!texture.empty()) {
        // The texture keeps its extension but takes the material's base name: "oak.png" for base
        // "pkg" becomes "pkg.png".
        const std::string textureName = base + fileExtension(texture);
        if (extension == ".mat" && fileExistsIn(input, texture)) {
            copyFileInto(input, texture, work, textureName);
        } else if (extension == ".tesk" && fileExistsIn(work, texture)) {
            copyFileInto(work, texture, work, textureName);
        }
        // The definition is repointed only when the renamed texture is really present.
        if (haveFileNamed(work, textureName)) {
            writeLog("+ Creating texture " + textureName);
            renameTextureLine(mat, textureName);
        }
    } else {
        // No texture line: an existing base .jpg or .png is used, else one is generated from the
        // dif colour.
        const std::string textureName = base + plainTextureExtension(work, base);
        if (haveFileNamed(work, textureName)) {
            writeLog("+ Creating texture " + textureName);
        } else {
            // The plain-colour texture serves the material images only; the definition stays.
            generateTexture(mat, work, base, DifSplit::exactlyThree, images);
        }
    }

    for (const MapKind& kind : kMapKinds) {
        const std::string map = getMatImageFile(mat, kind.key);
        // Maps already in the working folder, such as those extracted from a package, are not
        // overwritten from the input.
        if (!map.empty() && !haveFileNamed(work, map) && fileExistsIn(input, map))
            copyFileInto(input, map, work, map);
    }
    AddMappingInfo(base, options);
    return matName;
}

// Builds the working folder for a texture input: an input .mat is taken over, otherwise one is
// created for a texture file, and the texture, description and maps are copied in.
std::string CreateMatFromTexture(const std::string& inputFolder, const std::string& fileName,
                                 MaterialOptions& options, ImageCommands& images) {
    const std::string input = platform::withTrailingSeparator(inputFolder);
    const std::string work = engineState().tempFolder;
    const std::string base = fileBaseName(fileName);
    const std::string matName = base + ".mat";
    std::error_code ec;

    // A stale definition found in the working folder is removed first, so the checks below see
    // only the input's copy or a newly created one.
    if (const std::string old = findFileIn(work, matName); !old.empty()) std::filesystem::remove(old, ec);
    writeLog("+ Create OFML material " + work + matName);
    if (fileExistsIn(input, matName)) copyFileInto(input, matName, work, matName);
    // A definition is created only for a texture file and only when the input had none.
    if (isTextureFile(fileName) && !fileExistsIn(work, matName)) CreateMatFile(work, fileName, options, images);

    if (fileExistsIn(input, base + ".msr")) {
        if (const std::string old = findFileIn(work, base + ".msr"); !old.empty()) std::filesystem::remove(old, ec);
        copyFileInto(input, base + ".msr", work, base + ".msr");
        // The description goes in twice, as base.msr and as name.csv.
        copyFileInto(input, base + ".msr", work, "name.csv");
    }

    copyFileInto(input, fileName, work, fileName);
    writeLog("+ Create texture " + work + fileName);

    const std::string mat = work + matName;
    for (const MapKind& kind : kMapKinds) {
        const std::string map = getMatImageFile(mat, kind.key);
        if (!map.empty() && fileExistsIn(input, map))
            copyFileInto(input, map, work, mapTargetName(map, kind, fileBaseName(map)));
    }
    AddMappingInfo(base, options);
    return matName;
}

// Puts the texture a package or .mat refers to, or one generated from its dif colour, into the
// preview folder, starting from an emptied working folder.
void ExtractPackageTexture(const std::string& inputFolder, const std::string& /*unused*/,
                           const std::string& fileName, ImageCommands& images) {
    const EngineState& state = engineState();
    const std::string input = platform::withTrailingSeparator(inputFolder);
    const std::string work = state.tempFolder;
    const std::string preview = state.previewTempFolder;
    const std::string base = fileBaseName(fileName);
    const std::string extension = fileExtension(fileName);

    if (!work.empty()) {
        // Drops the last character, taken as the trailing separator, so "/tmp/w/" deletes
        // "/tmp/w".
        const std::string workFolder = work.substr(0, work.size() - 1);
        platform::deleteTree(workFolder, platform::folderOf(workFolder));
    }
    if (extension == ".tesk") {
        extractPackage(input + fileName, work);
    } else if (extension == ".mat") {
        createFolderPath(work);
        copyFileBetween(input, fileName, work, fileName);
    }

    const std::string mat = work + packageMatFile(work, base, "diffuse.mat");
    const std::string texture = getTexImageFile(mat);
    std::string result;
    if (!texture.empty()) {
        const std::string textureName = base + fileExtension(texture);
        // The engine state's input folder is searched first, and the texture is copied to both
        // preview and work.
        if (fileExistsIn(state.inputFolder, texture)) {
            copyFileBetween(state.inputFolder, texture, preview, textureName);
            copyFileBetween(state.inputFolder, texture, work, textureName);
            result = work + textureName;
        } else if (fileExistsIn(work, texture)) {
            copyFileBetween(work, texture, preview, textureName);
            result = work + textureName;
        }
    } else {
        const std::string textureName = base + plainTextureExtension(work, base);
        // An existing plain texture reaches the preview here and result stays empty, so the final
        // copy is skipped.
        if (fileExistsIn(work, textureName)) {
            copyFileBetween(work, textureName, preview, textureName);
            writeLog("+ Creating texture " + textureName);
        } else if (generateTexture(mat, work, base, DifSplit::firstThreeTokens, images)) {
            result = work + base + ".jpg";
        }
    }
    // Copies result into the preview folder under its own name; a generated texture reaches the
    // preview only this way. An empty result names no file and skips it.
    if (platform::fileExists(result)) {
        const std::string name = platform::fileNameOf(result);
        copyFileBetween(platform::folderOf(result), name, preview, name);
    }
}

} // namespace orv
