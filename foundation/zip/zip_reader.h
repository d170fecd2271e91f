#pragma once
// ZipReader: the low-level read side. Lists an archive's entries in archive order as
// libzip lists them (read from the archive's own directory, or by libzip where it would
// list them otherwise: zip_listing.h), streams one entry at a time with byte-progress
// events (memory use does not grow with entry size), extracts all entries into a folder
// safely, or test-reads them all (every entry read to its end, CRC and size checked,
// nothing written). Stored and deflated entries are decoded from the archive's bytes where
// its own directory places them, in a run several at once on threads of its own; encrypted
// entries and other methods are read through libzip, on the thread that runs.
#include "foundation/zip/zip_archive_check.h"
#include "foundation/zip/zip_directory.h"
#include "foundation/zip/zip_entry_workers.h"
#include "foundation/zip/zip_inflate.h"
#include "foundation/zip/zip_output.h"
#include "foundation/zip/zip_types.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <istream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct zip;

namespace orv {

enum class ZipRunMode {
    extract, // write every safe entry below the destination folder
    test,    // read and check every entry, write nothing
    // write every entry or none: each is written and checked beside its target first, and
    // at the first failure nothing is put in place and the folders made for them go again
    extractAllOrNothing,
};

// An archive's directory as the reader read it from its bytes. (Outside the reader: a
// nested class with member initialisers can't be held in an optional member of its own
// enclosing class.)
struct ZipDirectoryReading {
    std::optional<ZipDirectory> directory;
    std::string error;
    bool matchesListing = false; // its entry count and records agree with libzip's listing
    std::uint64_t entryLimit = 0;
};

class ZipReader {
public:
    // Throws EFOpenError when the file can't be opened, EZipError (notZip) when it isn't
    // a readable ZIP archive (an empty file included), EZipError (refused) when it is one
    // with data before it that its offsets don't count.
    static std::unique_ptr<ZipReader> openFile(const std::string& path);
    // The same over a seekable stream, read from its start; it must outlive the reader.
    static std::unique_ptr<ZipReader> openStream(std::istream& stream);
    ~ZipReader();
    ZipReader(const ZipReader&) = delete;
    ZipReader& operator=(const ZipReader&) = delete;

    const std::vector<ZipEntry>& entries() const { return entries_; }
    // Sum of the entries' uncompressed sizes.
    std::uint64_t totalSize() const { return totalSize_; }
    // Password for encrypted entries; empty for none.
    void setPassword(const std::string& password);

    // The limits the archive check applies; the defaults suit a material package.
    void setLimits(const ZipLimits& limits) {
        limits_ = limits;
        verdict_.reset();
    }
    const ZipLimits& limits() const { return limits_; }
    // The whole-archive check against the limits and password set: the archive's own
    // directory is read from its bytes and must describe the entries listed. Made once
    // while neither changes.
    ZipArchiveCheck check();

    // Receives an entry's bytes in order; returns false when it can't take them.
    using Sink = std::function<bool(const char* data, std::size_t size)>;

    // Streams the entry into sink, reading to its end so that CRC and size are checked.
    // Reports bytesProcessed to listener (may be null). A refusing sink gives writeFailed.
    ZipResult readEntry(const ZipEntry& entry, const Sink& sink, ZipProgressListener* listener,
                        std::string* message = nullptr);

    // Writes the entry into destFile through a temporary file beside it, so destFile is
    // replaced only by a complete, checked entry and otherwise left as it was. Stored
    // permissions are ignored. Throws EFCreateError when the temporary can't be created.
    ZipResult extractEntryToFile(const ZipEntry& entry, const std::string& destFile,
                                 ZipProgressListener* listener, std::string* message = nullptr);

