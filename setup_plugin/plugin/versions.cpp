// Version comparison (see versions.h).
#include "setup_plugin/plugin/versions.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "foundation/core/delimited_text.h"
#include "foundation/core/exceptions.h"
#include "foundation/core/number_text.h"

namespace orv::setup {
namespace {

std::int32_t versionPart(const std::string& part) {
    // Two different defaults tell a number from a text that isn't one.
    const std::int32_t value = strToIntDef(part, 0);
    // A text that parses gives the same value under both defaults. One that doesn't gives 0 and
    // -1, which differ. "0" and "-1" themselves give equal values and stay valid.
    if (value != strToIntDef(part, -1)) throw EConvertError("'" + part + "' is not a valid integer value");
    return value;
}

} // namespace

int CompareVersions(const std::string& a, const std::string& b) {
    const std::vector<std::string> partsA = splitDelimitedText(a, '.');
    const std::vector<std::string> partsB = splitDelimitedText(b, '.');
    const std::size_t count = std::min(partsA.size(), partsB.size());
    for (std::size_t i = 0; i < count; ++i) {
        // Parts beyond the shorter count are never parsed, so "1.x" against "1" is 0 without an
        // error.
        const std::int32_t x = versionPart(partsA[i]);
        const std::int32_t y = versionPart(partsB[i]);
        // Parts compare as numbers, not text: "1.10" against "1.9" gives 10 > 9, so the result is
        // 1.
        if (x != y) return x < y ? -1 : 1;
    }
    return 0;
}

} // namespace orv::setup
