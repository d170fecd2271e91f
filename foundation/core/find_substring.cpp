/*
 * Wraps std::string::find, turning npos into -1 and the position into int.
 */
#include "foundation/core/find_substring.h"

namespace orv {

int FindSubString(const std::string& text, const std::string& sub) {
    const std::size_t pos = text.find(sub);
    return pos == std::string::npos ? -1 : static_cast<int>(pos);
}

} // namespace orv
