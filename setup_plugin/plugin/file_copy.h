#pragma once
// Copying a folder tree into an existing folder, overwriting what is there: files
// first, then each subfolder one level at a time. Every step is logged.
#include <cstdint>
#include <string>

namespace orv::setup {

// One file. A read-only source loses the attribute first (the copy then isn't
// read-only either); a read-only or in-use destination is not overwritten (false).
bool enhCopyFile(const std::string& source, const std::string& destination, const std::string& pLogFile);

// The tree below source whose names match mask, into destination. Ends at the first
// failed copy (false). A folder reached twice through links is entered only once, and a
// destination inside the source (which would copy into itself without end) is refused.
bool enhCopyFilesRecursiv(const std::string& source, const std::string& mask, const std::string& destination,
                          const std::string& pLogFile);

// The export's work: 0 copied, 1 source is no folder, 2 destination is no folder,
// 3 a file failed to copy.
std::int32_t addFiles(const std::string& pSourceDir, const std::string& pDestDir, const std::string& pLogFile);

} // namespace orv::setup
