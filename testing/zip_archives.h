#pragma once
// Test support: ZIP archives made exactly as a test needs them. writeRawArchive goes
// through libzip (any name, links, special files); assembleArchive lays the bytes out by
// hand for what no writer makes (entries sharing data, lying sizes, stray end records).
#include "foundation/zip/zip_types.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace orv::testing {

struct RawEntry {
    std::string name;
    std::string data;
    std::uint32_t unixMode = 0100644; // 0120777 makes a symbolic link whose target is data
    bool deflate = false;             // stored by default, so the data can be found in the file
    // Entries only libzip reads: a method of libzip's (ZIP_CM_BZIP2, ...) in place of the
    // one deflate chooses, and encryption (ZIP_EM_TRAD_PKWARE, ZIP_EM_AES_256, ...) with
    // the password.
    std::int32_t method = -1;
    std::uint16_t encryption = 0;
    std::string password{};
};

// Writes the entries, in order, exactly as given.
void writeRawArchive(const std::filesystem::path& archive, const std::vector<RawEntry>& entries);

// Inverts the bytes of the first occurrence of marker in the file.
void damageBytes(const std::filesystem::path& file, const std::string& marker);

// Data as an archive stores it.
struct PackedData {
    std::string bytes; // raw deflate stream, or the data itself when stored
    std::uint16_t method = 0;
    std::uint32_t crc = 0;
    std::uint64_t size = 0;
};
PackedData packData(const std::string& data, bool deflate);

struct CraftedEntry {
    std::string name;
    PackedData data;
    std::optional<std::uint64_t> declaredSize{};     // instead of data.size, in both headers
    std::optional<std::uint64_t> declaredPackedSize{}; // instead of data.bytes.size(), in both headers
    std::uint16_t flags = 0;
    std::uint32_t unixMode = 0100644;
    std::uint16_t madeBy = 0x031E;                  // Unix; 0x0014: MS-DOS
    std::optional<std::uint32_t> attributes{};      // external, instead of unixMode's
    std::uint32_t dosTime = 0;                      // MS-DOS time, date in the upper half
    // A directory record only, pointing at this offset instead of a header of its own.
    std::optional<std::uint64_t> recordOnlyAt{};
    // Sizes and offset given in a Zip64 extra field of the directory record (the sizes
    // also in one of the local header).
    bool zip64 = false;
    std::string extra{}; // further extra fields, as stored, in both headers
};

// How the archive ends.
enum class ArchiveEnd {
    classic,        // an end record; Zip64 records and locator before it only past 65,535 entries
    zip64,          // Zip64 records always, the end record saturated where its fields can't hold the values
    zip64Saturated, // Zip64 records, every field of the end record saturated, the disk numbers too
};

// Local header of an entry as assembleArchive writes it (for headers hidden in data).
std::string localHeader(const CraftedEntry& entry);
// The archive's bytes: local headers and data in order, the directory, the end record
// with comment.
std::string assembleArchive(const std::vector<CraftedEntry>& entries, const std::string& comment = {},
                            ArchiveEnd end = ArchiveEnd::classic);

// An Info-ZIP Unicode path extra field giving utf8Name for the stored name it was made for.
std::string unicodePathField(const std::string& storedName, const std::string& utf8Name);

// libzip's own listing of an archive's bytes, the kinds as the reader tells them from what
// libzip gives; nullopt when libzip can't open them.
std::optional<std::vector<ZipEntry>> libzipListing(const std::string& archiveBytes);

} // namespace orv::testing
