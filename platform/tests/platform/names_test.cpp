// Name matching: wildcard masks and the case-insensitive order of names.
#include "platform/core/text_case.h"
#include "platform/core/wildcard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace orv::platform {
namespace {

// "log-????-??-??_??-??-??_???.txt", split so no "??-" trigraph warning appears.
const char* const kRollingMask = "log-????" "-??" "-??_??" "-??" "-??_???.txt";

TEST(Wildcard, FollowsWindowsMaskRules) {
    struct Case {
        const char* name;
        const char* mask;
        bool matches;
    };
    const Case cases[] = {
        {"photo.png", "*.png", true},
        {"PHOTO.PNG", "*.png", true},
        {"photo.png.bak", "*.png", false},
        {"photo.jpg", "*.png", false},
        {".png", "*.png", true},
        {"noext", "*.*", true},   // "*.*" also matches names without a dot
        {"a.b.c", "*.*", true},
        {"readme", "readme.*", true},
        {"readme.txt", "README.*", true},
        {"anything", "*", true},
        {"", "*", true},
        {"ab", "a?", true},
        {"a", "a?", true}, // '?' at the end of the name matches nothing
        {"abc", "a?", false},
        {"a.txt", "a?.txt", true}, // '?' before the name's dot matches nothing
        {"ab.txt", "a??.txt", true},
        {"abc.txt", "a?.txt", false},
        {"a.b", "a?b", false}, // '?' never stands for the dot itself
        {"noext", "*.", true}, // "*." finds names without an extension
        {"NOEXT", "noext.", true},
        {"a.txt", "*.", false},
        {"a.b.c", "*.", false},
        {".hidden", "*.", false},
        {"a", "a.?", true},
        {"x.tar.gz", "*.gz", true},
        {"x.tar.gz", "*.tar.gz", true},
        {"log-2024-01-31_10-00-00_123.txt", kRollingMask, true},
        {"log-2024-01-31_10-00-00_12.txt", kRollingMask, true}, // fewer digits before the dot, as on Windows
        {"log-2024-01-31_10-00-00_1234.txt", kRollingMask, false},
        {"log-2024-1-31_10-00-00_123.txt", kRollingMask, false}, // '?' before '-' still needs a character
        {"texture_normal.png", "*_normal.*", true},
        {"aXbXc", "a*b*c", true},
        {"abcbd", "a*b?", true},
        {"abcbdx", "a*b?", false},
        {"name", "", false},
    };
    for (const auto& c : cases) EXPECT_EQ(matchesMask(c.name, c.mask), c.matches) << c.name << " ~ " << c.mask;
}

TEST(TextCase, ComparesAsciiIgnoringCaseOnly) {
    EXPECT_EQ(asciiLower("AbC-\xC4"), "abc-\xC4");
    EXPECT_EQ(asciiUpper("abc_\xE4"), "ABC_\xE4");
    EXPECT_TRUE(equalsIgnoreCase("Lib:ABC", "lib:abc"));
    EXPECT_FALSE(equalsIgnoreCase("\xC4", "\xE4")); // only ASCII letters fold
    EXPECT_FALSE(equalsIgnoreCase("abc", "abcd"));

    // Letters fold to upper case, as on Windows: '_' sorts after the letters.
    std::vector<std::string> names{"b", "a_b", "AAB", "a", "B1"};
    std::sort(names.begin(), names.end(), LessIgnoreCase{});
    EXPECT_EQ(names, (std::vector<std::string>{"a", "AAB", "a_b", "b", "B1"}));
}

} // namespace
} // namespace orv::platform
