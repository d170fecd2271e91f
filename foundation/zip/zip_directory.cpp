// Reading the central directory from the archive's bytes (see zip_directory.h).
#include "foundation/zip/zip_directory.h"

#include "foundation/zip/zip_crc.h"
#include "foundation/zip/zip_entry_path.h"
#include "foundation/zip/zip_types.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <tuple>
#include <unordered_map>

namespace orv {

namespace {

constexpr std::uint32_t kEndSignature = 0x06054b50;
constexpr std::uint32_t kZip64EndSignature = 0x06064b50;
constexpr std::uint32_t kZip64LocatorSignature = 0x07064b50;
constexpr std::uint32_t kCentralSignature = 0x02014b50;
constexpr std::uint32_t kLocalSignature = 0x04034b50;
constexpr std::size_t kEndSize = 22;
constexpr std::size_t kZip64LocatorSize = 20;
constexpr std::size_t kZip64EndSize = 56;
constexpr std::size_t kCentralSize = 46;
constexpr std::size_t kLocalSize = 30;
constexpr std::size_t kMaxComment = 0xFFFF;
// libzip looks for the end record in the archive's last bytes: room for the longest
// comment and one byte more, the end record and a Zip64 locator before it.
constexpr std::size_t kLibzipTail = kEndSize + kMaxComment + 1 + kZip64LocatorSize;
constexpr std::uint16_t kZip64ExtraId = 0x0001;
constexpr std::uint16_t kUnicodePathExtraId = 0x7075;
constexpr std::uint16_t kDataDescriptorFlag = 0x0008;
constexpr std::uint16_t kUtf8Flag = 0x0800;

[[noreturn]] void refuse(const std::string& why) {
    throw EZipError(ZipResult::refused, "its directory is inconsistent: " + why);
}

// Little-endian fields of a byte block, every read bounds-checked.
class Fields {
public:
    Fields(const char* data, std::size_t size) : data_(reinterpret_cast<const unsigned char*>(data)), size_(size) {}
    bool has(std::size_t at, std::size_t n) const { return at <= size_ && n <= size_ - at; }
    std::uint64_t get(std::size_t at, std::size_t n) const {
        std::uint64_t value = 0;
        for (std::size_t i = n; i-- > 0;) value = (value << 8) | data_[at + i];
        return value;
    }
    std::uint16_t u16(std::size_t at) const { return static_cast<std::uint16_t>(get(at, 2)); }
    std::uint32_t u32(std::size_t at) const { return static_cast<std::uint32_t>(get(at, 4)); }
    std::uint64_t u64(std::size_t at) const { return get(at, 8); }
    std::string text(std::size_t begin, std::size_t end) const {
        return std::string(reinterpret_cast<const char*>(data_) + begin, end - begin);
    }

private:
    const unsigned char* data_;
    std::size_t size_;
};

std::string readBlock(ZipByteSource& bytes, std::uint64_t offset, std::uint64_t size) {
    std::string block(static_cast<std::size_t>(size), '\0');
    if (!bytes.read(offset, block.data(), block.size())) refuse("its bytes can't be read");
    return block;
}

// Where the end record places the central directory.
struct EndRecord {
    std::uint64_t directoryOffset = 0;
    std::uint64_t directorySize = 0;
    std::uint64_t entryCount = 0;
    std::uint64_t directoryLimit = 0; // the directory must end at or before this offset
};

// The end record at `at` of the tail (which starts at tailOffset), nullopt when those
// bytes can't be one.
std::optional<EndRecord> endRecordAt(ZipByteSource& bytes, const std::string& tail, std::uint64_t tailOffset,
                                     std::size_t at) {
    const Fields end(tail.data(), tail.size());
    if (!end.has(at, kEndSize) || end.u32(at) != kEndSignature) return std::nullopt;
    if (!end.has(at + kEndSize, end.u16(at + 20))) return std::nullopt; // comment past the end
    const bool hasLocator = at >= kZip64LocatorSize && end.u32(at - kZip64LocatorSize) == kZip64LocatorSignature;
    if (!hasLocator) {
        // Every field means what it says, 0xFFFF entries too: 65,535 of them.
        if (end.u16(at + 4) != 0 || end.u16(at + 6) != 0 || end.u16(at + 8) != end.u16(at + 10))
            return std::nullopt; // split archives aren't read
        return EndRecord{end.u32(at + 16), end.u32(at + 12), end.u16(at + 10), tailOffset + at};
    }
    // The Zip64 end record decides; writers saturate any or all of the fields above, the
    // disk numbers included.
    const std::uint64_t zip64End = end.u64(at - kZip64LocatorSize + 8);
    const std::uint64_t locator = tailOffset + at - kZip64LocatorSize;
    // libzip reads the locator's disk as two halves, each 0 or saturated (then the Zip64
    // end record's, which must be 0 below).
    const auto noDisk = [](std::uint16_t half) { return half == 0 || half == 0xFFFF; };
    if (!noDisk(end.u16(at - kZip64LocatorSize + 4)) || !noDisk(end.u16(at - kZip64LocatorSize + 6)))
        return std::nullopt;
    if (zip64End > locator || locator - zip64End < kZip64EndSize) return std::nullopt;
    const std::string block = readBlock(bytes, zip64End, kZip64EndSize);
    const Fields z(block.data(), block.size());
    if (z.u32(0) != kZip64EndSignature || z.u32(16) != 0 || z.u32(20) != 0 || z.u64(24) != z.u64(32))
        return std::nullopt;
    return EndRecord{z.u64(48), z.u64(40), z.u64(32), zip64End};
}

// The extra fields of a header, [begin, end) of its bytes.
class ExtraFields {
public:
    ExtraFields(const Fields& fields, std::size_t begin, std::size_t end) : fields_(fields), begin_(begin), end_(end) {}
    const Fields& fields() const { return fields_; }
    // Whether the fields fill the area, as libzip requires: each within it, and at most
    // three zero bytes after the last (padding some writers add).
    bool fillTheArea() const {
        std::size_t at = begin_;
        while (end_ - at >= 4) {
            const std::size_t length = fields_.u16(at + 2);
            if (length > end_ - at - 4) return false;
            at += 4 + length;
        }
        for (; at < end_; ++at)
            if (fields_.get(at, 1) != 0) return false;
        return true;
    }
    // Where the data of the first field with this id lies, [first, second).
    std::optional<std::pair<std::size_t, std::size_t>> find(std::uint16_t id) const {
        for (std::size_t at = begin_; fields_.has(at, 4) && at + 4 <= end_;) {
            const std::size_t length = fields_.u16(at + 2);
            if (at + 4 + length > end_) break;
            if (fields_.u16(at) == id) return std::pair{at + 4, at + 4 + length};
            at += 4 + length;
        }
        return std::nullopt;
    }

private:
    const Fields& fields_;
    std::size_t begin_;
    std::size_t end_;
};

// The value of a 32-bit field, or its Zip64 replacement when it is saturated.
class Zip64Extra {
public:
    explicit Zip64Extra(const ExtraFields& extra) : fields_(extra.fields()) {
        if (const auto field = extra.find(kZip64ExtraId)) std::tie(begin_, end_) = *field;
        at_ = begin_;
    }
    // Fields are taken in their fixed order, each only when its short form is saturated:
    // the sizes and the offset of 8 bytes, the disk number of 4. nullopt when the
    // replacement is missing.
    std::optional<std::uint64_t> next(std::uint64_t shortValue, std::uint64_t saturated, std::size_t width = 8) {
        if (shortValue != saturated) return shortValue;
        if (at_ + width > end_) return std::nullopt;
        const std::uint64_t value = fields_.get(at_, width);
        at_ += width;
        return value;
    }
    std::uint64_t take(std::uint64_t shortValue, std::uint64_t saturated, std::size_t width = 8) {
        const std::optional<std::uint64_t> value = next(shortValue, saturated, width);
        if (!value) refuse("a Zip64 field is missing");
        return *value;
    }

