#pragma once
// Variant: a loosely typed value (empty, text, integer, floating point, Boolean) as
// logging and argument joining take it, with its conversion to text and the CSV-style
// quoting that log entries use.
#include <concepts>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace orv {

class Variant {
public:
    using Value = std::variant<std::monostate, std::string, std::int64_t, double, bool>;

    Variant() = default;
    Variant(const char* text) : value_(std::string(text ? text : "")) {}
    Variant(std::string text) : value_(std::move(text)) {}
    Variant(std::string_view text) : value_(std::string(text)) {}
    Variant(bool flag) : value_(flag) {}
    Variant(double number) : value_(number) {}
    template <std::integral T>
        requires(!std::same_as<T, bool> && !std::same_as<T, char>)
    Variant(T number) : value_(static_cast<std::int64_t>(number)) {}

    bool isEmpty() const { return std::holds_alternative<std::monostate>(value_); }
    const Value& value() const { return value_; }

private:
    Value value_;
};

using VariantArray = std::vector<Variant>;

// Empty gives "", Booleans "True"/"False", numbers with '.' whatever the locale.
std::string variantToText(const Variant& value);

// Encloses the text in pQuoteChar (inner ones doubled) when it holds pQuoteChar or
// pDelimiter; otherwise the text unchanged.
std::string quote(std::string_view pText, char pQuoteChar, char pDelimiter);
// Each value as text, quoted as above, joined with pDelimiter; an empty value stays empty.
std::string quote(const VariantArray& pTexts, char pQuoteChar, char pDelimiter);

} // namespace orv
