// Hive files: loading, reloading, locking and atomic saving.
#include "platform/registry/hive_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>

#include "platform/core/files.h"
#include "platform/core/staged_file.h"
#include "platform/registry/reg_script.h"

namespace fs = std::filesystem;

namespace orv::platform {

namespace {

std::mutex sinkMutex;

// Built on first use: a shared library reads hives in its load function, before the
// dynamic initialisers of the code linked into it have run.
std::function<void(const std::string&)>& errorSink() {
    static std::function<void(const std::string&)> sink;
    return sink;
}

// The sink is copied under the lock and called outside it, so a sink that calls setHiveErrorLog
// does not deadlock on the non-recursive mutex.
void logHiveError(const std::string& message) {
    std::function<void(const std::string&)> sink;
    {
        std::lock_guard guard(sinkMutex);
        sink = errorSink();
    }
    if (sink) sink(message);
    else std::fprintf(stderr, "%s\n", message.c_str());
}

// Holds a flock for its lifetime; does nothing without a lock file.
class FlockGuard {
public:
    // A negative descriptor takes no lock; a flock interrupted by a signal is retried.
    FlockGuard(int fd, int operation) : fd_(fd) {
        if (fd_ < 0) return;
        while (::flock(fd_, operation) != 0 && errno == EINTR) {
        }
    }
    ~FlockGuard() {
        if (fd_ >= 0) ::flock(fd_, LOCK_UN);
    }
    FlockGuard(const FlockGuard&) = delete;
    FlockGuard& operator=(const FlockGuard&) = delete;

private:
    int fd_;
};

// The whole file; exists is false when there is none. Other read failures throw.
std::string readWholeFile(const std::string& file, bool& exists) {
    exists = false;
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) return {};
        throw std::runtime_error(std::strerror(errno));
    }
    exists = true;
    std::string text;
    char buffer[65536];
    for (;;) {
        const ssize_t count = ::read(fd, buffer, sizeof buffer);
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) {
            // Saved before close, which may change errno.
            const int error = errno;
            ::close(fd);
            throw std::runtime_error(std::strerror(error));
        }
        if (count == 0) break;
        text.append(buffer, static_cast<std::size_t>(count));
    }
    ::close(fd);
    return text;
}

// The pattern %Y%m%d-%H%M%S gives fifteen characters, so moved-aside files sort by time.
std::string timeStamp() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char buffer[32];
    std::strftime(buffer, sizeof buffer, "%Y%m%d-%H%M%S", &local);
    return buffer;
}

// Renames without ever replacing an existing file.
bool renameNoReplace(const std::string& from, const std::string& to) {
    // EINVAL or ENOSYS means the flag is not supported here. Any other failure, EEXIST included,
    // returns false with errno kept for moveAside.
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno != EINVAL && errno != ENOSYS) return false;
    // File systems without RENAME_NOREPLACE: link refuses an existing target too.
    if (::link(from.c_str(), to.c_str()) != 0) return false;
    ::unlink(from.c_str());
    return true;
}

} // namespace

void setHiveErrorLog(std::function<void(const std::string&)> sink) {
    std::lock_guard guard(sinkMutex);
    errorSink() = std::move(sink);
}

// Comparing saves catches another process's save even when size and time look unchanged, such as
// within the file system's time resolution.
bool HiveFile::Signature::operator==(const Signature& other) const {
    return exists == other.exists && device == other.device && inode == other.inode && size == other.size && mode == other.mode &&
           modified.tv_sec == other.modified.tv_sec && modified.tv_nsec == other.modified.tv_nsec &&
           saves == other.saves;
}

// Normalisation works on the text alone: "dir/./hive.reg" and "dir/x/../hive.reg" share one entry,
// but a path through a symlink gets its own. Entries are never removed.
std::shared_ptr<HiveFile> HiveFile::forFile(const std::string& file, const std::string& rootName) {
    static std::mutex cacheMutex;
    static std::map<std::string, std::shared_ptr<HiveFile>> cache;
    // One object per file, however its path was spelled.
    const std::string normal = fs::path(file).lexically_normal().string();
    std::lock_guard guard(cacheMutex);
    auto& entry = cache[normal];
    // rootName counts only when the entry is created; later calls for the same file get the object
    // made with the first call's root name.
    if (!entry) entry = std::make_shared<HiveFile>(normal, rootName);
    return entry;
}

