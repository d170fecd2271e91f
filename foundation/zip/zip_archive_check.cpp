// The whole-archive check (see zip_archive_check.h).
#include "foundation/zip/zip_archive_check.h"

#include "foundation/zip/zip_entry_path.h"
#include "foundation/zip/zip_staging_record.h"
#include "platform/core/text_case.h"

#include <algorithm>
#include <limits>
#include <numeric>
#include <optional>
#include <unordered_map>

#include <zip.h>

namespace orv {

namespace {

constexpr std::uint64_t kMaxDeclared = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());

ZipArchiveCheck refused(ZipRefusal refusal, std::string reason, std::uint64_t total = 0) {
    return {refusal, std::move(reason), total};
}

// Stored and deflated data the layer decodes itself; libzip decodes what it was built for.
bool decodable(std::uint16_t method) {
    return method == ZIP_CM_STORE || method == ZIP_CM_DEFLATE || zip_compression_method_supported(method, 0);
}

// Whether a name fits a reserved component, ignoring ASCII case; a '*' in it stands for any
// run of characters.
bool fitsReserved(std::string_view name, std::string_view reserved) {
    const std::size_t star = reserved.find('*');
    if (star == std::string_view::npos) return platform::equalsIgnoreCase(name, reserved);
    const std::string_view before = reserved.substr(0, star), after = reserved.substr(star + 1);
    return name.size() >= before.size() + after.size() &&
           platform::equalsIgnoreCase(name.substr(0, before.size()), before) &&
           platform::equalsIgnoreCase(name.substr(name.size() - after.size()), after);
}

// The reserved path's components when path is it or lies below it, ignoring ASCII case.
std::optional<std::string> reservedPrefix(const std::vector<std::string>& path, const std::string& reserved) {
    const auto components = safeEntryPath(reserved);
    if (!components || components->size() > path.size()) return std::nullopt;
    std::string named;
    for (std::size_t i = 0; i < components->size(); ++i) {
        if (!fitsReserved(path[i], (*components)[i])) return std::nullopt;
        named += (i ? "/" : "") + path[i];
    }
    return named;
}

// Why the entry's path carries a name kept for other files, empty when none: one of the
// layer's own (a planted record would be honoured by the next run) in any folder, or a
// path the caller keeps. Compared ignoring ASCII case, as the extraction lands on an
// existing file of another spelling.
std::string reservedNameReason(const std::vector<std::string>& path, const ZipLimits& limits) {
    for (const std::string& component : path) {
        const std::string lower = platform::asciiLower(component);
        if (isStagingName(lower, ZipStagingKind::temporary) || isStagingName(lower, ZipStagingKind::backup) ||
            isStagingRecordName(lower))
            return quotedEntryName(component) + " is a name reserved for the extraction's own files";
    }
    for (const std::string& reserved : limits.reservedPaths)
        if (const auto named = reservedPrefix(path, reserved))
            return quotedEntryName(*named) + " is a name reserved in the destination folder";
    return {};
}

// The first fault of one entry on its own.
ZipArchiveCheck checkEntry(const ZipEntry& entry, const ZipDirectoryRecord& record, const ZipLimits& limits,
                           bool havePassword) {
    const std::string entryText = "entry " + quotedEntryName(entry.name);
    const auto hasControl = [](const std::string& name) {
        return std::any_of(name.begin(), name.end(), [](unsigned char c) { return isControlCharacter(c); });
    };
    if (hasControl(record.rawName) || hasControl(entry.name))
        return refused(ZipRefusal::controlCharacter,
                       "entry " + quotedEntryName(record.rawName) + ": its name holds a control character");
    // A tool that ignores the Unicode path field writes the stored name instead.
    for (const std::string* name : {&entry.name, &record.rawName})
        if (!entryPathBelow(*name)) return refused(ZipRefusal::unsafeName, entryText + ": " + unsafePathReason(*name));
    if (namesTheDestinationFolder(entry)) return {}; // nothing to extract
    for (const std::string* name : {&entry.name, &record.rawName})
        if (!safeEntryPath(*name)) return refused(ZipRefusal::unsafeName, entryText + ": " + unsafePathReason(*name));
    if (const std::string reserved = reservedNameReason(*safeEntryPath(entry.name), limits); !reserved.empty())
        return refused(ZipRefusal::reservedName, entryText + ": " + reserved);
    if (entry.kind == ZipEntryKind::symlink) return refused(ZipRefusal::link, entryText + ": a symbolic link");
    if (entry.kind == ZipEntryKind::special) return refused(ZipRefusal::specialFile, entryText + ": a special file");
    if (record.encrypted() && !havePassword)
        return refused(ZipRefusal::encrypted, entryText + ": encrypted, and no password is set");
    // Encrypted entries may name their method elsewhere (AES); libzip judges those when it reads them.
    if (entry.kind == ZipEntryKind::file && !record.encrypted() && !decodable(record.method))
        return refused(ZipRefusal::unsupportedMethod,
                       entryText + ": compression method " + std::to_string(record.method) + " is not supported");
    if (entry.size > kMaxDeclared || entry.compressedSize > kMaxDeclared)
        return refused(ZipRefusal::sizeOverflow, entryText + ": its declared size is out of range");
    const std::uint64_t packed = std::max<std::uint64_t>(entry.compressedSize, 1);
    const bool aboveRatio = entry.size / packed > limits.maxRatio;
    if (entry.size > limits.ratioFloor && aboveRatio)
        return refused(ZipRefusal::ratioTooHigh, entryText + ": it unpacks to more than " +
                                                     std::to_string(limits.maxRatio) + " times its packed size");
    return {};
}

// Two entries that would land on one file, or a file where a folder must go. On Windows
// names equal ignoring case are one file, so those clash as well.
ZipArchiveCheck checkNameClashes(const std::vector<ZipEntry>& entries) {
    struct Seen {
        std::string spelling;
        bool folder;
    };
    std::unordered_map<std::string, Seen> seen;
    auto clash = [&](const std::string& path, bool folder) -> ZipArchiveCheck {
        const auto [it, added] = seen.try_emplace(platform::asciiLower(path), Seen{path, folder});
        if (added) return {};
        const Seen& earlier = it->second;
        if (earlier.spelling != path)
            return refused(ZipRefusal::caseCollision,
                           "entries " + quotedEntryName(earlier.spelling) + " and " + quotedEntryName(path) + " differ only in letter case");
        if (earlier.folder != folder)
            return refused(ZipRefusal::caseCollision, "entry " + quotedEntryName(path) + " is both a file and a folder");
        if (!folder) return refused(ZipRefusal::duplicateName, "entry " + quotedEntryName(path) + " appears twice");
        return {};
    };
    for (const ZipEntry& entry : entries) {
        const std::vector<std::string> parts = *entryPathBelow(entry.name); // none for a skipped "./"
        std::string path;
        for (std::size_t i = 0; i < parts.size(); ++i) {
            path += (i ? "/" : "") + parts[i];
            const bool folder = i + 1 < parts.size() || entry.kind == ZipEntryKind::directory;
            if (ZipArchiveCheck result = clash(path, folder); !result.ok()) return result;
        }
    }
    return {};
}

// Each entry's bytes (local header and data) must lie before the directory and belong to
// it alone: entries sharing one deflated block would unpack it over and over.
ZipArchiveCheck checkDataRanges(const std::vector<ZipEntry>& entries, const ZipDirectory& directory) {
    std::vector<std::size_t> order(directory.records.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return directory.records[a].localHeaderOffset < directory.records[b].localHeaderOffset;
    });
    const ZipDirectoryRecord* previous = nullptr;
    std::size_t previousIndex = 0;
    for (const std::size_t i : order) {
        const ZipDirectoryRecord& record = directory.records[i];
        if (record.dataOffset > directory.directoryOffset ||
            record.compressedSize > directory.directoryOffset - record.dataOffset)
            return refused(ZipRefusal::dataOutsideArchive,
                           "entry " + quotedEntryName(entries[i].name) + ": its data lies outside the archive");
        if (previous && previous->dataOffset + previous->compressedSize > record.localHeaderOffset)
            return refused(ZipRefusal::overlappingData, "entries " + quotedEntryName(entries[previousIndex].name) + " and " +
                                                            quotedEntryName(entries[i].name) + " share data");
        previous = &record;
        previousIndex = i;
    }
    return {};
}

} // namespace

