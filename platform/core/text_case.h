#pragma once
// ASCII case helpers. Windows compares file, section, key and option names ignoring
// case; these do the same for the ASCII letters and leave every other byte alone.
#include <cstddef>
#include <string>
#include <string_view>

namespace orv::platform {

std::string asciiLower(std::string_view text);
std::string asciiUpper(std::string_view text);

bool equalsIgnoreCase(std::string_view a, std::string_view b);

// <0, 0 or >0. Letters fold to upper case before the bytes are compared (as Windows
// does), so "_" sorts after the letters.
int compareIgnoreCase(std::string_view a, std::string_view b);

// A hash that names equal ignoring ASCII case share.
std::size_t hashIgnoreCase(std::string_view text);

// Strict weak order for std::sort, std::map and friends.
struct LessIgnoreCase {
    bool operator()(std::string_view a, std::string_view b) const {
        return compareIgnoreCase(a, b) < 0;
    }
};

} // namespace orv::platform
