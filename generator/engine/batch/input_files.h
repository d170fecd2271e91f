#pragma once
// The input files of a job: the masks of the input kind, the folder's matching names with
// companion maps left out, and the file-name check that decides which of them are processed.
#include <string>
#include <vector>

namespace orv {

// "*.tesk", "*.mat" for package input; "*.png", "*.jpg" for texture input.
std::vector<std::string> inputFileMasks(bool packageInput);

// A companion map of a texture: the lower-case name holds "_normal.", "_metallic." or
// "_roughness.".
bool isCompanionMap(const std::string& fileName);

// Names (without folder) of the folder's non-folder entries matching each mask in turn
// (ignoring case), without companion maps when asked, sorted ignoring case.
std::vector<std::string> listInputFiles(const std::string& folder, const std::vector<std::string>& masks,
                                        bool dropCompanionMaps);

// True when the base name holds a character other than '-', '0'-'9', '_' and 'a'-'z'.
bool containsInvalidChars(const std::string& baseName);

} // namespace orv
