#pragma once
// The lock an edit of a file (read, change, save) holds on the file's folder, so that the
// edits of other threads and processes wait instead of losing each other's change. The
// data folders' own folders (profiles, registry) get a lock file only their writers may
// open, so a reader can't hold the edits there; the kind depends on the folder alone, so
// installations into other data folders that edit there take the same lock. Elsewhere (an
// application's etc/startup, HiCAD's folder) nothing is added to the folder: the lock is a
// flock on the folder itself, which a reader may hold too, so an edit that waits for it
// says so in the engine log. A thread holding a folder's lock takes it again without
// waiting, so an edit may hold it across the steps of another that edits there.
#include <optional>
#include <string>

#include "platform/core/folder_lock.h"

namespace orv::installer {

// The lock file of a data folder's own folders.
inline constexpr const char* kEditLockFile = ".orvdl-edit.lock";

class EditLock {
public:
    // Waits while another edit holds the folder holding file: "* Waiting for another edit
    // in <folder> to end" when it starts waiting, "* The other edit in <folder> ended:
    // going on" when it goes on (the folder as the file was named). Without the lock file's
    // lock, as an installation without its lock, it says so: "* Going on without the edit
    // lock in <folder>: <why>" (see FolderWritersLock::unfitFileReason).
    explicit EditLock(const std::string& file);

private:
    std::optional<platform::FolderLock> lock_;
};

} // namespace orv::installer
