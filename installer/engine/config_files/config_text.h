#pragma once
// Text rules of the configuration-file editors: trimming as the files were written on
// Windows, and ";"-lists compared item by item.
#include <string>
#include <string_view>
#include <vector>

namespace orv::installer {

// Without leading and trailing blanks and control characters (bytes up to ' ').
std::string_view trimmed(std::string_view text);

// The items of a ";"-list, as written (untrimmed); an empty text has none.
std::vector<std::string> listItems(std::string_view list);

// Index of the first item that equals item once both are trimmed, ASCII case ignored;
// -1 when none does.
int findListItem(const std::vector<std::string>& items, std::string_view item);

// True when the items of part, trimmed, stand one after another among the items of
// list, ASCII case ignored (an empty part is always there).
bool containsItemRun(const std::vector<std::string>& list, const std::vector<std::string>& part);

} // namespace orv::installer
