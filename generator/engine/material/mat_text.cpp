// Line rules of the material definition; see mat_text.h.
#include "generator/engine/material/mat_text.h"

#include <algorithm>
#include <charconv>

#include "platform/core/text_case.h"

namespace orv {

namespace {

using platform::asciiLower;

const std::string kCrLf = "\r\n";
const std::string kBlockKey = "sndabsorb";


// A whole number as the block count; anything else counts as 0.
long long blockCount(const std::string& value) {
    long long n = 0;
    const char* first = value.data();
    const char* last = first + value.size();
    // from_chars does not take a leading '+', so it is skipped here: "+3" counts 3; "-2" still
    // parses, but callers only use counts of 1 or more.
    if (first != last && *first == '+') ++first;
    auto [end, ec] = std::from_chars(first, last, n);
    // A partial parse such as "3 x" (end stops at the blank) or an out-of-range number counts as
    // 0.
    if (ec != std::errc() || end != last) return 0;
    return n;
}

// Splits at every CR LF; used for values and replacements that carry a block.
std::vector<std::string> splitAtCrLf(const std::string& text) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t pos = text.find(kCrLf, start);
        // "a\r\nb" gives "a","b", but unlike splitTextLines a trailing CR LF gives a final empty
        // part: "a\r\n" gives "a","".
        parts.push_back(text.substr(start, pos == std::string::npos ? std::string::npos : pos - start));
        if (pos == std::string::npos) break;
        start = pos + kCrLf.size();
    }
    return parts;
}

// How many lines from `at` form a `key` line holding `value` (0 when they don't).
std::size_t matchLength(const MatLines& lines, std::size_t at, const std::string& key,
                        const std::string& value) {
    // Only a sndabsorb value holding CR LF is matched as a block; any other value is compared
    // whole with the key line's value.
    const bool block = asciiLower(key) == kBlockKey && value.find(kCrLf) != std::string::npos;
    const std::vector<std::string> parts = block ? splitAtCrLf(value) : std::vector<std::string>{value};
    const auto own = keyLineValue(lines[at], key);
    if (!own || !platform::equalsIgnoreCase(*own, parts[0])) return 0;
    // A block that would run past the last line can't match, which also keeps lines[at + j] in
    // range below.
    if (at + parts.size() > lines.size()) return 0;
    for (std::size_t j = 1; j < parts.size(); ++j) {
        // Block lines are compared lowered because matValueOf returns them lowered, so a value
        // read from the file still matches its own lines.
        if (asciiLower(lines[at + j]) != asciiLower(parts[j])) return 0;
    }
    return parts.size();
}

int editKeyLines(MatLines& lines, const std::string& key, const std::string& value,
                 const MatLines& replacement) {
    int count = 0;
    for (std::size_t i = 0; i < lines.size();) {
        const std::size_t length = matchLength(lines, i, key, value);
        if (length == 0) {
            ++i;
            continue;
        }
        lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(i),
                    lines.begin() + static_cast<std::ptrdiff_t>(i + length));
        lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(i), replacement.begin(), replacement.end());
        // Skipping the inserted lines keeps a replacement that matches again, such as "offset 1 2"
        // for value "1 2", from being replaced forever; with an empty replacement the next line is
        // checked at the same index.
        i += replacement.size();
        ++count;
    }
    return count;
}

} // namespace

std::string trimText(const std::string& text) {
    // Every byte up to the space counts as blank (tabs, CR, LF, other control bytes); the unsigned
    // cast keeps bytes above 0x7F from being trimmed.
    auto blank = [](char c) { return static_cast<unsigned char>(c) <= ' '; };
    std::size_t first = 0;
    std::size_t last = text.size();
    while (first < last && blank(text[first])) ++first;
    while (last > first && blank(text[last - 1])) --last;
    return text.substr(first, last - first);
}

std::size_t findNoCase(const std::string& text, const std::string& needle, std::size_t from) {
    return asciiLower(text).find(asciiLower(needle), from);
}

MatLines splitTextLines(const std::string& text) {
    MatLines lines;
    std::string current;
    bool open = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r' || c == '\n') {
            // CR LF is taken as one line end, so "a\r\rb" gives "a","","b" while "a\r\nb" gives
            // "a","b".
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
            lines.push_back(std::move(current));
            current.clear();
            open = false;
        } else {
            current += c;
            open = true;
        }
    }
    // open is false right after a line end, so "a\n" gives only "a", "" gives no lines and "\n"
    // gives one empty line.
    if (open) lines.push_back(std::move(current));
    return lines;
}

