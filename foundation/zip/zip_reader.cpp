// The read side of the ZIP layer over libzip (see zip_reader.h).
#include "foundation/zip/zip_reader.h"

#include "foundation/zip/zip_entry_path.h"
#include "foundation/zip/zip_listing.h"
#include "foundation/zip/zip_output.h"
#include "foundation/zip/libzip_support.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <optional>
#include <system_error>

#include <zip.h>

namespace fs = std::filesystem;

namespace orv {

namespace {

// Size of the one buffer readThroughLibzip reads libzip data into; it is allocated on a reader's
// first libzip read and reused after that.
constexpr std::size_t kChunkSize = 256 * 1024;

// message is optional: a null pointer means the caller wants no text, and the call does nothing.
void setMessage(std::string* message, std::string text) {
    if (message) *message = std::move(text);
}

// Why libzip couldn't open the archive: what (its quoted name, or "The stream") and
// libzip's text of the error, told apart from an archive with data in front of it, which
// peers do read.
[[noreturn]] void throwUnreadable(const std::string& what, const std::string& libzipText, ZipByteSource& bytes) {
    // A nonzero count of bytes ahead of the archive makes the failure a refusal rather than
    // notZip. For example, a 1000-byte stub gives "... is refused: data before the archive (1000
    // bytes: self-extracting or padded)".
    if (const std::uint64_t before = bytesBeforeArchive(bytes))
        throw EZipError(ZipResult::refused, what + " is refused: data before the archive (" + std::to_string(before) +
                                                " bytes: self-extracting or padded)");
    throw EZipError(ZipResult::notZip, what + " is not a readable ZIP archive: " + libzipText);
}

// An archive's bytes as a stream, for libzip: it then reads the very file the reader
// opened, whatever has the name by now.
class ByteStream : public std::istream {
public:
    // The istream base is built before buffer_ exists, so it starts with no buffer and is pointed
    // at buffer_ in the body, once buffer_ has been constructed.
    explicit ByteStream(ZipByteSource& bytes) : std::istream(nullptr), buffer_(bytes) { rdbuf(&buffer_); }

private:
    // Serves the byte source in 64 KiB blocks. position_ is the source offset just past the block
    // now in the get area, and every seek is computed from it.
    class Buffer : public std::streambuf {
    public:
        explicit Buffer(ZipByteSource& bytes) : bytes_(bytes) {}

    protected:
        // Reads the next block at position_. A zero or negative length ends the stream. Advancing
        // position_ by the length keeps it at the end of the block.
        int_type underflow() override {
            const std::int64_t length = bytes_.readSome(position_, block_.data(), block_.size());
            if (length <= 0) return traits_type::eof();
            setg(block_.data(), block_.data(), block_.data() + length);
            position_ += static_cast<std::uint64_t>(length);
            return traits_type::to_int_type(*gptr());
        }
        pos_type seekoff(off_type offset, std::ios_base::seekdir from, std::ios_base::openmode) override {
            // The logical position is the end of the block minus the bytes not yet taken. For
            // example, after one 65536-byte block with 1000 bytes consumed, egptr - gptr is 64536,
            // so at is 1000.
            const auto at = static_cast<off_type>(position_) - (egptr() - gptr());
            // beg counts from 0, cur from the logical position, and end from the total size of the
            // source.
            const off_type base = from == std::ios_base::beg   ? 0
                                  : from == std::ios_base::cur ? at
                                                               : static_cast<off_type>(bytes_.size());
            return seekpos(base + offset, std::ios_base::in);
        }
        // A negative target fails with -1. Otherwise the get area is emptied, so the next read
        // underflows and fetches a block starting at the new position.
        pos_type seekpos(pos_type position, std::ios_base::openmode) override {
            if (position < 0) return pos_type(off_type(-1));
            position_ = static_cast<std::uint64_t>(static_cast<off_type>(position));
            setg(nullptr, nullptr, nullptr);
            return position;
        }

