// Windows wildcard matching ('*', '?', case-insensitive, the ".*" tail rule).
#include "platform/core/wildcard.h"

#include "platform/core/text_case.h"

namespace orv::platform {

namespace {

bool sameLetter(char a, char b) { return compareIgnoreCase({&a, 1}, {&b, 1}) == 0; }

// Plain glob with one backtracking point: the most recent '*'.
bool globMatch(std::string_view name, std::string_view mask) {
    size_t n = 0, m = 0;
    size_t starMask = std::string_view::npos, starName = 0;
    while (n < name.size()) {
        if (m < mask.size() && (mask[m] == '?' || (mask[m] != '*' && sameLetter(mask[m], name[n])))) {
            ++n;
            ++m;
        } else if (m < mask.size() && mask[m] == '*') {
            starMask = m++;
            starName = n;
        } else if (starMask != std::string_view::npos) {
            m = starMask + 1;
            n = ++starName;
        } else {
            return false;
        }
    }
    while (m < mask.size() && mask[m] == '*') ++m;
    return m == mask.size();
}

} // namespace

bool matchesMask(std::string_view name, std::string_view mask) {
    if (globMatch(name, mask)) return true;
    // A final ".*" may also match nothing, so "readme.*" finds "readme" and "*.*" everything.
    if (mask.ends_with(".*")) return globMatch(name, mask.substr(0, mask.size() - 2));
    return false;
}

} // namespace orv::platform
