// Splitting a comma text into its items.
#include "foundation/logger/comma_text.h"

namespace orv {

namespace {

bool isBlank(char c) { return c >= 1 && c <= ' '; }

void skipBlanks(std::string_view pText, std::size_t& pos) {
    while (pos < pText.size() && isBlank(pText[pos])) ++pos;
}

// A quoted item: up to the closing quote (or the end), doubled quotes taken as one.
std::string quotedItem(std::string_view pText, std::size_t& pos) {
    std::string item;
    ++pos;
    while (pos < pText.size()) {
        if (pText[pos] == '"') {
            if (pos + 1 < pText.size() && pText[pos + 1] == '"') {
                item += '"';
                pos += 2;
                continue;
            }
            ++pos;
            break;
        }
        item += pText[pos++];
    }
    return item;
}

} // namespace

std::vector<std::string> splitCommaText(std::string_view pText) {
    std::vector<std::string> items;
    std::size_t pos = 0;
    skipBlanks(pText, pos);
    while (pos < pText.size() && pText[pos] != '\0') {
        if (pText[pos] == '"') {
            items.push_back(quotedItem(pText, pos));
        } else {
            const std::size_t start = pos;
            while (pos < pText.size() && !isBlank(pText[pos]) && pText[pos] != ',' && pText[pos] != '\0') ++pos;
            items.emplace_back(pText.substr(start, pos - start));
        }
        skipBlanks(pText, pos);
        if (pos < pText.size() && pText[pos] == ',') {
            if (pos + 1 == pText.size()) items.emplace_back();  // a trailing comma ends with an empty item
            ++pos;
            skipBlanks(pText, pos);
        }
    }
    return items;
}

} // namespace orv
