// Conversion of variant values to text and the quoting of log entries.
#include "foundation/core/variant.h"

#include <charconv>

namespace orv {

namespace {

template <class Number>
std::string numberToText(Number number) {
    // 64 bytes hold any int64 and the shortest round-trip text of any double, so to_chars fits,
    // and it writes '.' whatever the locale.
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, number);
    return std::string(buffer, result.ptr);
}

struct ToText {
    std::string operator()(std::monostate) const { return {}; }
    std::string operator()(const std::string& text) const { return text; }
    std::string operator()(std::int64_t number) const { return numberToText(number); }
    std::string operator()(double number) const { return numberToText(number); }
    std::string operator()(bool flag) const { return flag ? "True" : "False"; }
};

} // namespace

std::string variantToText(const Variant& value) { return std::visit(ToText{}, value.value()); }

std::string quote(std::string_view pText, char pQuoteChar, char pDelimiter) {
    // Quotes only when needed. With '"' and ',', a,b becomes "a,b" and say "hi" becomes "say
    // ""hi""", while other text comes back unchanged.
    if (pText.find_first_of(std::string{pQuoteChar, pDelimiter}) == std::string_view::npos) return std::string(pText);
    std::string quoted(1, pQuoteChar);
    for (char c : pText) {
        if (c == pQuoteChar) quoted += pQuoteChar;
        quoted += c;
    }
    quoted += pQuoteChar;
    return quoted;
}

std::string quote(const VariantArray& pTexts, char pQuoteChar, char pDelimiter) {
    std::string joined;
    for (std::size_t i = 0; i < pTexts.size(); ++i) {
        // The delimiter goes before every item but the first, so {1, empty, "a,b"} joins to
        // 1,,"a,b".
        if (i > 0) joined += pDelimiter;
        joined += quote(variantToText(pTexts[i]), pQuoteChar, pDelimiter);
    }
    return joined;
}

} // namespace orv
