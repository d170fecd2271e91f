// Every number the settings write reads back: the input's first bytes as a double and as
// a 32-bit integer, and the whole input as a text that the number reader accepts.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>

#include "foundation/core/options.h"
#include "foundation/core/number_text.h"

namespace {

void require(bool holds) {
    if (!holds) std::abort();
}

// floatToStr keeps 15 significant digits; reading them back lands within that precision
// (and, for the smallest numbers, within the spacing of the doubles there).
void requireReadsBack(double value) {
    const std::string text = orv::floatToStr(value);
    double read = 0;
    require(orv::tryStrToFloatAny(text, read));
    if (std::isnan(value)) return require(std::isnan(read));
    if (std::isinf(value)) return require(read == value);
    require(std::abs(read - value) <= std::abs(value) * 1e-14 + std::numeric_limits<double>::denorm_min());
    if (std::isnormal(read)) require(orv::floatToStr(read) == text); // stable once written
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size >= sizeof(double)) {
        double value;
        std::memcpy(&value, data, sizeof value);
        requireReadsBack(value);
    }
    if (size >= sizeof(std::int32_t)) {
        std::int32_t value;
        std::memcpy(&value, data, sizeof value);
        require(orv::strToIntDef(std::to_string(value), value == 0 ? 1 : 0) == value);
    }
    double parsed = 0;
    if (orv::tryStrToFloatAny(std::string_view(reinterpret_cast<const char*>(data), size), parsed))
        requireReadsBack(parsed);
    return 0;
}
