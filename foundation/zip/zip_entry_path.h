#pragma once
// Turning a stored entry name into a path below a destination folder, refusing every
// name that could leave it; and showing a name in a reason.
#include "foundation/zip/zip_types.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orv {

// The entry name's path components after '\' became '/', with empty and "." parts
// dropped: none when the name names the destination folder itself ("", ".", "./").
// nullopt when the name is absolute, starts with a drive letter or has a ".." component.
std::optional<std::vector<std::string>> entryPathBelow(std::string_view storedName);

// entryPathBelow, and nullopt also for a name that names nothing below the destination.
std::optional<std::vector<std::string>> safeEntryPath(std::string_view storedName);

// Why safeEntryPath refuses the name: "its path leaves the destination folder" or "its
// path names no file or folder".
std::string unsafePathReason(std::string_view storedName);

// A folder entry without data that names the destination folder itself, as archivers
// write "./" for a folder given as ".": there is nothing to extract, it is skipped.
bool namesTheDestinationFolder(const ZipEntry& entry);

bool isControlCharacter(unsigned char c);
// The name in double quotes as a log line can carry it: control characters and bytes
// that are not part of valid UTF-8 as \xNN.
std::string quotedEntryName(std::string_view name);

} // namespace orv
