#pragma once
// Numbers as text the way the system always read and wrote them (settings values, script
// and configuration numbers), independent of the user's locale.
#include <cstdint>
#include <string>
#include <string_view>

namespace orv {

// The text as a 32-bit integer: optional leading blanks, a sign, then decimal digits, or
// hexadecimal digits after "$" or "0x". Anything else, or a number out of range, gives pDef.
std::int32_t strToIntDef(std::string_view text, std::int32_t pDef);

// The shortest general text of the number with at most 15 significant digits and '.' as
// decimal separator: "0.5", "123", "1E20", "1.5E-7", "-0.0001"; "NAN", "INF", "-INF".
// Every text it gives reads back through tryStrToFloatAny: where rounding to 15 digits
// would pass the largest double, the digits are cut toward zero.
std::string floatToStr(double value);

} // namespace orv
