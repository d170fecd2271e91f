#pragma once
// Deleting the files of a folder that match a mask, optionally in every subfolder too,
// removing the subfolders that end up empty. Links are removed, never followed.
#include <cstdint>
#include <string>

namespace orv::setup {

// One file (a link itself). A read-only file loses the attribute first.
bool utils_DeleteFile(const std::string& file, const std::string& pLogFile);

// The export's work: 0 done, 1 a file failed to be deleted (the call ends there, without
// its result lines), 2 a subfolder stayed. An empty folder deletes nothing.
std::int32_t deleteFiles(const std::string& pFolder, const std::string& pMask, bool bRecursive,
                         const std::string& pLogFile);

} // namespace orv::setup
