#pragma once
// A file's new content written beside it under a temporary name and put in its place in
// one step: the target is replaced only by a complete file that reached the disk, and a
// staged file that is never committed leaves nothing behind.
#include <cstdint>
#include <string>
#include <string_view>

namespace orv::platform {

// What reaches the disk before a staged file has replaced its target.
enum class Durability {
    contentAndName, // the content before the rename, the rename after it (the file and its folder synced)
    content,        // the content before the rename: after a crash the name holds the old file or the new one, whole
    none,           // nothing waited for: a scratch file that is made again when lost
};

class StagedFile {
public:
    // Creates the temporary (exclusively, never through a link) in the target's folder.
    // An existing target's permissions (and owner, where allowed) are kept. Throws
    // orv::EFCreateError when it can't be created.
    explicit StagedFile(std::string target, Durability durability = Durability::contentAndName);
    // Removes the temporary unless it was committed.
    ~StagedFile();
    StagedFile(const StagedFile&) = delete;
    StagedFile& operator=(const StagedFile&) = delete;

    // Appends bytes. Throws orv::EInOutError when they can't be written (disk full).
    void write(std::string_view bytes);
    // Appends the content of a file, read in fixed blocks, so memory use doesn't depend on
    // the file's size. Throws orv::EFOpenError when the source can't be opened and
    // orv::EInOutError when it can't be read or the copy can't be written.
    void copyFrom(const std::string& source);
    // Flushes the content to the disk (unless no durability was asked for) and closes the
    // temporary; checks that it holds every byte written. Throws orv::EInOutError. Later
    // calls do nothing.
    void finish();
    // finish(), then replaces the target by the temporary. Throws orv::EInOutError; the
    // target is then as it was.
    void commit();

    const std::string& target() const { return target_; }
    const std::string& temporaryPath() const { return temporary_; }
    std::uint64_t size() const { return written_; }

private:
    // Drops the temporary and throws EInOutError "Cannot <what> file \"<path>\". <reason>".
    [[noreturn]] void fail(const std::string& path, const char* what, int error);

    std::string target_;
    std::string temporary_;
    Durability durability_;
    int fd_ = -1;
    std::uint64_t written_ = 0;
    bool committed_ = false;
};

// The name a staged file of targetName writes first, beside the target:
// ".<name>.tmp<digits>"; and whether an entry's name is one of them.
std::string temporaryNameFor(std::string_view targetName);
bool isTemporaryNameFor(std::string_view targetName, std::string_view entryName);

// Removes the temporaries that staged files of target left behind when their writer died
// before committing: only names of the staged files' own pattern, only regular files that
// no running process holds open. Call it under the lock that serialises the writers of
// target. Returns how many were removed.
int removeAbandonedTemporaries(const std::string& target);

} // namespace orv::platform
