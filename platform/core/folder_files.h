#pragma once
// Folders open as descriptors and the files named inside them, for walkers of whole
// trees: no path is resolved again for each entry, so the cost doesn't grow with the
// depth, and trees deeper than PATH_MAX work. The file rules are those of copyFile and
// deleteFile (files.h), except that "in use" is what one look at the machine says
// (held_files.h).
#include <sys/stat.h>

#include <string>
#include <vector>

#include "platform/core/held_files.h"

namespace orv::platform {

struct FolderEntry {
    enum class Kind { File, Folder, LinkToFolder }; // File: anything else, links included
    std::string name;
    Kind kind;
};

class OpenFolder {
public:
    // The folder at path, links followed. Throws orv::EInOutError "Cannot open folder
    // "<path>". <reason>".
    static OpenFolder open(const std::string& path);
    // The subfolder name, shown as path in messages; a link is followed only when asked.
    OpenFolder child(const std::string& name, const std::string& path, bool followLink) const;

    ~OpenFolder();
    OpenFolder(OpenFolder&& other) noexcept;
    OpenFolder& operator=(OpenFolder&& other) noexcept;
    OpenFolder(const OpenFolder&) = delete;
    OpenFolder& operator=(const OpenFolder&) = delete;

    int fd() const { return fd_; }
    const FileIdentity& identity() const { return identity_; }
    const std::string& path() const { return path_; }

    // The entries without "." and "..", sorted ignoring ASCII case (names that differ only
    // in case in byte order). Throws orv::EInOutError "Cannot read folder ..." when the
    // folder can't be listed.
    std::vector<FolderEntry> entries() const;

    // While a subfolder is worked on, a deep walk would hold one descriptor per level: the
    // folder lets go of its own when the child finds its way back to it through its ".."
    // (not when the child was reached through a link), and comeBackFrom opens it again
    // from there, checking it is still the same folder (throws when it was moved).
    void leaveFor(const OpenFolder& child);
    void comeBackFrom(const OpenFolder& child);

private:
    OpenFolder(int fd, std::string path);
    int fd_ = -1;
    FileIdentity identity_;
    std::string path_;
};

// The identities of the folder and of every folder above it, up to the root.
std::vector<FileIdentity> folderAndAbove(const OpenFolder& folder);

// Clears the read-only attribute of the entry (setReadOnly(false)); a link is followed
// only when asked. False only when it was read-only and stays so.
bool clearReadOnlyAt(int folder, const std::string& name, bool followLink);

// copyFile from fromName in one open folder (links followed) over toName in another,
// through a temporary beside it renamed into its place. Unlike copyFile the copy is not
// forced to the disk file by file (neither the Windows copy nor cp do; the disk would be
// waited for once per file), and earlier temporaries are left to
// removeAbandonedTemporariesAt.
bool copyFileAt(int fromFolder, const std::string& fromName, int toFolder, const std::string& toName,
                HeldFiles& held);

// deleteFile of the entry name in an open folder (a link itself).
bool deleteFileAt(int folder, const std::string& name, HeldFiles& held);

// Removes the temporaries of killed copies to any of targets from the folder, whose entry
// names are given (one listing serves a whole folder): regular files no running process
// holds open.
void removeAbandonedTemporariesAt(int folder, const std::vector<std::string>& entryNames,
                                  const std::vector<std::string>& targets);

} // namespace orv::platform
