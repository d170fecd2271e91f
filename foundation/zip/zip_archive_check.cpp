// The whole-archive check (see zip_archive_check.h).
#include "foundation/zip/zip_archive_check.h"

#include "foundation/zip/zip_entry_path.h"
#include "foundation/zip/zip_item_index.h"
#include "foundation/zip/zip_staging_record.h"
#include "platform/core/text_case.h"

#include <algorithm>
#include <limits>
#include <numeric>
#include <optional>
#include <string_view>
#include <utility>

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
std::optional<std::string> reservedPrefix(const std::vector<std::string>& path,
                                          const std::vector<std::string>& components) {
    if (components.size() > path.size()) return std::nullopt;
    std::string named;
    for (std::size_t i = 0; i < components.size(); ++i) {
        if (!fitsReserved(path[i], components[i])) return std::nullopt;
        named += (i ? "/" : "") + path[i];
    }
    return named;
}

// The paths the caller reserves, as components (those that name nothing left out).
std::vector<std::vector<std::string>> reservedComponents(const ZipLimits& limits) {
    std::vector<std::vector<std::string>> reserved;
    for (const std::string& path : limits.reservedPaths)
        if (auto components = safeEntryPath(path)) reserved.push_back(std::move(*components));
    return reserved;
}

// Why the entry's path carries a name kept for other files, empty when none: one of the
// layer's own (a planted record would be honoured by the next run) in any folder, or a
// path the caller keeps. Compared ignoring ASCII case, as the extraction lands on an
// existing file of another spelling.
std::string reservedNameReason(const std::vector<std::string>& path,
                               const std::vector<std::vector<std::string>>& reserved) {
    for (const std::string& component : path) {
        const std::string lower = platform::asciiLower(component);
        if (isStagingName(lower, ZipStagingKind::temporary) || isStagingName(lower, ZipStagingKind::backup) ||
            isStagingRecordName(lower))
            return quotedEntryName(component) + " is a name reserved for the extraction's own files";
    }
    for (const std::vector<std::string>& components : reserved)
        if (const auto named = reservedPrefix(path, components))
            return quotedEntryName(*named) + " is a name reserved in the destination folder";
    return {};
}

// The first fault of one entry on its own.
ZipArchiveCheck checkEntry(const ZipEntry& entry, const ZipDirectoryRecord& record, const ZipLimits& limits,
                           const std::vector<std::vector<std::string>>& reserved, bool havePassword) {
    const auto entryText = [&] { return "entry " + quotedEntryName(entry.name); };
    const auto hasControl = [](const std::string& name) {
        return std::any_of(name.begin(), name.end(), [](unsigned char c) { return isControlCharacter(c); });
    };
    if (hasControl(record.rawName) || hasControl(entry.name))
        return refused(ZipRefusal::controlCharacter,
                       "entry " + quotedEntryName(record.rawName) + ": its name holds a control character");
    // A tool that ignores the Unicode path field writes the stored name instead.
    const std::optional<std::vector<std::string>> path = entryPathBelow(entry.name);
    const std::optional<std::vector<std::string>> rawPath =
        record.rawName == entry.name ? path : entryPathBelow(record.rawName);
    for (const auto& [name, parts] : {std::pair{&entry.name, &path}, std::pair{&record.rawName, &rawPath}})
        if (!*parts) return refused(ZipRefusal::unsafeName, entryText() + ": " + unsafePathReason(*name));
    // The destination folder itself (namesTheDestinationFolder): nothing to extract.
    if (entry.kind == ZipEntryKind::directory && entry.size == 0 && path->empty()) return {};
    for (const auto& [name, parts] : {std::pair{&entry.name, &path}, std::pair{&record.rawName, &rawPath}})
        if ((*parts)->empty()) return refused(ZipRefusal::unsafeName, entryText() + ": " + unsafePathReason(*name));
    if (const std::string reason = reservedNameReason(*path, reserved); !reason.empty())
        return refused(ZipRefusal::reservedName, entryText() + ": " + reason);
    if (entry.kind == ZipEntryKind::symlink) return refused(ZipRefusal::link, entryText() + ": a symbolic link");
    if (entry.kind == ZipEntryKind::special) return refused(ZipRefusal::specialFile, entryText() + ": a special file");
    if (record.encrypted() && !havePassword)
        return refused(ZipRefusal::encrypted, entryText() + ": encrypted, and no password is set");
    // Encrypted entries may name their method elsewhere (AES); libzip judges those when it reads them.
    if (entry.kind == ZipEntryKind::file && !record.encrypted() && !decodable(record.method))
        return refused(ZipRefusal::unsupportedMethod,
                       entryText() + ": compression method " + std::to_string(record.method) + " is not supported");
    if (entry.size > kMaxDeclared || entry.compressedSize > kMaxDeclared)
        return refused(ZipRefusal::sizeOverflow, entryText() + ": its declared size is out of range");
    const std::uint64_t packed = std::max<std::uint64_t>(entry.compressedSize, 1);
    const bool aboveRatio = entry.size / packed > limits.maxRatio;
    if (entry.size > limits.ratioFloor && aboveRatio)
        return refused(ZipRefusal::ratioTooHigh, entryText() + ": it unpacks to more than " +
                                                     std::to_string(limits.maxRatio) + " times its packed size");
    return {};
}