    private:
        ZipByteSource& bytes_;
        std::array<char, 64 * 1024> block_{};
        std::uint64_t position_ = 0; // of the end of the block
    };
    Buffer buffer_;
};

} // namespace

// Gives a fixed text for each ZipResult, and "unknown" for any value outside the enum.
const char* zipResultText(ZipResult result) {
    switch (result) {
    case ZipResult::ok: return "ok";
    case ZipResult::notZip: return "not a ZIP";
    case ZipResult::damagedEntry: return "damaged entry";
    case ZipResult::unsafeEntry: return "unsafe entry";
    case ZipResult::writeFailed: return "write failed";
    case ZipResult::refused: return "refused archive";
    }
    return "unknown";
}

// archive_ may be null, as listedFromItsDirectory passes it, and stream_ is null for a reader
// opened on a file.
ZipReader::ZipReader(zip_t* archive, std::string path, std::istream* stream)
    : archive_(archive), path_(std::move(path)), stream_(stream) {}

namespace {

// A stream, when given, takes precedence over the path.
std::unique_ptr<ZipByteSource> bytesOf(const std::string& path, std::istream* stream) {
    if (stream) return std::make_unique<ZipStreamBytes>(*stream);
    return std::make_unique<ZipFileBytes>(path);
}

} // namespace

// zip_discard closes the handle without writing anything back, which is all a read-only reader
// needs.
ZipReader::~ZipReader() {
    if (archive_) zip_discard(archive_);
}

// Steps run in order: an empty file is rejected, then the reader's own directory parser is tried,
// and libzip is used only if that parser gives nothing. A missing or unopenable file throws
// EFOpenError. Any other libzip failure reads the file's bytes to tell prefixed data apart from a
// file that is not a ZIP.
std::unique_ptr<ZipReader> ZipReader::openFile(const std::string& path) {
    rejectEmptyArchiveFile(path);
    if (std::unique_ptr<ZipReader> reader = listedFromItsDirectory(path, nullptr)) return reader;
    LibzipError error;
    zip_t* archive = openLibzipArchive(path, ZIP_RDONLY, error);
    if (!archive) {
        if (error.code() == ZIP_ER_NOENT || error.code() == ZIP_ER_OPEN)
            throw EFOpenError("Cannot open file \"" + path + "\". " + error.text());
        ZipFileBytes bytes(path);
        throwUnreadable("\"" + path + "\"", error.text(), bytes);
    }
    // Once libzip has opened the archive, listEntries copies its listing and closes the handle
    // again. bytes_ stays for later reads through the directory.
    std::unique_ptr<ZipReader> reader(new ZipReader(archive, path, nullptr));
    reader->bytes_ = bytesOf(path, nullptr);
    reader->listEntries();
    return reader;
}

// Works like openFile but has no path. The reader keeps a pointer to stream and reads it again
// later, so the stream must outlive the reader.
std::unique_ptr<ZipReader> ZipReader::openStream(std::istream& stream) {
    if (std::unique_ptr<ZipReader> reader = listedFromItsDirectory({}, &stream)) return reader;
    LibzipError error;
    zip_t* archive = openLibzipArchive(createStreamSource(stream, error.get()), ZIP_RDONLY, error);
    if (!archive) {
        ZipStreamBytes bytes(stream);
        throwUnreadable("The stream", error.text(), bytes);
    }
    std::unique_ptr<ZipReader> reader(new ZipReader(archive, {}, &stream));
    reader->bytes_ = bytesOf({}, &stream);
    reader->listEntries();
    return reader;
}

// Lists the archive from its own parse of the central directory, capped at kMostEntriesListedHere
// entries, and never opens libzip. Returning nullptr on any read or open error, or when
// listingOfDirectory declines, sends the caller on to libzip. The directory read here is cached in
// directory_ along with whether it matches the listing.
std::unique_ptr<ZipReader> ZipReader::listedFromItsDirectory(const std::string& path, std::istream* stream) {
    std::unique_ptr<ZipReader> reader(new ZipReader(nullptr, path, stream));
    ZipDirectoryReading reading;
    reading.entryLimit = kMostEntriesListedHere;
    try {
        reader->bytes_ = bytesOf(path, stream);
        reading.directory = readZipDirectory(*reader->bytes_, reading.entryLimit);
    } catch (const EZipError&) {
        return nullptr; // libzip tells what it makes of the archive
    } catch (const EFOpenError&) {
        return nullptr;
    }
    std::optional<std::vector<ZipEntry>> entries = listingOfDirectory(*reading.directory);
    if (!entries) return nullptr;
    reader->takeEntries(std::move(*entries));
    reading.matchesListing = reader->describesTheListedEntries(*reading.directory);
    reader->directory_ = std::move(reading);
    return reader;
}

// totalSize_ saturates instead of wrapping, and it adds to its current value, so entries are taken
// only once per reader.
void ZipReader::takeEntries(std::vector<ZipEntry> entries) {
    entries_ = std::move(entries);
    for (const ZipEntry& entry : entries_) totalSize_ = saturatingAdd(totalSize_, entry.size);
}

// listing_ keeps otherRawNames even though its entries are moved out. The handle is dropped here,
// and libzip() reopens it and checks it again when an entry needs it.
void ZipReader::listEntries() {
    listing_ = listingOf(archive_);
    takeEntries(std::move(listing_.entries));
    // What libzip holds of a large archive is much more than the listing: it goes until
    // an entry needs libzip to read it.
    zip_discard(archive_);
    archive_ = nullptr;
}

// Each stat field is used only when libzip marks it valid. Otherwise the name becomes empty and
// the numbers 0. A failed stat throws notZip with libzip's error text. A negative count reserves
// nothing and lists no entries.
ZipReader::Listing ZipReader::listingOf(zip_t* archive) {
    Listing listing;
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    listing.entries.reserve(count > 0 ? static_cast<std::size_t>(count) : 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        const auto index = static_cast<zip_uint64_t>(i);
        zip_stat_t st;
        if (zip_stat_index(archive, index, 0, &st) != 0)
            throw EZipError(ZipResult::notZip, std::string("Cannot list the archive: ") + zip_strerror(archive));
        ZipEntry entry;
        entry.index = index;
        entry.name = (st.valid & ZIP_STAT_NAME) ? st.name : "";
        entry.size = (st.valid & ZIP_STAT_SIZE) ? st.size : 0;
        entry.compressedSize = (st.valid & ZIP_STAT_COMP_SIZE) ? st.comp_size : 0;
        entry.crc = (st.valid & ZIP_STAT_CRC) ? st.crc : 0;
        entry.modified = (st.valid & ZIP_STAT_MTIME) ? static_cast<std::int64_t>(st.mtime) : 0;
        zip_uint8_t madeOn = 0;
        zip_uint32_t attributes = 0;
        // If the attributes can't be read, both values count as 0, and zipEntryKind then judges
        // the entry from 0, 0 and its name.
        if (zip_file_get_external_attributes(archive, index, 0, &madeOn, &attributes) != 0) madeOn = 0, attributes = 0;
        entry.kind = zipEntryKind(madeOn, attributes, entry.name);
        // libzip's raw name, which the directory must give, kept where it isn't the name.
        const char* rawName = zip_get_name(archive, index, ZIP_FL_ENC_RAW);
        // Only differences are stored. A missing raw name is kept as nullopt, so rawNameOf can
        // report it.
        if (!rawName || entry.name != rawName)
            listing.otherRawNames.emplace(index, rawName ? std::optional<std::string>(rawName) : std::nullopt);
        listing.entries.push_back(std::move(entry));
    }
    return listing;
}

// An index not in the map means the raw name is the entry's name. For a reader listed from its own
// directory the map is empty, so this gives entry.name for every entry.
std::optional<std::string> ZipReader::rawNameOf(const ZipEntry& entry) const {
    const auto other = listing_.otherRawNames.find(entry.index);
    return other == listing_.otherRawNames.end() ? std::optional<std::string>(entry.name) : other->second;
}

// Opens libzip lazily, over the caller's stream or else a ByteStream over bytes_. It keeps the
// handle only if a fresh listing matches entries_ field by field. error must come in empty,
// because any text in it afterwards counts as a failure.
zip_t* ZipReader::libzip(std::string& error) {
    if (archive_) return archive_;
    if (!stream_ && !byteStream_) byteStream_ = std::make_unique<ByteStream>(*bytes_);
    LibzipError failure;
    zip_t* archive = openLibzipArchive(createStreamSource(stream_ ? *stream_ : *byteStream_, failure.get()),
                                       ZIP_RDONLY, failure);
    if (!archive) {
        error = failure.text();
        return nullptr;
    }
    // Opened again: only the very archive listed may be read, not one put in its place.
    try {
        Listing again = listingOf(archive);
        // Raw-name differences are compared too, so a reopened archive whose names decode the same
        // but whose raw bytes differ counts as a different archive.
        bool same = again.entries.size() == entries_.size() && again.otherRawNames == listing_.otherRawNames;
        for (std::size_t i = 0; same && i < entries_.size(); ++i) {
            const ZipEntry& a = again.entries[i];
            const ZipEntry& b = entries_[i];
            same = a.name == b.name && a.size == b.size && a.compressedSize == b.compressedSize && a.crc == b.crc &&
                   a.modified == b.modified && a.kind == b.kind;
        }
        if (!same) error = "the archive is no longer the one listed";
    } catch (const EZipError& listingError) {
        error = listingError.what();
    }
    if (!error.empty()) {
        zip_discard(archive);
        return nullptr;
    }
    // setPassword only reaches a handle that is already open, so a handle opened later gets the
    // password here.
    if (havePassword_) zip_set_default_password(archive, password_.c_str());
    return archive_ = archive;
}

// An empty password means none. The cached verdict is dropped because check passes havePassword_
// to checkZipArchive.
void ZipReader::setPassword(const std::string& password) {
    password_ = password;
    havePassword_ = !password.empty();
    if (archive_) zip_set_default_password(archive_, havePassword_ ? password_.c_str() : nullptr);
    verdict_.reset();
}

namespace {

// Whether a directory read with the entry limit the reading had holds what one read with
// limit would: all records, or none.
bool sameUnderLimit(const ZipDirectoryReading& reading, std::uint64_t limit) {
    // For example, with a reading limit of 1000 and a new limit of 5000, a count of 800 is under
    // both and is true. A count of 2000 falls between them, so it is false and the directory is
    // read again. A count of 6000 exceeds both and is true.
    if (reading.entryLimit == limit) return true;
    if (!reading.directory) return false; // why it failed may lie in records one limit skips
    const std::uint64_t count = reading.directory->entryCount;
    return count <= std::min(limit, reading.entryLimit) || count > std::max(limit, reading.entryLimit);
}

} // namespace

// The directory is read again when none is cached or when a change to limits_.maxEntries could
// change what is read. A read error is stored in error, not thrown, and leaves directory null.
const ZipDirectoryReading& ZipReader::readDirectory() {
    if (!directory_ || !sameUnderLimit(*directory_, limits_.maxEntries)) {
        directory_.emplace();
        directory_->entryLimit = limits_.maxEntries;
        try {
            directory_->directory = readZipDirectory(*bytes_, limits_.maxEntries);
            directory_->matchesListing = describesTheListedEntries(*directory_->directory);
        } catch (const EZipError& error) {
            directory_->error = error.what();
        }
    }
    return *directory_;
}

// libzip picks the directory it lists by rules of its own; the check is only worth
// anything when it judged the very same entries. (libzip's raw name of an entry is
// already the one its Unicode path field gives.)
bool ZipReader::describesTheListedEntries(const ZipDirectory& directory) {
    // The counts must agree, and then the records actually read are compared with entries_ by
    // position. This relies on entries being listed in index order.
    if (directory.entryCount != entries_.size()) return false;
    for (std::size_t i = 0; i < directory.records.size(); ++i) {
        const ZipDirectoryRecord& record = directory.records[i];
        const ZipEntry& entry = entries_[i];
        const std::optional<std::string> rawName = rawNameOf(entry);
        if (!rawName || record.name() != *rawName || record.size != entry.size ||
            record.compressedSize != entry.compressedSize || record.crc != entry.crc)
            return false;
    }
    return true;
}

// The verdict is cached until setPassword clears it. A failed directory read reports its own
// error. A directory that names other entries is refused. Only a matching directory goes on to
// checkZipArchive.
ZipArchiveCheck ZipReader::check() {
    if (verdict_) return *verdict_;
    const ZipDirectoryReading& reading = readDirectory();
    if (!reading.directory) verdict_ = ZipArchiveCheck{ZipRefusal::inconsistentDirectory, reading.error, 0};
    else if (!reading.matchesListing)
        verdict_ = ZipArchiveCheck{ZipRefusal::inconsistentDirectory, "its directory is inconsistent: it lists other entries", 0};
    else verdict_ = checkZipArchive(entries_, *reading.directory, limits_, havePassword_);
    return *verdict_;
}

// Only an unencrypted stored (0) or deflated (8) record goes to the reader's own decoder. Any
// other case returns nullptr and is read through libzip. This relies on matchesListing being true
// only when a directory was read, and on records being indexed like entries_.
const ZipDirectoryRecord* ZipReader::decodableRecord(const ZipEntry& entry) {
    constexpr std::uint16_t kStored = 0, kDeflated = 8;
    const ZipDirectoryReading& reading = readDirectory();
    if (!reading.matchesListing || reading.directory->records.size() != entries_.size() ||
        entry.index >= entries_.size())
        return nullptr;
    const ZipDirectoryRecord& record = reading.directory->records[entry.index];
    if (record.encrypted() || (record.method != kStored && record.method != kDeflated)) return nullptr;
    return &record;
}

namespace {

ZipPackedData packedDataOf(const ZipDirectoryRecord& record) {
    // The last field is true for any method other than stored, which decodableRecord limits to
    // deflated.
    return {record.dataOffset, record.compressedSize, record.size, record.crc, record.method != 0};
}

// A refused sink becomes writeFailed, and every other failure becomes damagedEntry. Either message
// starts with the quoted entry name.
ZipResult resultOf(ZipDataOutcome outcome, const ZipEntry& entry, std::string* message) {
    const char* reason = "";
    switch (outcome) {
    case ZipDataOutcome::ok: return ZipResult::ok;
    case ZipDataOutcome::unreadable: reason = "its data can't be read"; break;
    case ZipDataOutcome::badData: reason = "Compressed data invalid"; break;
    case ZipDataOutcome::tooLong: reason = "more data than its stored size"; break;
    case ZipDataOutcome::tooShort: reason = "less data than its stored size"; break;
    case ZipDataOutcome::crcMismatch: reason = "CRC error"; break;
    case ZipDataOutcome::sinkRefused:
        setMessage(message, quotedEntryName(entry.name) + ": the data could not be written");
        return ZipResult::writeFailed;
    }
    setMessage(message, quotedEntryName(entry.name) + ": " + reason);
    return ZipResult::damagedEntry;
}

// A refusal of the output's sink, with the system's reason the output kept from its failed write.
std::string withWriteFailure(const std::string& message, ZipResult result, const ZipFileOutput& output) {
    // Adds the output's kept system reason only for writeFailed, so a damaged entry's message is
    // left as it was.
    return result == ZipResult::writeFailed ? message + ". " + output.writeFailure() : message;
}

} // namespace

// One decoder per reader, made on first use. Progress always returns true, so a listener can't
// stop the read.
ZipResult ZipReader::readEntry(const ZipEntry& entry, const Sink& sink, ZipProgressListener* listener,
                               std::string* message) {
    if (!decoder_) decoder_ = std::make_unique<ZipDataDecoder>();
    return readEntryWith(*decoder_, entry, sink, [&](std::uint64_t bytes) {
        if (listener) listener->bytesProcessed(bytes);
        return true;
    }, message);
}

ZipResult ZipReader::readEntryWith(ZipDataDecoder& decoder, const ZipEntry& entry, const Sink& sink,
                                   const ZipEntryWorkers::Progress& progress, std::string* message) {
    const ZipDirectoryRecord* record = decodableRecord(entry);
    if (!record) return readThroughLibzip(entry, sink, progress, message);
    // The sink runs first, and because of short-circuiting, progress is not counted for data the
    // sink refused.
    const auto counted = [&](const char* bytes, std::size_t size) { return sink(bytes, size) && progress(size); };
    return resultOf(decoder.decode(*bytes_, packedDataOf(*record), counted), entry, message);
}

// Reads an entry through libzip in kChunkSize pieces and guards the stated size in both
// directions. The handle's error is cleared after a failed open, so a stale error doesn't carry
// into the next entry.
ZipResult ZipReader::readThroughLibzip(const ZipEntry& entry, const Sink& sink,
                                       const ZipEntryWorkers::Progress& progress, std::string* message) {
    std::string unopened;
    zip_t* archive = libzip(unopened);
    if (!archive) {
        setMessage(message, quotedEntryName(entry.name) + ": " + unopened);
        return ZipResult::damagedEntry;
    }
    zip_file_t* file = zip_fopen_index(archive, entry.index, 0);
    if (!file) {
        setMessage(message, quotedEntryName(entry.name) + ": " + zip_strerror(archive));
        zip_error_clear(archive);
        return ZipResult::damagedEntry;
    }
    if (buffer_.empty()) buffer_.resize(kChunkSize);

    ZipResult result = ZipResult::ok;
    std::uint64_t done = 0;
    for (;;) {
        const zip_int64_t got = zip_fread(file, buffer_.data(), buffer_.size());
        if (got < 0) {
            setMessage(message, quotedEntryName(entry.name) + ": " + zip_file_strerror(file));
            result = ZipResult::damagedEntry;
            break;
        }
        if (got == 0) break;
        done += static_cast<std::uint64_t>(got);
        // For example, with entry.size 100 and two reads of 64 bytes, done reaches 128 after the
        // second read, and that chunk is never passed to the sink.
        if (done > entry.size) {
            setMessage(message, quotedEntryName(entry.name) + ": more data than its stored size");
            result = ZipResult::damagedEntry;
            break;
        }
        if (!sink(buffer_.data(), static_cast<std::size_t>(got))) {
            setMessage(message, quotedEntryName(entry.name) + ": the data could not be written");
            result = ZipResult::writeFailed;
            break;
        }
        progress(static_cast<std::uint64_t>(got));
    }
    // The file is closed on every path out of the loop before the size shortfall is judged.
    zip_fclose(file);
    // The shortfall check runs only when no earlier failure was recorded, so it doesn't overwrite
    // that message.
    if (result == ZipResult::ok && done != entry.size) {
        setMessage(message, quotedEntryName(entry.name) + ": less data than its stored size");
        result = ZipResult::damagedEntry;
    }
    return result;
}

ZipResult ZipReader::extractEntryToFile(const ZipEntry& entry, const std::string& destFile,
                                        ZipProgressListener* listener, std::string* message) {
    // The output is written through readEntry and committed, with the entry's modification time,
    // only if the whole read succeeded.
    ZipFileOutput output{destFile};
    const ZipResult result =
        readEntry(entry, [&](const char* data, std::size_t size) { return output.write(data, size); }, listener,
                  message);
    // A write failure gains the system's reason kept by the output.
    if (result != ZipResult::ok && message) *message = withWriteFailure(*message, result, output);
    if (result != ZipResult::ok) return result;
    return output.commit(entry.modified, message) ? ZipResult::ok : ZipResult::writeFailed;
}

// Runs one entry on a worker or on the caller, in this order: it skips the destination folder
// itself, refuses unsafe paths, symbolic links and special files, prepares folders, decodes into a
// discarding sink in test mode, and otherwise prepares, writes and finishes or commits the file.
ZipEntryWorkers::Outcome ZipReader::runEntry(ZipRunMode mode, const ZipEntry& entry, ZipDestination* destination,
                                             ZipThreadTools& tools, const ZipEntryWorkers::Progress& progress) {
    ZipEntryWorkers::Outcome outcome;
    if (namesTheDestinationFolder(entry)) return outcome; // the folder is there already
    // Every message names the entry first: readEntryWith's do, the others get its name.
    const auto named = [&] { return quotedEntryName(entry.name) + ": "; };
    std::string message;
    const auto ended = [&](ZipResult result, std::string text) {
        outcome.result = result;
        // A message is kept only for a failure.
        if (result != ZipResult::ok) outcome.message = std::move(text);
        return std::move(outcome);
    };
    const auto path = safeEntryPath(entry.name);
    if (!path || entry.kind == ZipEntryKind::symlink || entry.kind == ZipEntryKind::special) {
        return ended(ZipResult::unsafeEntry,
                     named() + (!path ? unsafePathReason(entry.name)
                                      : entry.kind == ZipEntryKind::symlink ? "a symbolic link" : "a special file"));
    }
    if (entry.kind == ZipEntryKind::directory) {
        std::string folder;
        // In test mode there is no destination, so a directory entry is passed over.
        if (!destination) return outcome;
        const ZipResult prepared = destination->prepareFolder(*path, path->size(), folder, &message);
        return ended(prepared, named() + message);
    }
    if (mode == ZipRunMode::test) {
        const ZipResult read =
            readEntryWith(tools.decoder, entry, [](const char*, std::size_t) { return true; }, progress, &message);
        // readEntryWith's messages already start with the entry name, so no prefix is added.
        return ended(read, message);
    }
    std::string target;
    bool listed = false;
    if (const ZipResult prepared = destination->prepareFile(*path, target, listed, &message); prepared != ZipResult::ok)
        return ended(prepared, named() + message);
    // An all-or-nothing run only finishes its outputs, and run moves them into place later. The
    // other modes commit each file directly.
    const bool staged = mode == ZipRunMode::extractAllOrNothing;
    // A name the folder didn't list needs no look: nothing stands in the way.
    if (staged && listed)
        if (const ZipResult free = tools.targets.check(target, &message); free != ZipResult::ok)
            return ended(free, named() + message);
    try {
        auto output = destination->createOutput(
            std::move(target), staged ? ZipFileOutput::Target::checked : ZipFileOutput::Target::unchecked);
        const ZipResult read = readEntryWith(
            tools.decoder, entry, [&](const char* data, std::size_t size) { return output->write(data, size); },
            progress, &message);
        // The read failure already names the entry. Only the system's write reason is appended.
        if (read != ZipResult::ok) return ended(read, withWriteFailure(message, read, *output));
        if (staged ? !output->finish(entry.modified, &message) : !output->commit(entry.modified, &message))
            return ended(ZipResult::writeFailed, named() + message);
        // The finished output is handed to run, which adds it to the staged files.
        if (staged) outcome.staged = std::move(output);
    } catch (const EFCreateError& e) {
        return ended(ZipResult::writeFailed, named() + e.what());
    }
    return outcome;
}

ZipRunReport ZipReader::run(ZipRunMode mode, const std::string& destDir, ZipProgressListener* listener) {
    // An archive that fails check is refused before any folder is touched. The second check() call
    // below returns the cached verdict.
    if (const ZipArchiveCheck verdict = check(); !verdict.ok()) throw EZipError(ZipResult::refused, verdict.reason);
    std::optional<ZipDestination> destination;
    if (mode != ZipRunMode::test) {
        destination.emplace(destDir, check().folders); // refuses an empty or root folder first
        // What runs killed here left: one listing when there is none.
        if (recoversInterruptedRuns_) recoverInterruptedRuns(destDir);
    }
    std::optional<ZipStagedFiles> staged;
    if (mode == ZipRunMode::extractAllOrNothing) staged.emplace(&destination->record());

    // libzip's one handle (and a stream's one read position) can't be shared: what it reads
    // is read on this thread.
    const auto readByLibzip = [&](std::size_t index) {
        // File entries without a decodable record go through libzip's single handle and must run
        // on the caller thread.
        return entries_[index].kind == ZipEntryKind::file && !decodableRecord(entries_[index]);
    };
    std::size_t threadJobs = 0;
    std::uint64_t threadBytes = 0;
    // A stream reader counts no thread jobs, since its one read position can't be shared.
    if (!stream_)
        for (std::size_t index = 0; index < entries_.size(); ++index)
            if (!readByLibzip(index)) {
                ++threadJobs;
                threadBytes = saturatingAdd(threadBytes, entries_[index].size);
            }
    ZipEntryWorkers::Plan plan;
    plan.jobs = entries_.size();
    plan.threads = ZipEntryWorkers::threadsFor(threadJobs, threadBytes);
    plan.onCaller = readByLibzip;
    // Marks entries larger than ZipDataDecoder::kWholeLimit for the plan.
    plan.first = [&](std::size_t index) { return entries_[index].size > ZipDataDecoder::kWholeLimit; };
    plan.bytes = [&](std::size_t index) { return entries_[index].size; };
    const ZipEntryWorkers::Work work = [&](std::size_t index, ZipThreadTools& tools,
                                           const ZipEntryWorkers::Progress& progress) {
        // In test mode destination is empty and null is passed.
        return runEntry(mode, entries_[index], destination ? &*destination : nullptr, tools, progress);
    };
    const ZipEntryWorkers::Progress told = [&](std::uint64_t bytes) {
        if (listener) listener->bytesProcessed(bytes);
        return true;
    };

    // An all-or-nothing run that fails leaves neither temporaries nor the folders made for them.
    const auto rollBack = [&] {
        if (!staged) return;
        staged.reset(); // the temporaries go before their folders
        destination->removeCreatedFolders();
    };
    ZipRunReport report;
    try {
        {
            // Leaving this scope ends the workers, so moveIntoPlace and rollBack run with no
            // thread still writing.
            ZipEntryWorkers workers(plan, work); // gone before anything moves or goes: no thread writes then
            if (listener) listener->totalSize(totalSize_);
            for (const ZipEntry& entry : entries_) {
                if (listener) listener->entryStarted(entry);
                // Each outcome is paired with entries_ in order, so takeNext must yield outcomes
                // in job order.
                ZipEntryWorkers::Outcome outcome = workers.takeNext(told);
                if (outcome.result == ZipResult::ok) ++report.succeeded;
                else report.failures.push_back({entry.name, outcome.result, outcome.message});
                if (outcome.staged) staged->add(std::move(outcome.staged));
                if (listener) listener->entryFinished(entry, outcome.result, outcome.message);
                // An all-or-nothing run stops at its first failure, and later entries are neither
                // started nor reported.
                if (staged && outcome.result != ZipResult::ok) break;
            }
        }
        std::string message;
        // Staged files move only when every entry succeeded. A failed move is reported with an
        // empty name.
        if (staged && report.ok() && !staged->moveIntoPlace(plan.threads, &message))
            report.failures.push_back({{}, ZipResult::writeFailed, message});
    } catch (...) {
        rollBack();
        throw;
    }
    // A failed report rolls back too, as an exception does.
    if (!report.ok()) rollBack();
    if (listener) listener->batchEnded();
    // The directory holds every name once more than the listing: once an archive is
    // written out it goes, and is read again should an entry be read later.
    if (destination) directory_.reset();
    return report;
}

} // namespace orv