HiveFile::HiveFile(std::string file, std::string rootName)
    : file_(std::move(file)), lockFile_(file_ + ".lock"), rootName_(std::move(rootName)),
      tree_(std::make_unique<RegKey>()) {}

HiveFile::~HiveFile() {
    if (lockFd_ >= 0 && lockOwner_ == ::getpid()) ::close(lockFd_);
}

// lockOwner_ starts at 0, so the first call in each process takes this reset branch.
void HiveFile::openLockFile(bool create) {
    const pid_t self = ::getpid();
    if (lockOwner_ != self) {
        // A forked child must not share the parent's lock: flock belongs to the open file.
        if (lockFd_ >= 0) ::close(lockFd_);
        lockFd_ = -1;
        lockOwner_ = self;
    }
    // An open descriptor is kept unless it is read-only and create asks for one that can write the
    // counter.
    if (lockFd_ >= 0 && (lockFdWritable_ || !create)) return;
    int fd = ::open(lockFile_.c_str(), O_RDWR | O_CLOEXEC | (create ? O_CREAT : 0), 0666);
    const bool writable = fd >= 0;
    if (fd < 0) fd = ::open(lockFile_.c_str(), O_RDONLY | O_CLOEXEC);
    // If neither open succeeds, the earlier descriptor or -1 stays, and FlockGuard then locks
    // nothing.
    if (fd < 0) return;
    if (lockFd_ >= 0) ::close(lockFd_);
    lockFd_ = fd;
    lockFdWritable_ = writable;
}

// The counter is the first eight bytes of the lock file, in host byte order; a fresh empty lock
// file or a short read gives 0.
std::uint64_t HiveFile::readSaveCounter() const {
    std::uint64_t saves = 0;
    if (lockFd_ >= 0 && ::pread(lockFd_, &saves, sizeof saves, 0) != sizeof saves) saves = 0;
    return saves;
}

HiveFile::Signature HiveFile::currentSignature() const {
    Signature signature;
    signature.saves = readSaveCounter();
    struct stat info {};
    // A missing hive leaves exists false, so a deleted file differs from any loaded signature.
    if (::stat(file_.c_str(), &info) != 0) return signature;
    signature.exists = true;
    signature.device = info.st_dev;
    signature.inode = info.st_ino;
    signature.size = info.st_size;
    signature.mode = info.st_mode;
    signature.modified = info.st_mtim;
    return signature;
}

// Saving renames a temporary in the folder, hence the check for write access to the folder.
bool HiveFile::computeWritable() const {
    const fs::path folder = fs::path(file_).parent_path();
    std::error_code ec;
    if (fs::exists(file_, ec))
        return !isReadOnly(file_) && ::access(file_.c_str(), W_OK) == 0 && ::access(folder.c_str(), W_OK) == 0;
    // No file yet: it can be created where the first existing folder up the path is writable.
    fs::path existing = folder;
    // For /a/b/hive.reg with only /a existing, /a is checked; a bare file name has an empty
    // folder, and "." is checked.
    while (!existing.empty() && !fs::exists(existing, ec) && existing != existing.parent_path())
        existing = existing.parent_path();
    return ::access(existing.empty() ? "." : existing.c_str(), W_OK) == 0;
}

HiveFile::Refresh HiveFile::refresh(bool exclusive) {
    // Taken before reading: a save landing in between leaves an older signature, so the next call
    // reloads again instead of missing that save.
    const Signature now = currentSignature();
    if (loaded_ && now == signature_) return Refresh::Current;
    bool exists = false;
    std::string text;
    try {
        text = readWholeFile(file_, exists);
        tree_ = parseHive(text, rootName_);
        writable_ = computeWritable();
    } catch (const ERegScriptError& e) {
        // Under the shared lock the file is left alone, and read retries with the exclusive lock.
        if (!exclusive) return Refresh::Unreadable;
        moveAside(e.what());
        return Refresh::Current;
    } catch (const std::exception& e) {
        // Present but not readable to us: nothing to repair, and nothing to overwrite.
        logHiveError("Registry hive " + file_ + " can't be read (" + e.what() + "); it is used as an empty, read-only hive.");
        tree_ = std::make_unique<RegKey>();
        writable_ = false;
    }
    signature_ = now;
    loaded_ = true;
    return Refresh::Current;
}

