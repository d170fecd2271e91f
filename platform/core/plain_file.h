#pragma once
// Plain file access for bulk data: reads at given offsets (no shared position to move),
// and new files written with one system call per block, without a library buffer that
// would copy every byte once more.
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

#include "platform/core/file_identity.h"

namespace orv::platform {

// A file opened for reading only.
class FileReader {
public:
    enum class Open {
        anyFile,
        regularFileItself, // never through a link, never waiting on a pipe
    };
    // Throws orv::EFOpenError "Cannot open file "<path>". <reason>" when it can't be opened
    // (or as regularFileItself is anything else).
    explicit FileReader(const std::string& path, Open open = Open::anyFile);
    ~FileReader();
    FileReader(const FileReader&) = delete;
    FileReader& operator=(const FileReader&) = delete;

    // The file's present size; 0 when it can't be told.
    std::uint64_t size() const;
    // Exactly size bytes from offset; false when they can't all be read.
    bool readAt(std::uint64_t offset, char* data, std::size_t size) const;
    // Up to size bytes from offset (fewer only at the end); -1 with errno set on failure.
    std::int64_t readSomeAt(std::uint64_t offset, char* data, std::size_t size) const;
    // Whether this process's effective user or root owns the file.
    bool isOwnedByThisUserOrRoot() const;

private:
    int fd_;
};

// A file this process creates: made exclusively (never through a link or over an existing
// entry), so nothing else can be writing it.
class NewFile {
public:
    NewFile() = default;
    ~NewFile(); // closes it when still open
    NewFile(const NewFile&) = delete;
    NewFile& operator=(const NewFile&) = delete;
    NewFile(NewFile&& other) noexcept
        : fd_(std::exchange(other.fd_, -1)), writeError_(std::exchange(other.writeError_, 0)) {}

    // False with errno's value in error when it can't be created (EEXIST: the name is taken).
    bool create(const std::string& path, int& error);
    bool isOpen() const { return fd_ >= 0; }
    // The file made, with what tells it from a later file given its number where the file
    // system gives that (see FileIdentity); false when it can't be looked at.
    bool identity(FileIdentity& identity) const;
    // All bytes or false, with the system's reason kept for writeError.
    bool write(const char* data, std::size_t size);
    // errno of the write that failed last (ENOSPC: the volume is full), 0 when none did.
    int writeError() const { return writeError_; }
    // Sets the modification time (seconds since the epoch); the access time stays.
    bool setModified(std::int64_t seconds);
    // False when the system reports that written data was lost.
    bool close();

private:
    int fd_ = -1;
    int writeError_ = 0;
};

} // namespace orv::platform
