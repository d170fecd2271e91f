#pragma once
// A reader of the data folder holding locks: a process of another user who may read the
// folders but not write them, holding every lock it can get there until it is let go.
#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace orv::installer::testing {

inline constexpr uid_t kNobody = 65534;

class ReaderLocks {
public:
    // As user kNobody (root needed): a flock on each folder itself, then on each file,
    // opened for reading (what any reader may open, following links).
    ReaderLocks(const std::vector<std::string>& folders, const std::vector<std::string>& files);
    ~ReaderLocks() { letGo(); }
    ReaderLocks(const ReaderLocks&) = delete;
    ReaderLocks& operator=(const ReaderLocks&) = delete;

    // Per folder, then per file: 0 when the reader holds its lock, else the errno of the
    // opening or the flock that failed.
    const std::vector<int>& grabs() const { return grabs_; }
    int folderGrab(std::size_t i) const { return grabs_.at(i); }
    int fileGrab(std::size_t i) const { return grabs_.at(folders_ + i); }

    // Ends the process, and with it its locks.
    void letGo();

private:
    pid_t pid_ = -1;
    int release_ = -1;
    std::size_t folders_ = 0;
    std::vector<int> grabs_;
};

// Lets others enter every folder from folder up to upTo, so that a reader reaches it.
void letOthersEnter(const std::filesystem::path& folder, const std::filesystem::path& upTo);

// The entries of a folder, as paths.
std::vector<std::string> entriesOf(const std::filesystem::path& folder);

} // namespace orv::installer::testing
