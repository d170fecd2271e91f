// Locale-independent integer and floating-point texts.
#include "foundation/core/number_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>

namespace orv {

// Skips leading spaces, takes one sign, then picks the base from a "$" or "0x" prefix before
// converting the rest as an unsigned magnitude.
std::int32_t strToIntDef(std::string_view text, std::int32_t pDef) {
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    bool negative = false;
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    int base = 10;
    if (!text.empty() && text.front() == '$') {
        base = 16;
        text.remove_prefix(1);
    } else if (text.size() > 1 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text.remove_prefix(2);
    }
    if (text.empty()) return pDef;
    std::uint64_t magnitude = 0;
    // The unsigned conversion takes no sign of its own, so a second sign such as "+-5" fails.
    // Trailing characters also fail, and so does a value past 64 bits.
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), magnitude, base);
    if (ec != std::errc() || end != text.data() + text.size()) return pDef;
    // Hexadecimal texts cover the whole 32 bits ("$FFFFFFFF" is -1).
    const std::uint64_t limit = base == 16 ? 0xFFFFFFFFull : (negative ? 0x80000000ull : 0x7FFFFFFFull);
    if (magnitude > limit) return pDef;
    // The unsigned subtraction wraps, so a negative magnitude comes out as two's complement. For
    // example, "-2147483648" gives 0x80000000, which is INT32_MIN, and "-$1" gives 0xFFFFFFFF,
    // which is -1.
    const auto bits = static_cast<std::uint32_t>(negative ? 0 - magnitude : magnitude);
    return static_cast<std::int32_t>(bits);
}

std::string floatToStr(double value) {
    if (std::isnan(value)) return "NAN";
    if (std::isinf(value)) return value < 0 ? "-INF" : "INF";
    if (value == 0) return "0";
    // d.dddddddddddddde±x: the 15 significant digits and the exponent.
    char buffer[64];
    // Precision 14 in scientific form means one digit before the point and 14 after, so the
    // mantissa always has a '.'.
    char* end = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific, 14).ptr;
    double check = 0;
    if (std::from_chars(buffer, end, check).ec == std::errc::result_out_of_range) {
        // Rounded past the largest double (±1.79769313486232E308 can't be read back):
        // cut the 16th digit off instead, toward zero.
        end = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific, 15).ptr;
        // Shifting the exponent part one character left overwrites the 16th digit, which truncates
        // instead of rounding.
        char* const e = std::find(buffer, end, 'e');
        std::copy(e, end, e - 1);
        --end;
    }
    std::string_view text(buffer, static_cast<std::size_t>(end - buffer));
    std::string result;
    if (text.front() == '-') {
        result += '-';
        text.remove_prefix(1);
    }
    const std::size_t e = text.find('e');
    // The leading digit plus the digits between '.' and 'e'. For example, "1.50000000000000e-07"
    // gives "15" once trailing zeros go, with exponent -7.
    std::string digits = std::string(1, text[0]) + std::string(text.substr(2, e - 2));
    while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
    const int exponent = std::atoi(std::string(text.substr(e + 1)).c_str());

    // This gives "1.5E-7" for 1.5e-7 and "1E20" for 1e20.
    if (exponent >= 15 || exponent < -4) {
        result += digits[0];
        if (digits.size() > 1) result += '.' + digits.substr(1);
        result += 'E';
        result += std::to_string(exponent);
        return result;
    }
    if (exponent < 0) {
        // For 0.0001 the exponent is -4 and the digits are "1", which gives "0." + "000" + "1".
        result += "0." + std::string(static_cast<std::size_t>(-exponent - 1), '0') + digits;
        return result;
    }
    const auto integerDigits = static_cast<std::size_t>(exponent) + 1;
    // For 100 the digits are "1" with three integer digits, so two zeros are padded on.
    if (digits.size() <= integerDigits) return result + digits + std::string(integerDigits - digits.size(), '0');
    return result + digits.substr(0, integerDigits) + '.' + digits.substr(integerDigits);
}

} // namespace orv
