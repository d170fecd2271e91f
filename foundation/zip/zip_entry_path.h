#pragma once
// Turning a stored entry name into a path below a destination folder, refusing every
// name that could leave it; and showing a name in a reason.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orv {

// The entry name's path components after '\' became '/', with empty and "." parts
// dropped. nullopt when the name is absolute, starts with a drive letter, has a ".."
// component or names nothing.
std::optional<std::vector<std::string>> safeEntryPath(std::string_view storedName);

bool isControlCharacter(unsigned char c);
// The name in double quotes as a log line can carry it: control characters as \xNN.
std::string quotedEntryName(std::string_view name);

} // namespace orv
