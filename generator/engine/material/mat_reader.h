#pragma once
// The readers of a material definition file. Each call reads the file afresh (callers rely
// on seeing what is on disk now) and never changes it; a missing or unreadable file gives
// the empty result. Keys are passed in lower case.
#include <string>

#include "generator/engine/material/mat_text.h"

namespace orv {

// The file's lines, decoded by its byte-order mark or as Windows-1252; empty on failure.
MatLines readMatLines(const std::string& file);

// The value of the first property line with that key ("" when none); map lines
// ("metallic image png x" for "metallic") are skipped; "sndabsorb" brings its block.
std::string getMatValue(const std::string& file, const std::string& key);
// Whether some line's first word(s) equal the key.
bool hasMatKey(const std::string& file, const std::string& key);
// The texture file named by the "tex image" line: base name + "." + extension.
std::string getTexImageFile(const std::string& file);
// The file named by a map line ("bumps", "metallic image", "roughness image", "tex image");
// only a bare file name counts, anything with a folder part gives "".
std::string getMatImageFile(const std::string& file, const std::string& key);

// The three companion maps: the key of their line, the generic base name that a map may
// carry ("bump.png") and the suffix that names it after its material instead.
struct MapKind {
    const char* key;
    const char* genericName;
    const char* suffix;
};
inline constexpr MapKind kMapKinds[] = {
    {"bumps", "bump", "_normal"},
    {"metallic image", "metallic", "_metallic"},
    {"roughness image", "roughness", "_roughness"},
};
// The name a map file is copied under: unchanged, except that a map with the generic base
// name (ignoring case) becomes owner + suffix + its extension.
std::string mapTargetName(const std::string& map, const MapKind& kind, const std::string& owner);

// Whether the first 1000 bytes of the file are 7-bit text (an empty file is text).
// Throws EFOpenError when the file can't be opened.
bool isTextFile(const std::string& file);

} // namespace orv
