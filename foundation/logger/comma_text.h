#pragma once
// Lists written as one text, the way the logger's filter options take them: items
// separated by commas or blanks, double quotes group (a doubled quote inside stands for one).
#include <string>
#include <string_view>
#include <vector>

#include "foundation/core/delimited_text.h"

namespace orv {

// "Error, Debug" -> {"Error", "Debug"}; "\"a b\",c" -> {"a b", "c"}; "a," -> {"a", ""}.
inline std::vector<std::string> splitCommaText(std::string_view pText) { return splitDelimitedText(pText, ','); }

} // namespace orv
