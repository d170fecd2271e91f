#pragma once
// Copying a folder tree into an existing folder, overwriting what is there: files
// first, then each subfolder one level at a time. Every step is logged.
#include <cstdint>
#include <string>

namespace orv::setup {

// The export's work: 0 copied, 1 source is no folder, 2 destination is no folder,
// 3 a file failed to copy (a read-only or held destination is not overwritten), a
// folder couldn't be read or created, or the destination lies inside a folder it copies.
// Links to folders are followed, but never into a folder the walk is already inside.
std::int32_t addFiles(const std::string& pSourceDir, const std::string& pDestDir, const std::string& pLogFile);

} // namespace orv::setup
