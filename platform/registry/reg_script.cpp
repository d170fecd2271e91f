// REGEDIT4 formatting and parsing, shared by hive files and the branch export.
#include "platform/registry/reg_script.h"

#include <charconv>
#include <cstdint>
#include <map>
#include <vector>

namespace orv::platform {

namespace {

// Written as "; orv-access: deny-write" or "; orv-access: deny-all" right after a key line. Full
// access writes no marker. Parsing ignores case.
constexpr std::string_view kAccessMarker = "orv-access:";
constexpr std::string_view kDenyWrite = "deny-write";
constexpr std::string_view kDenyAll = "deny-all";
// After the ',' behind every byte whose index is a positive multiple of this, the hex
// list continues on a new line.
constexpr std::size_t kHexBytesPerLine = 25;

// Only backslash and quote get a backslash in front of them. Line breaks and NULs pass unchanged,
// so the hive flavour sends such strings to hex instead. For example, a"b\c is written as
// "a\"b\\c".
void appendQuoted(std::string& out, std::string_view text) {
    out += '"';
    for (std::size_t special; (special = text.find_first_of("\\\"")) != std::string_view::npos;) {
        out.append(text.substr(0, special));
        out += '\\';
        out += text[special];
        text.remove_prefix(special + 1);
    }
    out.append(text);
    out += '"';
}

// Each byte is written as two lowercase digits, joined by commas, with no comma after the last
// byte. With 60 bytes the lines hold bytes 0–25, 26–50 and 51–59, and every line but the last ends
// in ",\".
void appendHex(std::string& out, std::string_view prefix, std::string_view bytes) {
    static constexpr char digits[] = "0123456789abcdef";
    out += prefix;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const auto byte = static_cast<unsigned char>(bytes[i]);
        out += digits[byte >> 4];
        out += digits[byte & 0x0F];
        if (i + 1 == bytes.size()) break;
        out += ',';
        if (i > 0 && i % kHexBytesPerLine == 0) {
            out += '\\';
            out += kRegScriptEol;
        }
    }
}

// The type is written in lowercase hex without leading zeros: 2 gives hex(2): and 11 gives
// hex(b):.
std::string hexTypePrefix(std::uint32_t type) {
    char buffer[16];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, type, 16).ptr;
    return "hex(" + std::string(buffer, end) + "):";
}

// Reads at most four bytes, lowest first. Missing bytes count as zero, so bytes 01 02 give 0x0201,
// and bytes after the fourth are ignored.
std::uint32_t littleEndian32(std::string_view bytes) {
    std::uint32_t result = 0;
    for (std::size_t i = 0; i < 4 && i < bytes.size(); ++i)
        result |= std::uint32_t(static_cast<unsigned char>(bytes[i])) << (8 * i);
    return result;
}

// Always eight lowercase digits, padded with zeros on the left: 255 gives dword:000000ff.
void appendDWord(std::string& out, std::uint32_t value) {
    char buffer[9] = "00000000";
    char digits[8];
    const auto end = std::to_chars(digits, digits + 8, value, 16).ptr;
    const std::size_t count = static_cast<std::size_t>(end - digits);
    std::copy(digits, end, buffer + (8 - count));
    out += "dword:";
    out.append(buffer, 8);
}

