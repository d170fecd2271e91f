// Entry-name checks of the extraction (see zip_entry_path.h).
#include "foundation/zip/zip_entry_path.h"

#include "platform/core/files.h"

#include <cstdio>

namespace orv {

static bool startsWithDriveLetter(std::string_view name) {
    if (name.size() < 2 || name[1] != ':') return false;
    const char c = name[0];
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

std::optional<std::vector<std::string>> safeEntryPath(std::string_view storedName) {
    const std::string name = platform::toForwardSlashes(storedName);
    if (name.empty() || name.front() == '/' || startsWithDriveLetter(name)) return std::nullopt;

    std::vector<std::string> components;
    std::size_t start = 0;
    while (start <= name.size()) {
        std::size_t end = name.find('/', start);
        if (end == std::string::npos) end = name.size();
        std::string part = name.substr(start, end - start);
        if (part == "..") return std::nullopt;
        if (!part.empty() && part != ".") components.push_back(std::move(part));
        start = end + 1;
    }
    if (components.empty()) return std::nullopt;
    return components;
}

bool isControlCharacter(unsigned char c) { return c < 0x20 || c == 0x7F; }

std::string quotedEntryName(std::string_view name) {
    std::string text = "\"";
    for (const unsigned char c : name) {
        if (isControlCharacter(c)) {
            char escaped[5];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
            text += escaped;
        } else {
            text += static_cast<char>(c);
        }
    }
    return text + "\"";
}

} // namespace orv
