#pragma once
// The vocabulary of the ZIP layer: what an entry is, how one entry or one run ended,
// the error raised for archive-level failures, and the events of a running extraction.
#include "foundation/core/exceptions.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace orv {

// How an entry (or an archive) fared. Callers such as the installer tell these apart.
enum class ZipResult {
    ok,
    notZip,       // the archive can't be read as a ZIP archive at all
    damagedEntry, // the entry's data is broken: CRC, size or decompression error
    unsafeEntry,  // refused: its path leaves the destination, or it is a link or special file
    writeFailed,  // its file or folder couldn't be written at the destination
    refused,      // the archive as a whole failed the archive check (see zip_archive_check.h)
};

// "ok", "not a ZIP", "damaged entry", "unsafe entry", "write failed", "refused archive".
const char* zipResultText(ZipResult result);

// An archive-level failure (can't be opened, can't be written) or an extraction that
// failed for good; result() tells which kind.
class EZipError : public Exception {
public:
    EZipError(ZipResult result, const std::string& message) : Exception(message), result_(result) {}
    ZipResult result() const noexcept { return result_; }
    const char* className() const noexcept override { return "EZipError"; }

private:
    ZipResult result_;
};

enum class ZipEntryKind { file, directory, symlink, special };

// One entry as the archive lists it.
struct ZipEntry {
    std::uint64_t index = 0;        // position in the archive
    std::string name;               // the stored (packed) name, UTF-8, unchanged
    std::uint64_t size = 0;         // uncompressed size
    std::uint64_t compressedSize = 0;
    std::uint32_t crc = 0;
    std::int64_t modified = 0;      // modification time, seconds since the epoch
    ZipEntryKind kind = ZipEntryKind::file;

    friend bool operator==(const ZipEntry&, const ZipEntry&) = default;
};

// a + b, or the largest count when that doesn't fit: sums of declared sizes never wrap.
inline std::uint64_t saturatingAdd(std::uint64_t a, std::uint64_t b) {
    return a > UINT64_MAX - b ? UINT64_MAX : a + b;
}

// Events of one extraction or test run, delivered on the thread that runs it.
class ZipProgressListener {
public:
    virtual ~ZipProgressListener() = default;
    // Before the first entry: the sum of all entries' uncompressed sizes (at most UINT64_MAX).
    virtual void totalSize(std::uint64_t /*bytes*/) {}
    virtual void entryStarted(const ZipEntry& /*entry*/) {}
    // Bytes of the current entry just processed (not a running total).
    virtual void bytesProcessed(std::uint64_t /*bytes*/) {}
    virtual void entryFinished(const ZipEntry& /*entry*/, ZipResult /*result*/, const std::string& /*message*/) {}
    // After the last entry.
    virtual void batchEnded() {}
};

// The outcome of a run over all entries: entries that failed are listed, the others
// were extracted (or tested) completely.
struct ZipRunReport {
    struct Failure {
        std::string name;
        ZipResult result;
        std::string message;
    };
    std::size_t succeeded = 0;
    std::vector<Failure> failures;

    bool ok() const { return failures.empty(); }
    // The last failure's kind, ZipResult::ok when none.
    ZipResult lastError() const { return failures.empty() ? ZipResult::ok : failures.back().result; }
};

} // namespace orv
