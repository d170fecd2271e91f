#pragma once
// Windows wildcard masks for file names, as the Windows file search reads them: letters
// compared ignoring ASCII case; '*' any run of characters; '?' one character, or none
// where the name has a dot or ends ("a?.txt" finds "a.txt"); a '*' before a dot never
// runs past the name's last dot; a '.' followed by a wildcard or ending the mask may
// also stand for the end of a name without a dot ("*." finds names without an
// extension, "*.*" and "readme.*" also names without a dot).
#include <string_view>

namespace orv::platform {

bool matchesMask(std::string_view name, std::string_view mask);

} // namespace orv::platform
