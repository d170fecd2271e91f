// Readers of a material definition file; see mat_reader.h.
#include "generator/engine/material/mat_reader.h"

#include <fstream>

#include "foundation/core/exceptions.h"
#include "generator/engine/base/text_buffer.h"
#include "generator/engine/material/material_files.h"
#include "platform/core/files.h"
#include "platform/core/text_case.h"

namespace orv {

// Any failure while loading or decoding becomes the empty list, which each reader below then reads
// as "no such key" or "".
MatLines readMatLines(const std::string& file) {
    try {
        TextBuffer buffer;
        buffer.loadFromFile(file);
        return buffer.lines();
    } catch (...) {
        return {};
    }
}

std::string getMatValue(const std::string& file, const std::string& key) {
    return matValueOf(readMatLines(file), key);
}

bool hasMatKey(const std::string& file, const std::string& key) {
    return linesHaveKey(readMatLines(file), key);
}

std::string getTexImageFile(const std::string& file) {
    return getMatImageFile(file, "tex image");
}

std::string getMatImageFile(const std::string& file, const std::string& key) {
    return matImageFileOf(readMatLines(file), key);
}

std::string mapTargetName(const std::string& map, const MapKind& kind, const std::string& owner) {
    const std::string base = fileBaseName(map);
    // Only the base name is compared: "Bump.PNG" of kind bump is renamed after the owner with
    // "_normal", while "oak_bump.png" is returned as it is.
    if (!platform::equalsIgnoreCase(base, kind.genericName)) return map;
    return owner + kind.suffix + fileExtension(map);
}

bool isTextFile(const std::string& file) {
    std::ifstream in(platform::resolveCaseInsensitive(file), std::ios::binary);
    if (!in) throw EFOpenError("Cannot open file \"" + file + "\".");
    char bytes[1000];
    in.read(bytes, sizeof bytes);
    // gcount is the number of bytes actually read, so a short file is checked only up to its end
    // and an empty file returns true.
    const std::streamsize count = in.gcount();
    for (std::streamsize i = 0; i < count; ++i) {
        // Any byte with the high bit set (a byte-order mark, UTF-8 or Windows-1252 letters, binary
        // data) makes the file count as not text.
        if (static_cast<unsigned char>(bytes[i]) >= 0x80) return false;
    }
    return true;
}

} // namespace orv
