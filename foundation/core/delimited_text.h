#pragma once
// Lists kept as one text, the way the Windows string lists read and write their delimited
// text (a ";"-separated argument or manufacturer list, a "."-separated version):
//   - items end at the delimiter and also at blanks and control characters (codes 1 to 32),
//     which are skipped around items;
//   - an item beginning with a double quote runs to the matching closing quote, a doubled
//     quote inside standing for one (an unclosed quote runs to the end of the text);
//   - a delimiter that is the text's last character adds an empty item, and two
//     delimiters in a row have an empty item between them;
//   - a NUL outside a quoted item ends the text, as it ends a zero-terminated one.
#include <string>
#include <string_view>
#include <vector>

namespace orv {

// "a;b c" -> {"a", "b", "c"}; "\"a b\";c" -> {"a b", "c"}; "x;" -> {"x", ""};
// "a;;b" -> {"a", "", "b"}; "x; " -> {"x"}; "" -> {}.
std::vector<std::string> splitDelimitedText(std::string_view text, char delimiter);

// The items joined with the delimiter. An item holding a blank, a control character, a
// double quote or the delimiter is enclosed in double quotes, inner ones doubled; other
// items, also empty ones, stay as they are. Exactly one empty item gives "\"\"" (so it
// splits back into one item); no items give "".
std::string joinDelimitedText(const std::vector<std::string>& items, char delimiter);

// The text cut at every delimiter, pieces taken as they are (not trimmed, no quotes): an
// empty piece before the first or between two delimiters is kept, a final delimiter adds
// none. "a;;b" -> {"a", "", "b"}; ";a;" -> {"", "a"}; "" -> {}.
std::vector<std::string> splitPieces(std::string_view text, char delimiter);

} // namespace orv
