#pragma once
// Windows wildcard masks for file names: '*' any run of characters, '?' exactly one,
// letters compared ignoring ASCII case. A final ".*" may also match nothing ("*.*"
// matches every name, dot or not; "readme.*" matches "readme").
#include <string_view>

namespace orv::platform {

bool matchesMask(std::string_view name, std::string_view mask);

} // namespace orv::platform
