// Splitting and joining delimited texts (see delimited_text.h).
#include "foundation/core/delimited_text.h"

namespace orv {

namespace {

// Items end at blanks and control characters as well as at the delimiter; NUL (0) is left out
// because it ends the text instead of separating items.
constexpr char kQuote = '"';

bool isBlank(char c) { return c >= 1 && c <= ' '; }

void skipBlanks(std::string_view text, std::size_t& pos) {
    while (pos < text.size() && isBlank(text[pos])) ++pos;
}

// A quoted item from the opening quote at pos: up to the closing quote (or the end),
// doubled quotes taken as one.
std::string quotedItem(std::string_view text, std::size_t& pos) {
    std::string item;
    // This steps past the opening quote, and on return pos is just after the closing quote. For
    // example, the input "a""b" (outer quotes included) gives a"b.
    ++pos;
    while (pos < text.size()) {
        if (text[pos] == kQuote) {
            if (pos + 1 < text.size() && text[pos + 1] == kQuote) {
                item += kQuote;
                pos += 2;
                continue;
            }
            ++pos;
            break;
        }
        item += text[pos++];
    }
    return item;
}

bool needsQuotes(std::string_view item, char delimiter) {
    for (const char c : item)
        if (static_cast<unsigned char>(c) <= ' ' || c == kQuote || c == delimiter) return true;
    return false;
}

std::string quoted(std::string_view item) {
    std::string result(1, kQuote);
    for (const char c : item) {
        if (c == kQuote) result += kQuote;
        result += c;
    }
    return result + kQuote;
}

} // namespace

std::vector<std::string> splitDelimitedText(std::string_view text, char delimiter) {
    std::vector<std::string> items;
    std::size_t pos = 0;
    skipBlanks(text, pos);
    while (pos < text.size() && text[pos] != '\0') {
        if (text[pos] == kQuote) {
            items.push_back(quotedItem(text, pos));
        } else {
            const std::size_t start = pos;
            while (pos < text.size() && !isBlank(text[pos]) && text[pos] != delimiter && text[pos] != '\0') ++pos;
            items.emplace_back(text.substr(start, pos - start));
        }
        skipBlanks(text, pos);
        if (pos < text.size() && text[pos] == delimiter) {
            // This is needed because the loop ends right after this delimiter and would never
            // produce the item after it. Only a delimiter that is literally last, or followed by a
            // NUL, counts.
            if (pos + 1 == text.size() || text[pos + 1] == '\0') items.emplace_back();
            ++pos;
            skipBlanks(text, pos);
        }
    }
    return items;
}

std::string joinDelimitedText(const std::vector<std::string>& items, char delimiter) {
    // Written plainly, a lone empty item would give an empty text, which splits into no items.
    // Among several items an empty one needs no quotes: {"x", ""} gives "x;", which splits back
    // alike.
    if (items.size() == 1 && items.front().empty()) return std::string(2, kQuote);
    std::string text;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i > 0) text += delimiter;
        text += needsQuotes(items[i], delimiter) ? quoted(items[i]) : items[i];
    }
    return text;
}

std::vector<std::string> splitPieces(std::string_view text, char delimiter) {
    std::vector<std::string> pieces;
    while (!text.empty()) {
        const std::size_t end = text.find(delimiter);
        pieces.emplace_back(text.substr(0, end));
        // Dropping the delimiter along with its piece means a final delimiter leaves an empty view
        // and ends the loop: ";a;" gives "", then "a", then stops.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    }
    return pieces;
}

} // namespace orv
