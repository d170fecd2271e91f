#pragma once
// Unpacking a material package (.tesk, a ZIP archive) into a folder.
#include <string>

namespace orv {

// Extracts every entry of the package into `folder` (created when missing). Throws the ZIP
// component's error when it can't be opened, EZipError (refused) naming the package and
// the reason when the archive check refuses it (then nothing of it is written), and
// EZipError (damaged entry) naming the package and the entry when an entry could not be
// extracted whole (CRC, method, size), after the others were.
void extractPackage(const std::string& package, const std::string& folder);

} // namespace orv