ZipArchiveCheck checkZipArchive(const std::vector<ZipEntry>& entries, const ZipDirectory& directory,
                                const ZipLimits& limits, bool havePassword) {
    if (directory.entryCount > limits.maxEntries)
        return refused(ZipRefusal::tooManyEntries, "it holds " + std::to_string(directory.entryCount) +
                                                       " entries, more than " + std::to_string(limits.maxEntries));
    if (entries.size() != directory.records.size())
        return refused(ZipRefusal::inconsistentDirectory, "its directory is inconsistent: the entry count differs");

    std::uint64_t total = 0;
    bool overflow = false;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        ZipArchiveCheck result = checkEntry(entries[i], directory.records[i], limits, havePassword);
        if (!result.ok()) return result;
        overflow = overflow || __builtin_add_overflow(total, entries[i].size, &total);
    }
    if (overflow || total > kMaxDeclared)
        return refused(ZipRefusal::sizeOverflow, "its declared sizes add up past the largest size",
                       std::numeric_limits<std::uint64_t>::max());
    if (total > limits.maxTotalSize)
        return refused(ZipRefusal::totalTooLarge,
                       "it unpacks to " + std::to_string(total) + " bytes, more than " +
                           std::to_string(limits.maxTotalSize),
                       total);
    // Many entries, each too small for its own ratio to count, unpack to as much as one bomb.
    const std::uint64_t archiveSize = std::max<std::uint64_t>(directory.archiveSize, 1);
    if (total > limits.ratioFloor && total / archiveSize > limits.maxRatio)
        return refused(ZipRefusal::archiveRatioTooHigh,
                       "it unpacks to more than " + std::to_string(limits.maxRatio) + " times the archive's size",
                       total);
    for (ZipArchiveCheck result : {checkNameClashes(entries), checkDataRanges(entries, directory)}) {
        result.totalSize = total;
        if (!result.ok()) return result;
    }
    return {ZipRefusal::none, {}, total};
}

} // namespace orv