// Every path an archive names, and every folder on the way to one, by its text ignoring
// ASCII case. What is kept of each is where its first spelling lies among the entries'
// own paths, held once in one buffer: a few bytes a path, however many and deep.
class SeenPaths {
public:
    struct Seen {
        std::uint32_t entry;
        std::uint32_t length : 31;
        std::uint32_t folder : 1;
    };

    // Room for expected paths.
    explicit SeenPaths(std::size_t expected) : index_(expected) { seen_.reserve(expected); }
    // The path of the next entry, its parts joined by '/'.
    void addEntryPath(const std::vector<std::string>& parts) {
        starts_.push_back(paths_.size());
        for (std::size_t i = 0; i < parts.size(); ++i) (paths_ += (i ? "/" : "")) += parts[i];
    }
    std::string_view spelling(const Seen& seen) const {
        return std::string_view(paths_).substr(starts_[seen.entry], seen.length);
    }
    // The path seen first with the same text ignoring case as the first length bytes of
    // entry's path; nullopt when there is none, and that path is then seen.
    std::optional<Seen> findOrAdd(std::uint32_t entry, std::uint32_t length, bool folder) {
        const Seen path{entry, length, folder};
        const std::string_view text = spelling(path);
        const std::size_t hash = platform::hashIgnoreCase(text);
        if (const auto earlier = index_.find(
                hash, [&](std::uint32_t at) { return platform::equalsIgnoreCase(spelling(seen_[at]), text); }))
            return seen_[*earlier];
        index_.add(hash, static_cast<std::uint32_t>(seen_.size()),
                   [&](std::uint32_t at) { return platform::hashIgnoreCase(spelling(seen_[at])); });
        seen_.push_back(path);
        return std::nullopt;
    }

private:
    std::string paths_;
    std::vector<std::size_t> starts_; // by entry, in paths_
    std::vector<Seen> seen_;
    ZipItemIndex index_; // of seen_ by text ignoring case
};

// Two entries that would land on one file, or a file where a folder must go. On Windows
// names equal ignoring case are one file, so those clash as well.
ZipArchiveCheck checkNameClashes(const std::vector<ZipEntry>& entries) {
    std::size_t paths = 0; // at most
    for (const ZipEntry& entry : entries) paths += componentsAtMost(entry.name);
    SeenPaths seen(paths);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const ZipEntry& entry = entries[i];
        const std::vector<std::string> parts = *entryPathBelow(entry.name); // none for a skipped "./"
        seen.addEntryPath(parts);
        const auto index = static_cast<std::uint32_t>(i);
        std::uint32_t length = 0;
        for (std::size_t part = 0; part < parts.size(); ++part) {
            length += static_cast<std::uint32_t>((part ? 1 : 0) + parts[part].size());
            const bool folder = part + 1 < parts.size() || entry.kind == ZipEntryKind::directory;
            const std::optional<SeenPaths::Seen> earlier = seen.findOrAdd(index, length, folder);
            if (!earlier) continue;
            const std::string path(seen.spelling({index, length, folder}));
            const std::string_view spelling = seen.spelling(*earlier);
            if (spelling != path)
                return refused(ZipRefusal::caseCollision, "entries " + quotedEntryName(spelling) + " and " +
                                                              quotedEntryName(path) + " differ only in letter case");
            if (earlier->folder != folder)
                return refused(ZipRefusal::caseCollision, "entry " + quotedEntryName(path) + " is both a file and a folder");
            if (!folder) return refused(ZipRefusal::duplicateName, "entry " + quotedEntryName(path) + " appears twice");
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
    const std::vector<std::vector<std::string>> reserved = reservedComponents(limits);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        ZipArchiveCheck result = checkEntry(entries[i], directory.records[i], limits, reserved, havePassword);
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
