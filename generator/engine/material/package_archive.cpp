// Unpacking material packages; see package_archive.h.
#include "generator/engine/material/package_archive.h"

#include <filesystem>

#include "foundation/zip/orv_zip.h"
#include "foundation/zip/zip_entry_path.h"
#include "platform/core/files.h"

namespace orv {

void extractPackage(const std::string& package, const std::string& folder) {
    TOrvUnZip reader;
    reader.SetZipFileName(package);
    // The check runs before extract, so a refused archive writes nothing into the folder.
    if (const ZipArchiveCheck verdict = reader.checkArchive(); !verdict.ok())
        throw EZipError(ZipResult::refused, "Package \"" + package + "\" refused: " + verdict.reason);
    reader.extract(folder);
    // The component logs a damaged entry and goes on; a package that is not whole is no input.
    const std::string base = platform::withTrailingSeparator(folder);
    // After extraction each file entry is checked on disk, and directory entries are skipped. The
    // first entry that is missing, not a regular file, or of another size than the archive states
    // throws.
    for (int i = 0; i < reader.Count(); ++i) {
        const ZipEntry& entry = *reader.getDirEntry(i);
        if (entry.kind != ZipEntryKind::file) continue;
        const auto parts = safeEntryPath(entry.name);
        std::string path = base;
        // safeEntryPath yields the entry's parts, or nothing for an unusable name, which then
        // counts as damaged. "maps/bump.png" is checked as base + "maps/bump.png".
        for (std::size_t p = 0; parts && p < parts->size(); ++p) path += (p ? "/" : "") + (*parts)[p];
        std::error_code ec;
        if (!parts || !std::filesystem::is_regular_file(path, ec) || std::filesystem::file_size(path, ec) != entry.size)
            throw EZipError(ZipResult::damagedEntry, "Package \"" + package + "\" is damaged: " +
                                                         quotedEntryName(entry.name) + " could not be extracted");
    }
}

} // namespace orv
