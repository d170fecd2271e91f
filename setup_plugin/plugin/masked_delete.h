#pragma once
// Deleting the files of a folder that match a mask, optionally in every subfolder too,
// removing the subfolders that end up empty. Links are removed, never followed.
#include <cstdint>
#include <string>

namespace orv::setup {

// The export's work: 0 done, 1 a file failed to be deleted (a file another process holds;
// the call ends there, without its result lines) or a folder couldn't be read, 2 a
// subfolder stayed. An empty folder deletes nothing.
std::int32_t deleteFiles(const std::string& pFolder, const std::string& pMask, bool bRecursive,
                         const std::string& pLogFile);

} // namespace orv::setup
