#pragma once
// Template handling of the material engine: the template's values and maps merged into a
// material's definition in the working folder, and the two routines behind the template
// page (its text, its unpacked package). Headless: what the window shows is returned.
#include <string>

#include "generator/engine/material/material_options.h"

namespace orv {

// Merges the template values (templateState().tplValues) into engineState().tempFolder +
// matName when it exists: each value line replaces the material's own line of that key or
// is appended; a template projection replaces every projection line; a template axis line
// replaces the first box-mapping key's line. Errors are logged.
void AddTemplateValues(const std::string& matName);

// What ExtractTemplateMaps got: the template's definition file name and the names under
// which its normal, metallic and roughness maps were copied ("" for a map it lacks).
struct TemplateMaps {
    std::string definition;
    std::string normal, metallic, roughness;
};

// Gets the template's definition (.tesk unpacked, .mat copied) into the template working
// folder and copies its maps to `destination`; a map with the generic base name ("bump",
// "metallic", "roughness") is named after the template ("oak_normal.png").
// Errors of the ZIP reader are let out.
TemplateMaps ExtractTemplateMaps(const std::string& templateFolder, const std::string& destination,
                                 const std::string& templateFile);

// With options.useTemplateNormalMap: copies each map that ExtractTemplateMaps put into the
// template working folder, under the name it was copied as (a generic "bump.png" arrives
// as "oak_normal.png"), into the working folder, and points the material's map line at it.
// Does nothing when the material's definition is missing. Errors are logged per map.
void AddTemplateTextures(const TemplateMaps& templateMaps, const std::string& matName, const MaterialOptions& options);

// Whether the template file exists (platform::fileExists) and its path names its folder:
// its maps are taken from that folder, so a bare name, which would mean whatever the
// current folder is at the time, counts as missing.
bool templateFileExists(const std::string& path);

// The template text box's content.
struct TemplateText {
    bool shown = false; // true when the template's own text is shown
    std::string text;   // its text (lines separated by CR LF), or the reason it isn't shown
};
// Throws EFOpenError when the file exists but can't be opened.
TemplateText LoadTemplateText(const std::string& path);

// An unpacked template package.
struct TemplatePackage {
    std::string definition; // template working folder + its first "*.mat", "" when none
    std::string preview;    // its "preview.jpeg" for the template picture, "" when none
};
// Unpacks the package into the template working folder (not emptied first). Errors of
// the ZIP reader are let out.
TemplatePackage ExtractTemplatePackage(const std::string& path);

} // namespace orv
