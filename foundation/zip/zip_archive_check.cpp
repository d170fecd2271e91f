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
// own paths (most often the entry's stored name itself), and a part of its hash, so that
// most paths that merely share a slot are told apart without comparing their text.
class SeenPaths {
public:
    struct Seen {
        std::uint32_t entry;
        std::uint32_t length : 31;
        std::uint32_t folder : 1;
        std::uint32_t hash;
    };

    explicit SeenPaths(const std::vector<ZipEntry>& entries) : entries_(entries), index_(entries.size()) {
        seen_.reserve(entries.size());
        starts_.reserve(entries.size());
    }
    // The path of the next entry, its parts joined by '/'.
    void addEntryPath(const std::vector<std::string>& parts) {
        joined_.clear();
        for (std::size_t i = 0; i < parts.size(); ++i) (joined_ += (i ? "/" : "")) += parts[i];
        const std::string_view name = entries_[starts_.size()].name;
        if (name == joined_ || (name.size() == joined_.size() + 1 && name.starts_with(joined_) && name.back() == '/')) {
            starts_.push_back(kStoredName);
        } else {
            starts_.push_back(paths_.size());
            paths_ += joined_;
        }
    }
    std::string_view spelling(std::uint32_t entry, std::uint32_t length) const {
        if (starts_[entry] == kStoredName) return std::string_view(entries_[entry].name).substr(0, length);
        return std::string_view(paths_).substr(starts_[entry], length);
    }
    std::string_view spelling(const Seen& seen) const { return spelling(seen.entry, seen.length); }
    // The path seen with the same text ignoring case as path, whose hash is hash.
    std::optional<Seen> find(const Seen& path) const {
        const std::string_view text = spelling(path);
        const auto earlier = index_.find(path.hash, [&](std::uint32_t at) {
            return seen_[at].hash == path.hash && seen_[at].length == path.length &&
                   platform::equalsIgnoreCase(spelling(seen_[at]), text);
        });
        if (!earlier) return std::nullopt;
        return seen_[*earlier];
    }
    void add(const Seen& path) {
        index_.add(path.hash, static_cast<std::uint32_t>(seen_.size()),
                   [&](std::uint32_t at) { return seen_[at].hash; });
        seen_.push_back(path);
        folders_ += path.folder;
    }
    std::size_t folders() const { return folders_; }

private:
    static constexpr std::size_t kStoredName = std::numeric_limits<std::size_t>::max();

    const std::vector<ZipEntry>& entries_;
    std::string paths_;               // the paths not spelt as stored, joined
    std::string joined_;              // the last entry's
    std::vector<std::size_t> starts_; // by entry: in paths_, or kStoredName
    std::vector<Seen> seen_;
    ZipItemIndex index_; // of seen_ by text ignoring case
    std::size_t folders_ = 0;
};

// A hash of text ignoring ASCII case that goes on from the hash of the text before it
// (FNV-1a), so that every folder of a path is hashed in one pass over it.
std::uint32_t extendedHash(std::uint64_t& hash, std::string_view text) {
    for (const char c : text)
        hash = (hash ^ static_cast<unsigned char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c)) * 1099511628211ull;
    return static_cast<std::uint32_t>(hash ^ (hash >> 32));
}

// Whether a path may stand beside the one seen first of its text ignoring case: two
// folders of one spelling may. ends are the lengths of the path's folders and of itself:
// a spelling that differs is told at the first part that does.
ZipArchiveCheck clashOf(const SeenPaths& seen, const SeenPaths::Seen& earlier, const SeenPaths::Seen& path,
                        const std::vector<std::uint32_t>& ends) {
    const std::string_view first = seen.spelling(earlier), text = seen.spelling(path);
    if (first != text) {
        const auto differs = static_cast<std::uint32_t>(
            std::mismatch(first.begin(), first.end(), text.begin()).first - first.begin());
        const std::uint32_t end = *std::upper_bound(ends.begin(), ends.end(), differs);
        return refused(ZipRefusal::caseCollision, "entries " + quotedEntryName(first.substr(0, end)) + " and " +
                                                      quotedEntryName(text.substr(0, end)) + " differ only in letter case");
    }
    if (earlier.folder != path.folder)
        return refused(ZipRefusal::caseCollision, "entry " + quotedEntryName(text) + " is both a file and a folder");
    if (!path.folder) return refused(ZipRefusal::duplicateName, "entry " + quotedEntryName(text) + " appears twice");
    return {};
}

// Two entries that would land on one file, or a file where a folder must go. On Windows
// names equal ignoring case are one file, so those clash as well. An entry's folders are
// looked up from its parent upwards only until one is known, which stands for all above
// it: the cost grows with the names' bytes, not with their depth times their number.
// folders: the distinct folders the entries name.
ZipArchiveCheck checkNameClashes(const std::vector<ZipEntry>& entries, std::size_t& folders) {
    SeenPaths seen(entries);
    std::vector<std::uint32_t> ends, hashes; // by part of the entry's path
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const ZipEntry& entry = entries[i];
        const std::vector<std::string> parts = *entryPathBelow(entry.name); // none for a skipped "./"
        seen.addEntryPath(parts);
        if (parts.empty()) continue;
        const auto index = static_cast<std::uint32_t>(i);
        ends.clear();
        hashes.clear();
        std::uint64_t hash = 14695981039346656037ull;
        for (std::size_t part = 0; part < parts.size(); ++part) {
            if (part) extendedHash(hash, "/");
            hashes.push_back(extendedHash(hash, parts[part]));
            ends.push_back(static_cast<std::uint32_t>((part ? ends.back() + 1 : 0) + parts[part].size()));
        }
        const auto pathOf = [&](std::size_t part, bool folder) {
            return SeenPaths::Seen{index, ends[part], folder, hashes[part]};
        };
        // How many of its parts lead to a folder seen already; the folders below are new.
        std::size_t known = parts.size() - 1;
        std::optional<SeenPaths::Seen> earlier;
        while (known > 0 && !(earlier = seen.find(pathOf(known - 1, true)))) --known;
        if (earlier)
            if (ZipArchiveCheck clash = clashOf(seen, *earlier, pathOf(known - 1, true), ends); !clash.ok())
                return clash;
        for (std::size_t part = known; part + 1 < parts.size(); ++part) seen.add(pathOf(part, true));
        const SeenPaths::Seen path = pathOf(parts.size() - 1, entry.kind == ZipEntryKind::directory);
        // A path is seen only after its folders: in a new folder nothing is seen yet.
        const std::optional<SeenPaths::Seen> same =
            known + 1 == parts.size() ? seen.find(path) : std::optional<SeenPaths::Seen>();
        if (!same) seen.add(path);
        else if (ZipArchiveCheck clash = clashOf(seen, *same, path, ends); !clash.ok()) return clash;
    }
    folders = seen.folders();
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
    std::size_t folders = 0;
    for (ZipArchiveCheck result : {checkNameClashes(entries, folders), checkDataRanges(entries, directory)}) {
        result.totalSize = total;
        if (!result.ok()) return result;
    }
    return {ZipRefusal::none, {}, total, folders};
}

} // namespace orv