    // Whether what the field holds beyond the values taken is as libzip takes it: nothing,
    // or all three 8-byte values (and a disk of 0) repeating the entry's.
    bool holdsNoMoreThan(std::uint64_t size, std::uint64_t packedSize, std::uint64_t offset) const {
        if (at_ == end_) return true;
        const std::size_t length = end_ - begin_;
        return (length == 24 || (length == 28 && fields_.u32(begin_ + 24) == 0)) && fields_.u64(begin_) == size &&
               fields_.u64(begin_ + 8) == packedSize && fields_.u64(begin_ + 16) == offset;
    }

private:
    const Fields& fields_;
    std::size_t begin_ = 0;
    std::size_t at_ = 0;
    std::size_t end_ = 0;
};

// The CRC of a stored name as libzip computes it: over the name with each NUL byte made a
// space, as it reads names.
std::uint32_t storedNameCrc(const std::string& rawName) {
    if (rawName.find('\0') == std::string::npos) return zipCrc32(0, rawName.data(), rawName.size());
    std::string read = rawName;
    std::replace(read.begin(), read.end(), '\0', ' ');
    return zipCrc32(0, read.data(), read.size());
}

// The UTF-8 name of an Info-ZIP Unicode path field (version 1) made for this very stored
// name, as its CRC shows; nullopt when there is none. A field left from an earlier name
// is ignored, as every reader does, and as libzip one naming nothing or not in UTF-8.
std::optional<std::string> unicodePathName(const std::string& rawName, const ExtraFields& extra) {
    const auto field = extra.find(kUnicodePathExtraId);
    const Fields& f = extra.fields();
    if (!field || field->second - field->first < 6 || f.get(field->first, 1) != 1 ||
        f.u32(field->first + 1) != storedNameCrc(rawName))
        return std::nullopt;
    std::string name = f.text(field->first + 5, field->second);
    if (!libzipTakesForUtf8(name)) return std::nullopt;
    return name;
}

// The records of a directory of size bytes at offset, read a record at a time through a
// block of the archive: a directory of long names is never held whole beside its records.
std::vector<ZipDirectoryRecord> readRecords(ZipByteSource& bytes, std::uint64_t offset, std::uint64_t size,
                                            std::uint64_t count) {
    ZipReadWindow window;
    window.over(bytes);
    std::vector<ZipDirectoryRecord> records;
    records.reserve(static_cast<std::size_t>(count));
    std::string bytesOfRecord;
    std::uint64_t at = 0;
    for (std::uint64_t i = 0; i < count; ++i) {
        if (size - at < kCentralSize) refuse("a directory record is missing");
        bytesOfRecord.resize(kCentralSize);
        if (!window.read(offset + at, bytesOfRecord.data(), kCentralSize)) refuse("its bytes can't be read");
        const Fields fixed(bytesOfRecord.data(), kCentralSize);
        if (fixed.u32(0) != kCentralSignature) refuse("a directory record is missing");
        const std::size_t nameLength = fixed.u16(28);
        const std::size_t extraLength = fixed.u16(30);
        const std::size_t commentLength = fixed.u16(32);
        const std::size_t variable = nameLength + extraLength + commentLength;
        if (size - at - kCentralSize < variable) refuse("a directory record is cut short");
        bytesOfRecord.resize(kCentralSize + variable);
        if (!window.read(offset + at + kCentralSize, bytesOfRecord.data() + kCentralSize, variable))
            refuse("its bytes can't be read");
        const Fields f(bytesOfRecord.data(), bytesOfRecord.size());
        const std::size_t name = kCentralSize;
        ZipDirectoryRecord record;
        record.rawName.assign(bytesOfRecord, name, nameLength);
        const ExtraFields extra(f, name + nameLength, name + nameLength + extraLength);
        if (!extra.fillTheArea())
            refuse("the extra fields of entry " + quotedEntryName(record.rawName) + " don't fill their area");
        record.versionMadeBy = f.u16(4);
        record.flags = f.u16(8);
        record.method = f.u16(10);
        record.dosTime = f.u16(12);
        record.dosDate = f.u16(14);
        record.crc = f.u32(16);
        record.externalAttributes = f.u32(38);
        const std::string_view comment(bytesOfRecord.data() + name + nameLength + extraLength, commentLength);
        if ((record.flags & kUtf8Flag) && (!libzipTakesForUtf8(record.rawName) || !libzipTakesForUtf8(comment)))
            refuse("entry " + quotedEntryName(record.rawName) + " is flagged UTF-8, but its name or comment isn't");
        record.unicodeName = unicodePathName(record.rawName, extra).value_or(std::string());
        Zip64Extra zip64(extra);
        record.size = zip64.take(f.u32(24), 0xFFFFFFFF);
        record.compressedSize = zip64.take(f.u32(20), 0xFFFFFFFF);
        record.localHeaderOffset = zip64.take(f.u32(42), 0xFFFFFFFF);
        if (zip64.take(f.u16(34), 0xFFFF, 4) != 0) refuse("an entry lies on another disk");
        const bool zip64Read = f.u32(20) == 0xFFFFFFFF || f.u32(24) == 0xFFFFFFFF || f.u32(42) == 0xFFFFFFFF;
        if (zip64Read && !zip64.holdsNoMoreThan(record.size, record.compressedSize, record.localHeaderOffset))
            refuse("the Zip64 field of entry " + quotedEntryName(record.name()) + " holds more than its values");
        records.push_back(std::move(record));
        at += kCentralSize + variable;
    }
    if (at != size) refuse("its records don't fill the size its end record gives");
    return records;
}

// The directory an end record describes; nullopt when it doesn't hold together, and why
// in recordsFault (when given) when it lies where the end record says but its records are
// at fault.
std::optional<std::vector<ZipDirectoryRecord>> directoryOf(ZipByteSource& bytes, const EndRecord& end,
                                                           std::uint64_t maxEntries,
                                                           std::string* recordsFault = nullptr) {
    if (end.directoryOffset > end.directoryLimit || end.directorySize > end.directoryLimit - end.directoryOffset)
        return std::nullopt;
    if (end.entryCount > end.directorySize / kCentralSize) return std::nullopt;
    // No record is longer than its fixed part and three 64 KiB fields: a larger directory
    // is a lie, and reading it would cost memory for nothing.
    if (end.directorySize / (kCentralSize + 3 * 0xFFFF) > end.entryCount) return std::nullopt;
    if (end.entryCount > maxEntries) {
        const std::string first = readBlock(bytes, end.directoryOffset, kCentralSize);
        if (Fields(first.data(), first.size()).u32(0) != kCentralSignature) return std::nullopt;
        return std::vector<ZipDirectoryRecord>{};
    }
    try {
        return readRecords(bytes, end.directoryOffset, end.directorySize, end.entryCount);
    } catch (const EZipError& error) {
        if (recordsFault) *recordsFault = error.what();
        return std::nullopt;
    }
}

// How a local header (its fixed part, name and extra fields) tells the entry otherwise
// than its directory record; empty when it agrees. Where the header flags a data
// descriptor, zeroed CRC and sizes only defer to it.
std::string localDisagreement(const ZipDirectoryRecord& record, const std::string& header) {
    const Fields local(header.data(), header.size());
    const std::size_t nameEnd = kLocalSize + local.u16(26);
    const std::string rawName = header.substr(kLocalSize, nameEnd - kLocalSize);
    const ExtraFields extra(local, nameEnd, header.size());
    if (rawName != record.rawName) return "names " + quotedEntryName(rawName);
    if (const std::optional<std::string> name = unicodePathName(rawName, extra); name && *name != record.name())
        return "names " + quotedEntryName(*name);
    if (local.u16(8) != record.method) return "gives compression method " + std::to_string(local.u16(8));
    const bool deferred = (local.u16(6) & kDataDescriptorFlag) != 0;
    Zip64Extra zip64(extra);
    const std::optional<std::uint64_t> size = zip64.next(local.u32(22), 0xFFFFFFFF);
    const std::optional<std::uint64_t> packedSize = zip64.next(local.u32(18), 0xFFFFFFFF);
    const auto agrees = [&](std::optional<std::uint64_t> value, std::uint64_t expected) {
        return value == expected || (deferred && value.value_or(0) == 0);
    };
    if (!agrees(local.u32(14), record.crc) || !agrees(size, record.size) ||
        !agrees(packedSize, record.compressedSize))
        return "gives other sizes or another CRC";
    return {};
}

// Every record's local header: where its data starts, and that it tells the entry as the
// record does. A tool that reads the local headers alone must find what is checked here.
// Records sharing one header are refused before it is read again for each of them.
void readLocalHeaders(ZipByteSource& archive, ZipDirectory& directory) {
    // Room for the extra fields usual writers put in a local header, so that one read
    // mostly gets it whole.
    constexpr std::size_t kUsualExtra = 64;
    ZipReadWindow bytes; // the headers mostly lie in order: a block serves many
    bytes.over(archive);
    std::string header;
    std::unordered_map<std::uint64_t, const ZipDirectoryRecord*> byOffset;
    for (ZipDirectoryRecord& record : directory.records) {
        const std::uint64_t at = record.localHeaderOffset;
        if (const auto [it, added] = byOffset.try_emplace(at, &record); !added)
            refuse("entries " + quotedEntryName(it->second->name()) + " and " + quotedEntryName(record.name()) +
                   " share one local header");
        if (at > directory.directoryOffset || directory.directoryOffset - at < kLocalSize)
            refuse("a local header lies outside the archive's data");
        const std::uint64_t room = directory.directoryOffset - at;
        header.resize(static_cast<std::size_t>(
            std::min<std::uint64_t>(room, kLocalSize + record.rawName.size() + kUsualExtra)));
        if (!bytes.read(at, header.data(), header.size())) refuse("a local header lies outside the archive's data");
        const Fields local(header.data(), kLocalSize);
        if (local.u32(0) != kLocalSignature) refuse("a local header is missing");
        const std::size_t variable = std::size_t{local.u16(26)} + local.u16(28);
        record.dataOffset = at + kLocalSize + variable;
        const std::size_t read = header.size();
        header.resize(kLocalSize + variable);
        if (header.size() > read && !bytes.read(at + read, header.data() + read, header.size() - read))
            refuse("a local header lies outside the archive's data");
        if (const std::string what = localDisagreement(record, header); !what.empty())
            refuse("the local header of entry " + quotedEntryName(record.name()) + " " + what);
    }
}

} // namespace

std::uint64_t ZipStreamBytes::size() {
    const auto position = stream_.tellg();
    stream_.clear();
    stream_.seekg(0, std::ios::end);
    const auto end = stream_.tellg();
    stream_.clear();
    stream_.seekg(position);
    return end < 0 ? 0 : static_cast<std::uint64_t>(end);
}

bool ZipStreamBytes::read(std::uint64_t offset, char* data, std::size_t size) {
    return readSome(offset, data, size) == static_cast<std::int64_t>(size);
}

std::int64_t ZipStreamBytes::readSome(std::uint64_t offset, char* data, std::size_t size) {
    const auto position = stream_.tellg();
    stream_.clear();
    stream_.seekg(static_cast<std::streamoff>(offset));
    stream_.read(data, static_cast<std::streamsize>(size));
    const std::streamsize got = stream_.bad() ? -1 : stream_.gcount();
    stream_.clear();
    stream_.seekg(position);
    return got;
}

void ZipReadWindow::over(ZipByteSource& source) {
    if (source_ != &source) held_ = 0;
    source_ = &source;
}

bool ZipReadWindow::read(std::uint64_t offset, char* data, std::size_t size) {
    return readSome(offset, data, size) == static_cast<std::int64_t>(size);
}

std::int64_t ZipReadWindow::readSome(std::uint64_t offset, char* data, std::size_t size) {
    if (size >= kBlock) return source_->readSome(offset, data, size); // no gain in holding it
    if (offset < start_ || offset - start_ >= held_ || size > held_ - (offset - start_)) {
        if (!block_) block_ = std::make_unique<char[]>(kBlock);
        const std::int64_t got = source_->readSome(offset, block_.get(), kBlock);
        held_ = got < 0 ? 0 : static_cast<std::size_t>(got);
        start_ = offset;
        if (got < 0) return -1;
    }
    const std::size_t at = static_cast<std::size_t>(offset - start_);
    const std::size_t length = std::min(size, held_ - at);
    std::memcpy(data, block_.get() + at, length);
    return static_cast<std::int64_t>(length);
}

namespace {

// Every end record the archive's last bytes may hold, last first, each told whether
// libzip looks for one there; the number of signatures where libzip looks, whether they
// make an end record or not.
template <typename Visit>
std::size_t forEachEndRecord(ZipByteSource& bytes, std::uint64_t archiveSize, Visit visit) {
    const std::uint64_t tailSize = std::min<std::uint64_t>(archiveSize, kLibzipTail);
    const std::uint64_t tailOffset = archiveSize - tailSize;
    const std::string tail = readBlock(bytes, tailOffset, tailSize);
    const std::size_t libzipFrom = tail.size() == kLibzipTail ? kZip64LocatorSize : 0;
    std::size_t libzipSees = 0;
    const Fields fields(tail.data(), tail.size());
    for (std::size_t at = tail.size() - kEndSize + 1; at-- > 0;) {
        if (fields.u32(at) != kEndSignature) continue;
        if (at >= libzipFrom) ++libzipSees;
        if (const std::optional<EndRecord> end = endRecordAt(bytes, tail, tailOffset, at)) visit(*end, at >= libzipFrom);
    }
    return libzipSees;
}

} // namespace

ZipDirectory readZipDirectory(ZipByteSource& bytes, std::uint64_t maxEntries) {
    ZipDirectory directory;
    directory.archiveSize = bytes.size();
    if (directory.archiveSize < kEndSize) refuse("it has no end record");

    // Every signature in the tail is a candidate; exactly one may describe a directory,
    // or a reader could be shown a different set of entries than the one checked here.
    bool found = false;
    bool libzipSeesIt = false;
    std::string recordsFault; // of the last one in the file whose directory was found
    const std::size_t libzipSees = forEachEndRecord(bytes, directory.archiveSize, [&](const EndRecord& end, bool seen) {
        std::string fault;
        std::optional<std::vector<ZipDirectoryRecord>> records = directoryOf(bytes, end, maxEntries, &fault);
        if (recordsFault.empty()) recordsFault = fault;
        if (!records) return;
        if (found) refuse("it has more than one end record");
        found = true;
        libzipSeesIt = seen;
        directory.directoryOffset = end.directoryOffset;
        directory.entryCount = end.entryCount;
        directory.records = std::move(*records);
    });
    // An end record that finds its directory, but records no reader may take, is the one meant.
    if (!found && !recordsFault.empty()) throw EZipError(ZipResult::refused, recordsFault);
    if (!found) refuse("it has no readable end record");
    directory.libzipFindsThisEndAlone = libzipSeesIt && libzipSees == 1;
    readLocalHeaders(bytes, directory);
    return directory;
}

bool libzipTakesForUtf8(std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if ((byte > 31 && byte < 128) || byte == '\r' || byte == '\n' || byte == '\t') continue;
        const std::size_t following = (byte & 0xE0) == 0xC0 ? 1 : (byte & 0xF0) == 0xE0 ? 2 : (byte & 0xF8) == 0xF0 ? 3 : 0;
        if (following == 0 || i + following >= text.size()) return false;
        for (std::size_t j = 1; j <= following; ++j)
            if ((static_cast<unsigned char>(text[i + j]) & 0xC0) != 0x80) return false;
        i += following;
    }
    return true;
}

std::uint64_t bytesBeforeArchive(ZipByteSource& bytes) {
    const std::uint64_t archiveSize = bytes.size();
    if (archiveSize < kEndSize) return 0;
    std::uint64_t before = 0;
    try {
        forEachEndRecord(bytes, archiveSize, [&](EndRecord end, bool) {
            if (before != 0 || end.directoryOffset > end.directoryLimit ||
                end.directorySize > end.directoryLimit - end.directoryOffset)
                return;
            // The directory is where the end record says, but counted from a later start.
            const std::uint64_t shift = end.directoryLimit - end.directorySize - end.directoryOffset;
            end.directoryOffset += shift;
            if (shift != 0 && directoryOf(bytes, end, 0)) before = shift;
        });
    } catch (const EZipError&) {
    }
    return before;
}

} // namespace orv