// Tries <hive>.unreadable-<stamp>, then the same name with -1, -2 and so on up to -999; only
// EEXIST moves on to the next name.
void HiveFile::moveAside(const std::string& reason) {
    const std::string stamp = timeStamp();
    std::string target;
    bool moved = false;
    int error = 0;
    for (int attempt = 0; attempt < 1000 && !moved; ++attempt) {
        target = file_ + ".unreadable-" + stamp + (attempt ? "-" + std::to_string(attempt) : "");
        moved = renameNoReplace(file_, target);
        error = errno;
        if (!moved && error != EEXIST) break;
    }
    tree_ = std::make_unique<RegKey>();
    if (moved) {
        // The bumped counter makes other processes drop their copy of the old tree.
        if (lockFdWritable_) {
            const std::uint64_t saves = readSaveCounter() + 1;
            (void)!::pwrite(lockFd_, &saves, sizeof saves, 0);
        }
        writable_ = computeWritable();
        logHiveError("Registry hive " + file_ + " is not a valid registry file (" + reason + "); it was moved to " +
                     target + " and an empty hive is used.");
    } else {
        writable_ = false;
        logHiveError("Registry hive " + file_ + " is not a valid registry file (" + reason +
                     ") and can't be moved aside (" + std::strerror(error) +
                     "); it is left untouched, an empty hive is used and no change is saved.");
    }
    // The file is now absent, so the empty tree stays current until some process creates the file.
    signature_ = currentSignature();
    loaded_ = true;
}

// Only an Unreadable result falls through. The shared lock is released before the exclusive one is
// requested, and refresh runs again because another process may have saved or repaired the file
// meanwhile.
void HiveFile::read(const std::function<void(const RegKey&, bool)>& fn) {
    std::lock_guard guard(mutex_);
    openLockFile(false);
    {
        FlockGuard lock(lockFd_, LOCK_SH);
        if (refresh(false) == Refresh::Current) {
            fn(*tree_, writable_);
            return;
        }
    }
    // Repairing an unreadable file needs the exclusive lock.
    openLockFile(true);
    FlockGuard lock(lockFd_, LOCK_EX);
    refresh(true);
    fn(*tree_, writable_);
}

bool HiveFile::modify(const std::function<bool(RegKey&)>& fn) {
    std::lock_guard guard(mutex_);
    std::error_code ec;
    fs::create_directories(fs::path(file_).parent_path(), ec);
    openLockFile(true);
    FlockGuard lock(lockFd_, LOCK_EX);
    refresh(true);
    // computeWritable runs again for changes the signature doesn't cover, such as the folder's
    // permissions.
    if (!writable_ || !computeWritable()) return false;
    bool changed = false;
    try {
        changed = fn(*tree_);
    } catch (...) {
        // Clearing loaded_ makes the next refresh reparse the file despite an equal signature,
        // which drops fn's partial edits.
        loaded_ = false; // reload rather than keep a half-made change
        throw;
    }
    if (!changed) return true;
    // Under the exclusive lock no other writer is saving: what is left is a killed one's.
    removeAbandonedTemporaries(file_);
    try {
        writeFileAtomic(file_, formatHive(*tree_, rootName_));
    } catch (const std::exception& e) {
        // The tree still holds the unsaved change; the reload on the next call drops it.
        loaded_ = false;
        logHiveError("Registry hive " + file_ + " could not be saved: " + e.what());
        return false;
    }
    // Without a writable lock file, other processes see the save only through the file's stat
    // fields; a failed counter write forces this process to reload.
    if (lockFdWritable_) {
        const std::uint64_t saves = readSaveCounter() + 1;
        if (::pwrite(lockFd_, &saves, sizeof saves, 0) != sizeof saves) loaded_ = false;
    }
    // This spares the process a reparse of its own save.
    signature_ = currentSignature();
    return true;
}

} // namespace orv::platform
