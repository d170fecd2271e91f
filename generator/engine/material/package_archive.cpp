// Unpacking material packages; see package_archive.h.
#include "generator/engine/material/package_archive.h"

#include "foundation/zip/orv_zip.h"

namespace orv {

void extractPackage(const std::string& package, const std::string& folder) {
    TOrvUnZip reader;
    reader.SetZipFileName(package);
    if (const ZipArchiveCheck verdict = reader.checkArchive(); !verdict.ok())
        throw EZipError(ZipResult::refused, "Package \"" + package + "\" refused: " + verdict.reason);
    reader.extract(folder);
}

} // namespace orv