std::string matValueOf(const MatLines& lines, const std::string& key) {
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // The added blanks make a whole-word match anywhere on the line: "dif 1 1 1" holds "dif"
        // but "difx 1" doesn't, and a bare "rauto" line never matches since no blank follows the
        // key.
        const std::string lowered = " " + asciiLower(trimText(lines[i]));
        if (lowered.find(" " + key + " ") == std::string::npos) continue;
        // The value is the trimmed rest after the key: "Dif 0.5 0.5 0.5" gives "0.5 0.5 0.5" with
        // its case kept.
        std::string value = trimText(lines[i].substr(findNoCase(lines[i], key) + key.size()));
        // Any value containing "image " is skipped and the search goes on with the next line.
        if (value.find("image ") != std::string::npos) continue; // a map line, not the value
        if (asciiLower(key) == kBlockKey) {
            const long long count = blockCount(value);
            if (count >= 1) {
                // With the key on line i, size - i - 1 lines follow it; "sndabsorb 3" with only
                // two lines after it gives "" instead of a partial block.
                if (static_cast<unsigned long long>(count) > lines.size() - i - 1) return "";
                for (std::size_t j = 1; j <= static_cast<std::size_t>(count); ++j) {
                    // "sndabsorb 2" followed by "A b" and "c" gives "2\r\na b\r\nc", the form
                    // matchLength splits again.
                    value += kCrLf + asciiLower(lines[i + j]);
                }
            }
        }
        return value;
    }
    return "";
}

bool linesHaveKey(const MatLines& lines, const std::string& key) {
    const std::string wanted = key + " ";
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
        // The blank appended to the line lets "rauto" and "rauto x y" both start with "rauto "
        // while "rautox" doesn't; multi-word keys like "tex image" work the same way.
        return (asciiLower(trimText(line)) + " ").starts_with(wanted);
    });
}

std::string matImageFileOf(const MatLines& lines, const std::string& key) {
    for (const std::string& line : lines) {
        // Unlike matValueOf, the key is found anywhere on the line, not as a whole word.
        const std::size_t pos = findNoCase(line, key);
        if (pos == std::string::npos) continue;
        const std::string text = trimText(line.substr(pos + key.size()));
        std::vector<std::string> parts;
        std::size_t start = 0;
        for (std::size_t blank; (blank = text.find(' ', start)) != std::string::npos; start = blank + 1) {
            parts.push_back(text.substr(start, blank - start));
        }
        parts.push_back(text.substr(start));
        // "tex image png oak" leaves "png oak", so parts are "png","oak" and the name is
        // "oak.png"; one word, three words or a doubled blank keep the text as it is.
        const std::string name = parts.size() == 2 ? parts[1] + "." + parts[0] : text;
        // The first line holding the key decides; a name that is not bare gives "" without looking
        // at later lines.
        return isBareFileName(name) ? name : "";
    }
    return "";
}

bool isBareFileName(const std::string& name) {
    if (name.empty() || name == "." || name == "..") return false;
    // The length 3 keeps the NUL as a third character to search for; a plain literal would end at
    // it.
    return name.find_first_of(std::string("/\\\0", 3)) == std::string::npos;
}

std::optional<std::string> keyLineValue(const std::string& line, const std::string& key) {
    const std::string trimmed = trimText(line);
    const std::string lowered = asciiLower(trimmed);
    // The bare key gives an empty value, which differs from nullopt: "rauto" gives "" while
    // "rautox" gives nullopt.
    if (lowered == key) return std::string();
    // The prefix is tested on the lowered copy, but the value is cut from the trimmed original so
    // its case is kept.
    if (lowered.starts_with(key + " ")) return trimText(trimmed.substr(key.size()));
    return std::nullopt;
}

int replaceKeyLines(MatLines& lines, const std::string& key, const std::string& value,
                    const std::string& replacement) {
    return editKeyLines(lines, key, value, splitTextLines(replacement));
}

int removeKeyLines(MatLines& lines, const std::string& key, const std::string& value) {
    return editKeyLines(lines, key, value, {});
}

int removeAllKeyLines(MatLines& lines, const std::string& key) {
    const auto before = lines.size();
    // Unlike removeKeyLines, each key line goes whatever its value, and the count is of lines, not
    // of blocks.
    std::erase_if(lines, [&](const std::string& line) { return keyLineValue(line, key).has_value(); });
    return static_cast<int>(before - lines.size());
}

void appendLines(MatLines& lines, const std::string& text) {
    // "prjx 1\r\nprjy 0" adds two lines and "" adds none, since splitTextLines gives no empty last
    // line.
    for (std::string& line : splitTextLines(text)) lines.push_back(std::move(line));
}

void removeEmptyLines(MatLines& lines) {
    // Only lines with no characters at all go; a line of blanks stays.
    std::erase_if(lines, [](const std::string& line) { return line.empty(); });
}

std::string collapseBlankLines(const std::string& text) {
    const std::string doubled = kCrLf + kCrLf;
    std::string result;
    std::size_t start = 0;
    // Matches don't overlap, so "a\r\n\r\n\r\nb" becomes "a\r\n\r\nb": a single pass leaves one
    // blank line of two.
    for (std::size_t pos; (pos = text.find(doubled, start)) != std::string::npos; start = pos + doubled.size()) {
        result.append(text, start, pos - start);
        result += kCrLf;
    }
    result.append(text, start);
    return result;
}

} // namespace orv
