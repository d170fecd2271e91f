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

// Splits on '/' and checks every part. For example, "a//./b/" gives {"a", "b"}, while "a/../b" is
// refused even though it would stay inside.
std::optional<std::vector<std::string>> entryPathBelow(std::string_view storedName) {
    const std::string name = platform::toForwardSlashes(storedName);
    if (name.starts_with('/') || startsWithDriveLetter(name)) return std::nullopt;

    std::vector<std::string> components;
    std::size_t start = 0;
    // The bound is `<=` so the part after the last slash is still looked at, even when it is
    // empty. The walk ends once start passes the end. For "" the only part is empty, so the result
    // is an empty list.
    while (start <= name.size()) {
        std::size_t end = name.find('/', start);
        if (end == std::string::npos) end = name.size();
        std::string part = name.substr(start, end - start);
        if (part == "..") return std::nullopt;
        if (!part.empty() && part != ".") components.push_back(std::move(part));
        start = end + 1;
    }
    return components;
}

std::optional<std::vector<std::string>> safeEntryPath(std::string_view storedName) {
    std::optional<std::vector<std::string>> path = entryPathBelow(storedName);
    // An empty list means the name points at the destination folder itself, as "./" does.
    if (path && path->empty()) return std::nullopt;
    return path;
}

std::string unsafePathReason(std::string_view storedName) {
    // This choice holds because safeEntryPath refuses a name in only these two ways:
    // entryPathBelow failing, or an empty path.
    return entryPathBelow(storedName) ? "its path names no file or folder" : "its path leaves the destination folder";
}

bool namesTheDestinationFolder(const ZipEntry& entry) {
    // Only a folder entry with no data is skipped, so a file named "./" still reaches the checks
    // that refuse it.
    if (entry.kind != ZipEntryKind::directory || entry.size != 0) return false;
    const auto path = entryPathBelow(entry.name);
    return path && path->empty();
}

bool isControlCharacter(unsigned char c) { return c < 0x20 || c == 0x7F; }

namespace {

// The length of the well-formed UTF-8 sequence that starts text (RFC 3629: no overlong
// forms, no surrogates, nothing past U+10FFFF); 0 when none starts there.
std::size_t utf8SequenceLength(std::string_view text) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(0);
    std::size_t length = 0;
    // These bounds fit the 2-byte leads. Only E0, ED, F0 and F4 narrow them.
    unsigned char low = 0x80, high = 0xBF; // the range of the second byte
    if (lead < 0x80) return 1;
    if (lead >= 0xC2 && lead <= 0xDF) length = 2;
    else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;  // overlong
        if (lead == 0xED) high = 0x9F; // surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90; // overlong
        if (lead == 0xF4) high = 0x8F; // past U+10FFFF
    } else {
        return 0;
    }
    // The length check comes before byte(1) is read. For example, E0 80 fails because 0x80 is
    // below low (0xA0).
    if (text.size() < length || byte(1) < low || byte(1) > high) return 0;
    for (std::size_t i = 2; i < length; ++i)
        if (byte(i) < 0x80 || byte(i) > 0xBF) return 0;
    return length;
}

void appendEscaped(std::string& text, unsigned char c) {
    // Five bytes hold "\xNN" and the terminator.
    char escaped[5];
    std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
    text += escaped;
}

} // namespace

std::string quotedEntryName(std::string_view name) {
    std::string text = "\"";
    for (std::size_t at = 0; at < name.size();) {
        const std::size_t length = utf8SequenceLength(name.substr(at));
        // A bad byte is escaped on its own and the walk starts again at the next one, so "a",
        // 0x80, "b" becomes a\x80b. Tab and DEL come out as \x09 and \x7F.
        if (length == 0 || (length == 1 && isControlCharacter(static_cast<unsigned char>(name[at])))) {
            appendEscaped(text, static_cast<unsigned char>(name[at]));
            ++at;
        } else {
            text.append(name, at, length);
            at += length;
        }
    }
    return text + "\"";
}

} // namespace orv