    // First the archive check: an archive it refuses throws EZipError (refused) naming the
    // reason, before anything is read or written. Then every entry in archive order. extract: entries whose path would leave destDir
    // (absolute, drive letter, ".." after '\' became '/'), links, special files and
    // entries below a link found in destDir are refused; the rest are written, missing
    // folders created. test: every entry read and checked (the same entries refused),
    // destDir unused. Per-entry failures go into the report, never raised. Throws
    // EZipError (writeFailed) for an empty or root destDir or one that can't be created.
    // extractAllOrNothing: as extract, but the run ends at the first failure, and files
    // in the way that are folders, read-only or in use fail it too. Entries are worked on
    // several at once, but the events, the report and what lands on disk are those of
    // entries taken one by one in archive order: an all-or-nothing run reports the first
    // failing entry in archive order, whatever else failed on other threads meanwhile.
    // The files it replaces are kept until every file is in place, and put back when one
    // can't be. A writing run first removes what killed runs left in destDir (unless told
    // not to) and keeps its own record there while it lives (zip_staging_record.h).
    ZipRunReport run(ZipRunMode mode, const std::string& destDir, ZipProgressListener* listener);
    // Off for a caller that has just finished what killed runs left in the destination
    // itself (and nothing can have died there since): a record left for later is then
    // read once, not again by the run.
    void setRecoversInterruptedRuns(bool recovers) { recoversInterruptedRuns_ = recovers; }

private:
    // What libzip lists: the entries, and libzip's raw names where they aren't the names
    // (nullopt where it gives none).
    struct Listing {
        std::vector<ZipEntry> entries;
        std::map<std::uint64_t, std::optional<std::string>> otherRawNames;
    };

    // Archives of more entries are listed by libzip, as before the check has judged their
    // size: the reader's own listing holds every record of the directory.
    static constexpr std::uint64_t kMostEntriesListedHere = 65535;

    ZipReader(zip* archive, std::string path, std::istream* stream);
    // The reader of the file at path (or of stream) listed from the directory it reads
    // itself, as libzip would list it; null when libzip must list it (an archive whose
    // directory doesn't hold together, names libzip would give otherwise, too many entries).
    static std::unique_ptr<ZipReader> listedFromItsDirectory(const std::string& path, std::istream* stream);
    void takeEntries(std::vector<ZipEntry> entries);
    // Lists the archive, then lets libzip's handle go.
    void listEntries();
    static Listing listingOf(zip* archive);
    std::optional<std::string> rawNameOf(const ZipEntry& entry) const;
    // libzip's handle, opened again when an entry needs it to be read; null with why when
    // it can't be, or no longer lists the entries listed at first.
    zip* libzip(std::string& error);
    // The directory read from the archive's bytes under the present entry limit (read once
    // per limit), or why it can't be read.
    const ZipDirectoryReading& readDirectory();
    bool describesTheListedEntries(const ZipDirectory& directory);
    // The record of an entry whose packed data the reader decodes itself (stored or
    // deflated, not encrypted, described by the directory); null for one libzip reads.
    const ZipDirectoryRecord* decodableRecord(const ZipEntry& entry);
    // One entry of a run, on whichever thread: refused, checked, or written (for an
    // all-or-nothing run into a checked temporary handed back in the outcome).
    ZipEntryWorkers::Outcome runEntry(ZipRunMode mode, const ZipEntry& entry, ZipDestination* destination,
                                      ZipThreadTools& tools, const ZipEntryWorkers::Progress& progress);
    // readEntry with the decoder given, telling each block to progress.
    ZipResult readEntryWith(ZipDataDecoder& decoder, const ZipEntry& entry, const Sink& sink,
                            const ZipEntryWorkers::Progress& progress, std::string* message);
    ZipResult readThroughLibzip(const ZipEntry& entry, const Sink& sink, const ZipEntryWorkers::Progress& progress,
                                std::string* message);

    zip* archive_; // null while no entry needs libzip
    std::unique_ptr<std::istream> byteStream_; // bytes_ as libzip reads them when opened again
    std::string path_;              // the archive file, or
    std::istream* stream_ = nullptr; // the stream it is read from
    std::unique_ptr<ZipByteSource> bytes_; // the archive's bytes, for its directory and data
    ZipLimits limits_;
    std::string password_;
    bool havePassword_ = false;
    bool recoversInterruptedRuns_ = true;
    Listing listing_; // but its entries, which are entries_
    std::optional<ZipDirectoryReading> directory_;
    std::optional<ZipArchiveCheck> verdict_; // of check(), under the present limits and password
    std::vector<ZipEntry> entries_;
    std::uint64_t totalSize_ = 0;
    std::vector<char> buffer_;              // blocks read through libzip
    std::unique_ptr<ZipDataDecoder> decoder_; // made on first use
};

} // namespace orv
