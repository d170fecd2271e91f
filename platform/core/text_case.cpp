// ASCII case helpers: only 'A'-'Z' and 'a'-'z' change, every other byte is kept.
#include "platform/core/text_case.h"

#include <algorithm>

namespace orv::platform {

namespace {

// Only bytes inside the range move, so bytes above 0x7F fail the test and stay as they are whether
// char is signed or not.
char lowerChar(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
char upperChar(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

} // namespace

std::string asciiLower(std::string_view text) {
    std::string result(text);
    std::transform(result.begin(), result.end(), result.begin(), lowerChar);
    return result;
}

std::string asciiUpper(std::string_view text) {
    std::string result(text);
    std::transform(result.begin(), result.end(), result.begin(), upperChar);
    return result;
}

// The size test comes first, so std::equal never reads past the end of b.
bool equalsIgnoreCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return upperChar(x) == upperChar(y); });
}

int compareIgnoreCase(std::string_view a, std::string_view b) {
    const size_t common = std::min(a.size(), b.size());
    for (size_t i = 0; i < common; ++i) {
        // Bytes compare as unsigned char, so bytes above 0x7F sort after every ASCII byte.
        const auto x = static_cast<unsigned char>(upperChar(a[i]));
        const auto y = static_cast<unsigned char>(upperChar(b[i]));
        if (x != y) return x < y ? -1 : 1;
    }
    // With an equal common prefix the shorter sorts first: "ab" against "aBc" gives -1.
    if (a.size() == b.size()) return 0;
    return a.size() < b.size() ? -1 : 1;
}

std::size_t hashIgnoreCase(std::string_view text) {
    std::size_t hash = 14695981039346656037ull; // FNV-1a
    // Folding to lower rather than upper case still maps both cases of a letter to one byte, so
    // names that equalsIgnoreCase accepts hash alike.
    for (const char c : text) hash = (hash ^ static_cast<unsigned char>(lowerChar(c))) * 1099511628211ull;
    return hash;
}

} // namespace orv::platform
