// Numbers as text: the integer reading with its default and the 15-digit float text.
#include <gtest/gtest.h>

#include <utility>

#include "foundation/core/number_text.h"

namespace orv {
namespace {

// Leading spaces and a sign are accepted, $ or 0x gives hex, and $FFFFFFFF wraps to -1 in 32 bits.
// Text outside the int32 range, a trailing blank, a tab, a fraction or a bare prefix gives the
// default 99.
TEST(NumberText, IntegerTextsOrTheDefault) {
    const std::pair<const char*, std::int32_t> cases[] = {
        {"12", 12},          {"  -7", -7},       {"+3", 3},          {"$1F", 31},
        {"0x1f", 31},        {"-$10", -16},      {"$FFFFFFFF", -1},  {"2147483647", 2147483647},
        {"-2147483648", INT32_MIN},              {"2147483648", 99}, {"$100000000", 99},
        {"", 99},            {"-", 99},          {"$", 99},          {"12 ", 99},
        {"1.5", 99},         {"abc", 99},        {"\t1", 99},        {"0x", 99},
    };
    for (const auto& [text, value] : cases) EXPECT_EQ(strToIntDef(text, 99), value) << '"' << text << '"';
}

// Values keep 15 significant digits, so 1/3 ends in 333 and 0.1 + 0.2 rounds to 0.3. 0.0001 stays
// plain while 0.00001 switches to E-5, and 1e15 is written 1E15 though the 15-digit
// 123456789012345 is not.
TEST(NumberText, FloatTexts) {
    const std::pair<double, const char*> cases[] = {
        {0.5, "0.5"},        {100, "100"},           {-0.0001, "-0.0001"},
        {0.00001, "1E-5"},   {1.5e-7, "1.5E-7"},     {1e20, "1E20"},
        {1e15, "1E15"},      {123456789012345.0, "123456789012345"},
        {1.0 / 3, "0.333333333333333"},              {2.0 / 3 * 1e6, "666666.666666667"},
        {0, "0"},            {0.1 + 0.2, "0.3"},
    };
    for (const auto& [value, text] : cases) EXPECT_EQ(floatToStr(value), text);
}

} // namespace
} // namespace orv
