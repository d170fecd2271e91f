#pragma once
// Small file helpers of the generator: folder creation, emptying a folder, searching files
// by mask, the texture-extension test.
#include <string>
#include <vector>

#include "foundation/core/find_substring.h"

namespace orv {

// Creates every missing folder of `path` (absolute, '/'-separated; an existing folder is
// found ignoring ASCII case). True when every folder of the path exists afterwards; stops
// at the first folder it can't create (those made so far stay). "/" and "" answer false.
// The process's current folder is not changed.
bool createFolderPath(const std::string& path);

// Appends folder + "/" + name (names in their real case) of every non-folder entry of
// `folder` matching the wildcard `mask` (Windows rules, ignoring case); with `recursive`,
// does the same in every subfolder (links to folders are not entered). Entries come sorted
// by name ignoring ASCII case, a folder's files before its subfolders'. A missing or
// unreadable folder adds nothing and answers true, as the search simply finds nothing there.
bool findFiles(const std::string& folder, const std::string& mask, bool recursive,
               std::vector<std::string>& list);

// True when the extension of the name is exactly ".png" or ".jpg" (case-sensitive).
bool isTextureFile(const std::string& fileName);

// Deletes every file (and link) directly in `folder`; subfolders and their content stay,
// read-only files and files that can't be deleted stay. Refuses "" and "/".
void deleteFolderFiles(const std::string& folder);

// Deletes everything in `folder`, sub-folders with their content included; links are
// removed, never followed. The folder itself stays. Refuses "" and "/".
void emptyFolder(const std::string& folder);

} // namespace orv
