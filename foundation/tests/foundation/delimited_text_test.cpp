// Delimited texts: the splitting rules of the Windows string lists and the joining that
// reads back the same items.
#include "foundation/core/delimited_text.h"

#include <gmock/gmock.h>

namespace orv {
namespace {

using ::testing::ElementsAreArray;

struct SplitRow {
    std::string_view text;
    char delimiter;
    std::vector<std::string> items;
};

TEST(DelimitedText, Split) {
    using namespace std::string_view_literals;
    const SplitRow rows[] = {
        {"abc_chairs_DE_3;complete", ';', {"abc_chairs_DE_3", "complete"}},
        {"a b;c", ';', {"a", "b", "c"}},                      // a blank ends an item like the delimiter
        {"abc_chairs DE;complete", ';', {"abc_chairs", "DE", "complete"}},
        {"x;", ';', {"x", ""}},                               // a final delimiter adds an empty item
        {"x; ", ';', {"x"}},                                  // ... only when it is the last character
        {"a;;b", ';', {"a", "", "b"}},
        {";a", ';', {"", "a"}},
        {";", ';', {"", ""}},
        {"a ; b", ';', {"a", "b"}},
        {"a; ;b", ';', {"a", "", "b"}},
        {"\t\r\n a \x01", ';', {"a"}},                        // codes 1 to 32 separate and are skipped
        {"\"a b\";c", ';', {"a b", "c"}},
        {"\"q\"\"x\";\"\"", ';', {"q\"x", ""}},               // doubled quote inside, empty quoted item
        {"\"a\"b", ';', {"a", "b"}},                          // a closing quote ends the item
        {"\"open", ';', {"open"}},                            // an unclosed quote runs to the end
        {"\"a;b\" c", ';', {"a;b", "c"}},
        {"a\0b"sv, ';', {"a"}},                               // a NUL ends the text ...
        {"\"a\0b\""sv, ';', {{"a\0b", 3}}},                   // ... but not inside quotes
        {"1.20.3", '.', {"1", "20", "3"}},
        {"1.2 beta", '.', {"1", "2", "beta"}},
        {"a;b", ',', {"a;b"}},
        {"\xe4;\xfc\xdf", ';', {"\xe4", "\xfc\xdf"}},         // bytes above 127 are ordinary
        {"", ';', {}},
        {"   ", ';', {}},
    };
    for (const SplitRow& row : rows)
        EXPECT_THAT(splitDelimitedText(row.text, row.delimiter), ElementsAreArray(row.items)) << row.text;
}

TEST(DelimitedText, Join) {
    struct Row {
        std::vector<std::string> items;
        std::string text;
    };
    const Row rows[] = {
        {{"abc", "def"}, "abc;def"},
        {{"a b", "c"}, "\"a b\";c"},
        {{"q\"x"}, "\"q\"\"x\""},
        {{"a;b"}, "\"a;b\""},
        {{"tab\there"}, "\"tab\there\""},
        {{""}, "\"\""},        // exactly one empty item
        {{"a", ""}, "a;"},     // an empty item among others stays empty
        {{"", ""}, ";"},
        {{}, ""},
        {{"x.y"}, "x.y"},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(joinDelimitedText(row.items, ';'), row.text);
        EXPECT_THAT(splitDelimitedText(row.text, ';'), ElementsAreArray(row.items)) << row.text;
    }
    EXPECT_EQ(joinDelimitedText({"1", "2.5"}, '.'), "1.\"2.5\"");
}

TEST(DelimitedText, Pieces) {
    struct Row {
        std::string_view text;
        std::vector<std::string> pieces;
    };
    const Row rows[] = {
        {"a;b", {"a", "b"}},
        {"a;;b", {"a", "", "b"}},
        {";a", {"", "a"}},
        {"a;", {"a"}},        // a final delimiter adds none
        {";", {""}},
        {" a ; b ", {" a ", " b "}},
        {"\"a;b\"", {"\"a", "b\""}},
        {"", {}},
    };
    for (const Row& row : rows) EXPECT_THAT(splitPieces(row.text, ';'), ElementsAreArray(row.pieces)) << row.text;
}

} // namespace
} // namespace orv
