#pragma once
// File steps of the material engine: names split into base name and extension, files found
// in a folder by name (exact first, else ignoring case), copies that replace the target
// atomically, and the first definition of a folder.
#include <string>

namespace orv {

// The file name without its last extension ("wood.png" -> "wood", "a.b.mat" -> "a.b").
std::string fileBaseName(const std::string& fileName);
// The last extension with its dot ("wood.png" -> ".png"), "" when there is none.
std::string fileExtension(const std::string& fileName);
// How a definition names a file: extension without its dot, a blank, the base name
// ("wood.png" -> "png wood").
std::string fileNameWords(const std::string& fileName);

// The path of the regular file `name` in `folder` (folder ends with '/'), found by its
// exact name or else ignoring case; "" when there is none or `name` is not a bare name.
std::string findFileIn(const std::string& folder, const std::string& name);
bool fileExistsIn(const std::string& folder, const std::string& name);
// Whether `name` exists in `folder` under exactly that name; a file found only ignoring
// case is first copied to that name, so later steps and other programs find it.
bool haveFileNamed(const std::string& folder, const std::string& name);

// Copies a regular file over `target` in blocks (memory use doesn't grow with the file);
// the target is replaced only by the complete copy, and the same file is left alone.
// Throws EFOpenError when the source can't be opened, EFCreateError or EInOutError when the
// copy can't be written.
void copyFileReplacing(const std::string& source, const std::string& target);
// The same, false when it failed; callers that follow the "copy, overwrite, ignore
// failure" rule ignore it.
bool copyFileOver(const std::string& source, const std::string& target);
// Copies `name` found in `fromFolder` (ignoring case) to `toFolder` + `targetName`; throws
// as copyFileReplacing, and EFOpenError when there is no such file.
void copyFileInto(const std::string& fromFolder, const std::string& name, const std::string& toFolder,
                  const std::string& targetName);
// The same, false when it failed.
bool copyFileBetween(const std::string& fromFolder, const std::string& name, const std::string& toFolder,
                     const std::string& targetName);

// Name of the first file matching "*.mat" in the folder (listing order), "" when none.
std::string firstMatFile(const std::string& folder);

// Definition of a package in a folder: base + ".mat" when present, else "diffuse.mat",
// else the first "*.mat" (`fallback` when there is none at all).
std::string packageMatFile(const std::string& folder, const std::string& base, const std::string& fallback);

} // namespace orv