bool needsHexText(std::string_view text) {
    // The view is built with length 3 so that the NUL is part of the searched set; a plain literal
    // would end at it.
    return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

// The data part of a value line in a hive file: nothing may be lost.
void appendHiveData(std::string& out, const RegValue& value) {
    // Strings holding CR, LF or NUL, and all expand strings, are written as hex(type) with a NUL
    // appended, which readData strips again. A DWord that is not exactly four bytes long falls to
    // the generic hex(type) line.
    const auto type = static_cast<std::uint32_t>(value.type);
    switch (value.type) {
    case ValueType::String:
        if (!needsHexText(value.data)) {
            appendQuoted(out, value.data);
            return;
        }
        [[fallthrough]];
    case ValueType::ExpandString:
        appendHex(out, hexTypePrefix(type), value.data + '\0');
        return;
    case ValueType::DWord:
        if (value.data.size() == 4) {
            appendDWord(out, littleEndian32(value.data));
            return;
        }
        break;
    case ValueType::Binary:
        appendHex(out, "hex:", value.data);
        return;
    default:
        break;
    }
    appendHex(out, hexTypePrefix(type), value.data);
}

// Export flavour: strings are quoted as they are, a DWord comes from its first four bytes, and any
// other type becomes an empty string.
void appendExportData(std::string& out, const RegValue& value) {
    switch (value.type) {
    case ValueType::String:
    case ValueType::ExpandString:
        appendQuoted(out, value.data);
        return;
    case ValueType::DWord:
        appendDWord(out, littleEndian32(value.data));
        return;
    case ValueType::Binary:
        appendHex(out, "hex:", value.data);
        return;
    default:
        out += "\"\"";
        return;
    }
}

// One key's section: key line, access marker, values.
void appendSection(std::string& out, const RegKey& key, std::string_view fullName) {
    out += kRegScriptEol;
    appendKeyLine(out, fullName);
    if (key.access() != KeyAccess::Full) {
        out += "; ";
        out += kAccessMarker;
        out += ' ';
        out += key.access() == KeyAccess::DenyAll ? kDenyAll : kDenyWrite;
        out += kRegScriptEol;
    }
    for (const RegValue& value : key.values()) appendValueLine(out, value, ScriptFlavor::Hive);
}

// The sections of every key below root, depth first, without recursion. One path text
// grows and shrinks on the way, so no parent name is copied per key.
void appendKeysBelow(std::string& out, const RegKey& root, std::string& path) {
    // Example: the path starts as HKEY_CURRENT_USER; child A makes it HKEY_CURRENT_USER\A and its
    // child B makes it HKEY_CURRENT_USER\A\B, and popping A's level resizes it back to
    // HKEY_CURRENT_USER. Parents come before their children, and siblings follow the map's
    // case-insensitive order.
    struct Level {
        const RegKey* key;
        std::map<std::string, std::unique_ptr<RegKey>, LessIgnoreCase>::const_iterator next;
        std::size_t pathLength; // the path's length before this key's name
    };
    std::vector<Level> stack{{&root, root.subkeys().begin(), path.size()}};
    while (!stack.empty()) {
        Level& top = stack.back();
        if (top.next == top.key->subkeys().end()) {
            path.resize(top.pathLength);
            stack.pop_back();
            continue;
        }
        // next is advanced before push_back because top is a reference into the vector, which
        // push_back may invalidate; top is not used after the push.
        const RegKey& child = *(top.next++)->second;
        const std::size_t before = path.size();
        path += '\\';
        path += child.name();
        appendSection(out, child, path);
        stack.push_back({&child, child.subkeys().begin(), before});
    }
}

// ---- parsing ----

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// Trims only spaces and tabs; nextLine has already removed a trailing CR.
std::string_view trim(std::string_view text) {
    while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
    return text;
}

class HiveParser {
public:
    HiveParser(std::string_view text, std::string_view rootName) : text_(text), rootName_(rootName) {}

    // A UTF-8 byte order mark is skipped, and blank lines may appear anywhere. The first non-blank
    // line must be the header. Comments before the first key are ignored. A key line that is
    // repeated selects the same key again, so the values of both sections merge.
    std::unique_ptr<RegKey> run() {
        auto root = std::make_unique<RegKey>();
        if (text_.substr(0, 3) == "\xEF\xBB\xBF") text_.remove_prefix(3);
        bool headerSeen = false;
        RegKey* current = nullptr;
        std::string_view line;
        while (nextLine(line)) {
            line = trim(line);
            if (line.empty()) continue;
            if (!headerSeen) {
                if (line != kRegScriptHeader) fail("the first line is not REGEDIT4");
                headerSeen = true;
            } else if (line.front() == ';') {
                if (current) readMarker(line.substr(1), *current);
            } else if (line.front() == '[') {
                current = &keyOf(*root, line);
            } else if (line.front() == '@' || line.front() == '"') {
                if (!current) fail("a value stands before the first key");
                readValue(line, *current);
            } else {
                fail("unexpected text");
            }
        }
        return root;
    }

private:
    // Splits at LF and drops one CR before it; a text ending in LF yields no extra empty line.
    // lineNumber_ also counts continuation lines, so an error names the last line read.
    bool nextLine(std::string_view& line) {
        if (pos_ >= text_.size()) return false;
        const std::size_t end = text_.find('\n', pos_);
        line = text_.substr(pos_, end == std::string_view::npos ? std::string_view::npos : end - pos_);
        pos_ = end == std::string_view::npos ? text_.size() : end + 1;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        ++lineNumber_;
        return true;
    }

    [[noreturn]] void fail(const std::string& reason) const {
        throw ERegScriptError("line " + std::to_string(lineNumber_) + ": " + reason);
    }

    // Comments without the marker prefix are ignored, and a marker with an unknown level fails. A
    // later marker for the same key overrides an earlier one.
    void readMarker(std::string_view comment, RegKey& key) {
        comment = trim(comment);
        if (comment.size() < kAccessMarker.size() ||
            !equalsIgnoreCase(comment.substr(0, kAccessMarker.size()), kAccessMarker))
            return;
        const std::string_view level = trim(comment.substr(kAccessMarker.size()));
        if (equalsIgnoreCase(level, kDenyWrite)) key.setAccess(KeyAccess::DenyWrite);
        else if (equalsIgnoreCase(level, kDenyAll)) key.setAccess(KeyAccess::DenyAll);
        else fail("unknown access marker");
    }

    // For [HKEY_CURRENT_USER\A\B] with root name HKEY_CURRENT_USER, the first part is matched
    // ignoring case, then A gets depth 1 and B depth 2. [HKEY_CURRENT_USER] alone returns the
    // root. Keys missing on the way are created.
    RegKey& keyOf(RegKey& root, std::string_view line) {
        if (line.back() != ']') fail("a key line must end with ']'");
        const std::string_view path = line.substr(1, line.size() - 2);
        if (!path.empty() && path.front() == '-') fail("key deletions have no place in a hive");
        std::size_t end = path.find('\\');
        if (!equalsIgnoreCase(path.substr(0, end), rootName_)) fail("the key is not below " + rootName_);
        RegKey* key = &root;
        std::size_t depth = 0;
        while (end != std::string_view::npos) {
            const std::size_t start = end + 1;
            end = path.find('\\', start);
            const std::string_view name =
                path.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
            if (name.empty()) fail("empty key name");
            if (registryNameLength(name) > kMaxKeyNameLength)
                fail("a key name is longer than " + std::to_string(kMaxKeyNameLength) + " characters");
            if (++depth > kMaxKeyDepth) fail("a key lies deeper than " + std::to_string(kMaxKeyDepth) + " levels");
            key = &key->ensureSubkey(name);
        }
        return *key;
    }

    // A quoted text starting at text[0] == '"'; text is advanced behind the closing quote.
    std::string readQuoted(std::string_view& text) {
        // Input "C:\\x\q"=1 gives C:\x\q and leaves =1 in text: the doubled backslash becomes one,
        // and the one before q stays.
        std::string result;
        std::size_t i = 1;
        for (;;) {
            const std::size_t special = text.find_first_of("\\\"", i);
            if (special == std::string_view::npos) fail("missing closing quote");
            result.append(text.substr(i, special - i));
            if (text[special] == '"') {
                text.remove_prefix(special + 1);
                return result;
            }
            // "\\" and "\"" stand for the character; any other backslash is itself.
            const bool escape = special + 1 < text.size() && (text[special + 1] == '\\' || text[special + 1] == '"');
            // escape is 0 or 1, so either the lone backslash itself or the escaped character is
            // appended.
            result += text[special + escape];
            i = special + 1 + escape;
        }
    }

    void readValue(std::string_view line, RegKey& key) {
        std::string name;
        // @ is the unnamed value; a quoted empty name "" ends up the same.
        if (line.front() == '@') line.remove_prefix(1);
        else name = readQuoted(line);
        if (registryNameLength(name) > kMaxValueNameLength)
            fail("a value name is longer than " + std::to_string(kMaxValueNameLength) + " characters");
        line = trim(line);
        if (line.empty() || line.front() != '=') fail("'=' expected after the value name");
        line = trim(line.substr(1));
        std::string joined;
        if (line.substr(0, 3) == "hex") {
            // Continuation lines of a long hex list.
            joined = line;
            std::string_view next;
            // Each line ending in a backslash loses that backslash and takes the next line,
            // trimmed, until a line without one or the end of the text.
            while (!joined.empty() && joined.back() == '\\' && nextLine(next)) {
                joined.pop_back();
                joined += trim(next);
            }
            line = joined;
        }
        ValueType type;
        std::string data = readData(line, type);
        key.setValue(name, type, std::move(data));
    }

    std::string readData(std::string_view data, ValueType& type) {
        if (!data.empty() && data.front() == '"') {
            type = ValueType::String;
            std::string text = readQuoted(data);
            if (!trim(data).empty()) fail("text behind the closing quote");
            return text;
        }
        // dword:000000ff gives the bytes ff 00 00 00, lowest first, matching littleEndian32 on
        // output. No digits, or more than eight, fails.
        if (data.substr(0, 6) == "dword:") {
            const std::string_view digits = trim(data.substr(6));
            const std::uint32_t value = readHexNumber(digits, 8);
            type = ValueType::DWord;
            std::string bytes(4, '\0');
            for (int i = 0; i < 4; ++i) bytes[i] = static_cast<char>((value >> (8 * i)) & 0xFF);
            return bytes;
        }
        if (data.substr(0, 4) == "hex:") {
            type = ValueType::Binary;
            return readHexBytes(data.substr(4));
        }
        if (data.substr(0, 4) == "hex(") {
            const std::size_t close = data.find("):");
            if (close == std::string_view::npos) fail("malformed hex(n): type");
            type = static_cast<ValueType>(readHexNumber(data.substr(4, close - 4), 8));
            std::string bytes = readHexBytes(data.substr(close + 2));
            // Only one trailing NUL is removed, the one appendHiveData adds; data without it keeps
            // every byte.
            if ((type == ValueType::String || type == ValueType::ExpandString) && !bytes.empty() &&
                bytes.back() == '\0')
                bytes.pop_back();
            return bytes;
        }
        fail("unknown value data");
    }

    std::uint32_t readHexNumber(std::string_view digits, std::size_t maxDigits) {
        std::uint32_t value = 0;
        const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value, 16);
        // from_chars rejects signs and an empty text, and it stops at a 0x prefix, so such text
        // fails the end check. The whole text must be digits and no longer than maxDigits, so 001
        // fails as a byte even though its value fits.
        if (ec != std::errc() || end != digits.data() + digits.size() || digits.size() > maxDigits)
            fail("malformed hexadecimal number");
        return value;
    }

    // "01, ff,0a" gives three bytes, and an empty list gives empty data. An empty element, as in
    // 01,,02, fails in readHexNumber.
    std::string readHexBytes(std::string_view list) {
        std::string bytes;
        list = trim(list);
        while (!list.empty()) {
            const std::size_t comma = list.find(',');
            bytes += static_cast<char>(readHexNumber(trim(list.substr(0, comma)), 2));
            if (comma == std::string_view::npos) break;
            list.remove_prefix(comma + 1);
            if (trim(list).empty()) fail("a hex list ends with ','");
        }
        return bytes;
    }

    // A view, so the parsed text must outlive the parser, as it does within parseHive.
    std::string_view text_;
    std::string rootName_;
    std::size_t pos_ = 0;
    std::size_t lineNumber_ = 0;
};

} // namespace

// The name is written unescaped; the parser splits it at backslashes and requires the closing ']'
// at the end of the line.
void appendKeyLine(std::string& out, std::string_view fullKeyName) {
    out += '[';
    out += fullKeyName;
    out += ']';
    out += kRegScriptEol;
}

void appendValueLine(std::string& out, const RegValue& value, ScriptFlavor flavor) {
    if (value.name.empty()) out += '@';
    else appendQuoted(out, value.name);
    out += '=';
    if (flavor == ScriptFlavor::Hive) appendHiveData(out, value);
    else appendExportData(out, value);
    out += kRegScriptEol;
}

std::string formatHive(const RegKey& root, std::string_view rootName) {
    std::string out(kRegScriptHeader);
    out += kRegScriptEol;
    // The root's own section only when it holds something; its subkeys always.
    std::string path(rootName);
    // The parser creates the root without needing a section, so an empty root needs none.
    if (root.access() != KeyAccess::Full || !root.values().empty()) appendSection(out, root, path);
    appendKeysBelow(out, root, path);
    return out;
}

std::unique_ptr<RegKey> parseHive(std::string_view text, std::string_view rootName) {
    return HiveParser(text, rootName).run();
}

} // namespace orv::platform
