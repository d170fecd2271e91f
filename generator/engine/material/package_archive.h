#pragma once
// Unpacking a material package (.tesk, a ZIP archive) into a folder.
#include <string>

namespace orv {

// Extracts every entry of the package into `folder` (created when missing); a damaged
// package yields fewer files. Throws the ZIP component's error when it can't be opened,
// and EZipError (refused) naming the package and the reason when the archive check
// refuses it; then nothing of it is written.
void extractPackage(const std::string& package, const std::string& folder);

} // namespace orv
