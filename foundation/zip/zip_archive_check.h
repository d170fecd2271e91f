#pragma once
// The whole-archive check: before anything of an archive is tested or written, its
// directory is judged as a whole, and one unsafe or oversized entry refuses the archive.
// Callers set their own limits; the defaults suit a material package.
#include "foundation/zip/zip_directory.h"
#include "foundation/zip/zip_types.h"

#include <cstdint>
#include <string>
#include <vector>

namespace orv {

struct ZipLimits {
    std::uint64_t maxEntries = 1000;
    std::uint64_t maxTotalSize = std::uint64_t{1} << 30; // declared uncompressed bytes of all entries
    // Uncompressed : compressed, per entry; entries up to ratioFloor bytes are exempt
    // (a short text compresses far better than any real texture, and can't do harm). The
    // same ratio holds for the declared total against the archive's size, so that many
    // exempt entries can't add up to a bomb; archives unpacking to ratioFloor are exempt.
    std::uint64_t maxRatio = 200;
    std::uint64_t ratioFloor = std::uint64_t{1} << 20;
    // Paths below the destination the caller keeps for its own files (the installer's lock
    // files, say: ".orvdl-install.lock", "profiles/.orvdl-edit.lock"): an entry whose path
    // is one or lies below one is refused, compared ignoring ASCII case as the extraction
    // matches the names it finds there. A '*' in a path's component stands for any run of
    // characters (the lock files' temporaries: ".orvdl-install.lock.*.new").
    std::vector<std::string> reservedPaths;
};

enum class ZipRefusal {
    none,
    tooManyEntries,
    unsafeName,       // leaves the destination: "..", absolute, drive letter, UNC, names nothing
    reservedName,     // a name of the layer's own files (zip_staging_record.h), or one the caller reserves
    controlCharacter, // in the stored name
    link,
    specialFile,
    encrypted,        // and no password is set
    unsupportedMethod, // compressed by a method neither the layer nor libzip decodes
    sizeOverflow,     // a declared size or the total past what 64 bits hold
    ratioTooHigh,
    archiveRatioTooHigh, // all entries together against the archive's size
    totalTooLarge,
    duplicateName,
    caseCollision,    // names equal ignoring ASCII case, or a file named like a folder
    overlappingData,  // two entries share bytes of the archive
    dataOutsideArchive,
    inconsistentDirectory,
};

struct ZipArchiveCheck {
    ZipRefusal refusal = ZipRefusal::none;
    std::string reason;          // names the entry at fault; empty when accepted
    std::uint64_t totalSize = 0; // the entries' declared uncompressed sizes, summed (saturating)
    std::size_t folders = 0;     // the distinct folders the entries' paths name, once accepted

    bool ok() const { return refusal == ZipRefusal::none; }
};

// Judges entries (libzip's listing) together with the directory read from the archive's
// bytes, which must describe the same entries. The first fault found decides.
ZipArchiveCheck checkZipArchive(const std::vector<ZipEntry>& entries, const ZipDirectory& directory,
                                const ZipLimits& limits, bool havePassword);

} // namespace orv
