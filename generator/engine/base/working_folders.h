#pragma once
// The three working folders of teskgen (one material, previews, template maps). They sit
// below the temporary folder, or below the application folder when there is none, and are
// deleted at start and created by whoever needs them. A lock file beside them marks the
// instance that owns the plain names: a second running teskgen gets folder names of its
// own ("_" + its pid appended) and never wipes the first one's folders. A folder that is a
// link or belongs to another user is never used.
#include <string>
#include <string_view>

#include "platform/core/staged_file.h"

namespace orv {

struct WorkingFolderPaths {
    std::string tempFolder;        // every one ends with '/'
    std::string previewTempFolder;
    std::string bumpTempFolder;
};

class WorkingFolders {
public:
    // Chooses the folders below `base` ('/' at the end optional): `names` are the plain
    // names ("tesk_tmp", ...); the lock file is base + names.tempFolder + ".lock". Deletes
    // what is left of the chosen folders, without creating them. `ownId` makes the names of
    // a second instance (the pid in the program).
    WorkingFolders(const std::string& base, const WorkingFolderPaths& names, long ownId);
    ~WorkingFolders();
    WorkingFolders(const WorkingFolders&) = delete;
    WorkingFolders& operator=(const WorkingFolders&) = delete;

    const WorkingFolderPaths& paths() const { return paths_; }
    // True when this instance holds the lock of the plain names.
    bool ownsPlainNames() const { return lockFd_ >= 0; }

private:
    WorkingFolderPaths paths_;
    int lockFd_ = -1;
};

// <common application data>/Orvelin/TeskGenerator/
std::string teskAppDataFolder();

// Start-up: claims the working folders for this process (below the temporary folder as
// tesk_tmp/, tesk_preview_tmp/, tesk_bump_tmp/; with no temporary folder below
// teskAppDataFolder() as temp/, temp_preview/, temp_bump/), deletes their leftovers and
// sets them in engineState(). The claim lasts until the process ends.
void initWorkingFolders();

// How a file is put in place: one in a working folder of engineState() is scratch (the
// working folders are emptied after every material, and a lost file is made again), so
// nothing waits for the disk; any other file reaches the disk before it replaces the old.
platform::Durability durabilityFor(const std::string& path);
// Replaces the file's content atomically, with durabilityFor(path).
void writeWholeFile(const std::string& path, std::string_view bytes);

} // namespace orv
