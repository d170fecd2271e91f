#pragma once
// ZipWriter: the low-level write side over libzip. Collects entries (files, streams,
// folder entries) for a new archive or for an updated copy of an existing one, and writes
// the complete archive in one step on commit: the old file is replaced only by a finished
// new one, and stays byte-identical when anything fails or nothing is committed.
#include <cstdint>
#include <functional>
#include <istream>
#include <memory>
#include <string>

struct zip;

namespace orv {

class ZipFileDeflater;

class ZipWriter {
public:
    // Updates path when the file exists (throws EFCreateError when it is read-only,
    // EFOpenError when it can't be read, EZipError notZip when it isn't a ZIP archive),
    // else prepares a new archive there.
    explicit ZipWriter(const std::string& path);
    ~ZipWriter(); // drops everything not committed
    ZipWriter(const ZipWriter&) = delete;
    ZipWriter& operator=(const ZipWriter&) = delete;

    // For entries added afterwards: negative = the library's default, 0 = stored,
    // 1 to 9 = deflate level (higher values count as 9).
    void setCompressionLevel(int level) { compressionLevel_ = level; }
    // Encrypts entries added afterwards (traditional ZIP encryption, which every unzip
    // tool reads) when not empty; also reads encrypted
    // entries of an existing archive.
    void setPassword(const std::string& password);

    // An entry of the same name is replaced. addFile throws EFOpenError when the source
    // can't be read now, and returns false (nothing added) when it isn't a regular file.
    bool addFile(const std::string& sourceFile, const std::string& name);
    // The stream's whole content; it must stay alive until commit() returns.
    bool addStream(std::istream& source, const std::string& name);
    bool addFolder(const std::string& name);

    // Reports how many of the archive's uncompressed bytes are written so far.
    using Progress = std::function<void(std::uint64_t done, std::uint64_t total)>;

    // Writes the archive (also a valid empty one when it has no entries). Throws EZipError
    // (writeFailed) and leaves the old file as it was on failure. The writer is finished
    // afterwards.
    void commit(const Progress& progress = {});

private:
    bool added(long long index, const std::string& name);
    // The deflate level of entries added now; 0 when they are stored.
    int deflateLevel() const;
    static void reportProgress(zip* archive, double fraction, void* state);

    std::string path_;
    zip* archive_ = nullptr;
    int compressionLevel_ = -1;
    std::string password_;
    std::unique_ptr<ZipFileDeflater> deflater_; // made at the first file it packs
    Progress progress_;         // lives while commit() runs
    std::uint64_t totalBytes_ = 0;
};

} // namespace orv
