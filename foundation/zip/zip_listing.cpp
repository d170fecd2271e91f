// The listing of an archive made from its own directory (see zip_listing.h).
#include "foundation/zip/zip_listing.h"

#include <ctime>
#include <unordered_map>

namespace orv {

namespace {

// Unix file types as the ZIP format stores them in the upper half of the external attributes.
constexpr std::uint32_t kUnixTypeMask = 0170000;
constexpr std::uint32_t kUnixDirectory = 0040000;
constexpr std::uint32_t kUnixRegular = 0100000;
constexpr std::uint32_t kUnixLink = 0120000;
constexpr std::uint8_t kMadeOnUnix = 3;
constexpr std::uint32_t kDosDirectory = 0x10;
constexpr std::uint16_t kWinZipAes = 99;

// An MS-DOS date and time in the local time zone, as libzip turns them: mktime deciding
// on daylight saving time. Entries of one package mostly share a few times, and each
// mktime costs a look at the zone file: each distinct time is turned once.
class DosTimes {
public:
    std::int64_t secondsOf(std::uint16_t date, std::uint16_t time) {
        const std::uint32_t key = std::uint32_t{date} << 16 | time;
        const auto [known, added] = seconds_.try_emplace(key, 0);
        if (added) {
            std::tm parts{};
            parts.tm_isdst = -1;
            parts.tm_year = ((date >> 9) & 127) + 1980 - 1900;
            parts.tm_mon = ((date >> 5) & 15) - 1;
            parts.tm_mday = date & 31;
            parts.tm_hour = (time >> 11) & 31;
            parts.tm_min = (time >> 5) & 63;
            parts.tm_sec = (time << 1) & 62;
            known->second = static_cast<std::int64_t>(std::mktime(&parts));
        }
        return known->second;
    }

private:
    std::unordered_map<std::uint32_t, std::int64_t> seconds_;
};

} // namespace

ZipEntryKind zipEntryKind(std::uint8_t madeOn, std::uint32_t externalAttributes, std::string_view name) {
    if (madeOn == kMadeOnUnix) {
        const std::uint32_t type = (externalAttributes >> 16) & kUnixTypeMask;
        if (type == kUnixLink) return ZipEntryKind::symlink;
        if (type == kUnixDirectory) return ZipEntryKind::directory;
        if (type != 0 && type != kUnixRegular) return ZipEntryKind::special;
    } else if (externalAttributes & kDosDirectory) {
        return ZipEntryKind::directory;
    }
    if (!name.empty() && (name.back() == '/' || name.back() == '\\')) return ZipEntryKind::directory;
    return ZipEntryKind::file;
}

std::optional<std::vector<ZipEntry>> listingOfDirectory(const ZipDirectory& directory) {
    if (directory.records.size() != directory.entryCount || !directory.libzipFindsThisEndAlone) return std::nullopt;
    std::vector<ZipEntry> entries;
    entries.reserve(directory.records.size());
    DosTimes times;
    for (const ZipDirectoryRecord& record : directory.records) {
        if (!libzipTakesForUtf8(record.name()) || record.method == kWinZipAes) return std::nullopt;
        ZipEntry entry;
        entry.index = entries.size();
        entry.name = record.name();
        entry.size = record.size;
        entry.compressedSize = record.compressedSize;
        entry.crc = record.crc;
        entry.modified = times.secondsOf(record.dosDate, record.dosTime);
        entry.kind = zipEntryKind(static_cast<std::uint8_t>(record.versionMadeBy >> 8), record.externalAttributes,
                                  entry.name);
        entries.push_back(std::move(entry));
    }
    return entries;
}

} // namespace orv
