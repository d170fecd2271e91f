// Text rules of the configuration-file editors (see config_text.h).
#include "installer/engine/config_files/config_text.h"

#include "platform/core/text_case.h"

namespace orv::installer {

std::string_view trimmed(std::string_view text) {
    // Every byte up to 0x20 counts as a blank, including tab, CR and zero; the unsigned cast keeps
    // bytes from 0x80 up, the Windows-1252 letters, from counting as blanks.
    const auto isSpace = [](char c) { return static_cast<unsigned char>(c) <= ' '; };
    while (!text.empty() && isSpace(text.front())) text.remove_prefix(1);
    while (!text.empty() && isSpace(text.back())) text.remove_suffix(1);
    return text;
}

// Each ";" ends one item, so "a;;b;" gives {"a", "", "b", ""} and ";" gives {"", ""}; only the
// empty text gives no items.
std::vector<std::string> listItems(std::string_view list) {
    std::vector<std::string> items;
    if (list.empty()) return items;
    for (;;) {
        const std::size_t at = list.find(';');
        items.emplace_back(list.substr(0, at));
        if (at == std::string_view::npos) break;
        list.remove_prefix(at + 1);
    }
    return items;
}

int findListItem(const std::vector<std::string>& items, std::string_view item) {
    for (std::size_t i = 0; i < items.size(); ++i)
        if (platform::equalsIgnoreCase(trimmed(items[i]), trimmed(item))) return static_cast<int>(i);
    return -1;
}

bool containsItemRun(const std::vector<std::string>& list, const std::vector<std::string>& part) {
    if (part.empty()) return true;
    // Tries each start where part still fits, so a part longer than the list finds nothing without
    // reading past its end.
    for (std::size_t start = 0; start + part.size() <= list.size(); ++start) {
        bool all = true;
        for (std::size_t i = 0; all && i < part.size(); ++i)
            all = platform::equalsIgnoreCase(trimmed(list[start + i]), trimmed(part[i]));
        if (all) return true;
    }
    return false;
}

} // namespace orv::installer
