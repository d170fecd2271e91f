#pragma once
// File system stand-ins for the Windows behaviour the system relies on: names found
// ignoring case, listings in case-insensitive order, the read-only attribute, safe tree
// deletion, files in use and atomic file replacement. Paths use '/'.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/file_identity.h"

namespace orv::platform {

// Every '\' turned into '/' (paths arriving from Windows-style sources).
std::string toForwardSlashes(std::string_view path);

// The path with one '/' at its end, never a second. An empty path stays empty, so it
// can never turn into the root folder.
std::string withTrailingSeparator(std::string_view path);
// The path without its one final '/'; the root folder "/" stays as it is.
std::string withoutTrailingSeparator(std::string_view path);

// The part after the last '/' (the whole path when it has none).
std::string fileNameOf(std::string_view path);
// The part up to and including the last '/'; "" when there is none.
std::string folderOf(std::string_view path);

// The path as it exists on disk: per component the exact name when it exists, else the
// single entry that matches ignoring ASCII case. From the first component that can't
// be found (missing or ambiguous) on, the rest is kept as given, so a file about to be
// created keeps its name.
std::string resolveCaseInsensitive(std::string_view path);

// The system's "does this exist" for a name it was told: the path is resolved ignoring
// case (resolveCaseInsensitive) and a link counts as what it points to. An empty path
// names nothing, never the current folder. A file is a regular file: a FIFO or device
// in its place counts as missing, as reading it would block or never end.
bool folderExists(const std::string& path);
bool fileExists(const std::string& path);

// What a writer that packs a file needs of it, from one look at the file opened for
// reading (never blocking, so a pipe can't stall the caller). error is the errno of a
// failed open (0 when it could be opened); the rest is only set when it could.
struct FileFacts {
    int error = 0;
    bool regular = false;
    std::uint64_t size = 0;
    std::int64_t modified = 0; // seconds since 1970
    std::uint32_t mode = 0;    // type and permission bits, as stat gives them
};
FileFacts readableFileFacts(const std::string& path);

enum class EntryKinds { Files, Folders, All };

// Names (not paths) of the folder's entries, without "." and "..", sorted ignoring
// ASCII case. "Files" means everything that is not a folder; a link counts as what
// it points to. An empty mask lists all; otherwise names must match the wildcard mask.
// The folder is resolved ignoring case; a missing folder gives an empty list.
std::vector<std::string> listFolder(const std::string& folder, EntryKinds kinds,
                                    std::string_view mask = {});

// listFolder's Files and Folders of one folder in one pass, each sorted as listFolder
// sorts them; a folder reached through a link is listed apart (walkers that must not
// loop skip it). The entry types the folder records save a look at each entry.
struct FolderListing {
    std::vector<std::string> files;
    std::vector<std::string> folders;
    std::vector<std::string> linkedFolders;
};
FolderListing listFolderByKind(const std::string& folder);

// The read-only attribute is the owner-write bit. The OS doesn't enforce it for root,
// so code that honours the attribute checks isReadOnly itself.
bool isReadOnly(const std::string& path);
// Sets (clears all write bits) or clears (gives the owner write access) the attribute.
bool setReadOnly(const std::string& path, bool readOnly);
// The check every writer that replaces a whole file makes first (the replacement is a
// rename, which the folder allows whatever the file's own bits): throws orv::EFCreateError
// "Cannot create file "<path>". The file is read-only" when a read-only file stands at
// path, so it stays as it is. A missing file passes, and so does a link: the writers
// replace the link itself, never its target.
void refuseIfReadOnly(const std::string& path);

// True when path lies strictly below base (not base itself) once both have their links
// resolved. Missing trailing parts are allowed, a missing base is not.
bool isStrictlyInside(const std::string& base, const std::string& path);

// What a tree deletion does with a file that is in use (isFileInUse): delete it all the
// same, or keep it (with the folders holding it) and count the deletion as failed.
enum class FilesInUse { Delete, Keep };

// Deletes path with everything below it. Links are removed, never followed. path must
// name an entry strictly below base, written as base followed by further names (base as
// given or with its links resolved): base itself may be a link, but every folder below
// it on the way to path must be a real folder; a link on the way makes it refuse
// (returns false, touches nothing). Refuses as well when base is empty or the root
// folder. A link at path itself is removed as a link. True when nothing of path is left
// (also when it never existed).
bool deleteTree(const std::string& path, const std::string& base, FilesInUse inUse = FilesInUse::Delete);

// True when the file can't be had to oneself, as a Windows program opening it without
// sharing would find: it exists and is read-only, or it can't be opened, or another open
// file holds a lock on it (flock or fcntl, of any process), or a running process executes
// or maps it (see running_processes.h). A missing file is not in use.
bool isFileInUse(const std::string& path);
// The test of a program that opens the file for reading and writing without sharing: a
// file this user may not write counts as in use too. Write rights come from the permission
// bits for the process's user and groups, root included (as the read-only attribute), and
// a file the system won't open for writing (a read-only file system, a program being run)
// counts as well. Only a regular file can be in use; anything else counts as missing.
bool isFileInUseForWriting(const std::string& path);

// Copies a file over destination (overwriting it), with the source's permissions and
// modification time. Refuses (false, destination untouched) when the source is no regular
// file, or the destination is read-only, in use, no regular file or the source itself. The
// copy is written block by block to a temporary file in the destination's folder and
// renamed, so the destination is never half written; temporaries that earlier copies to
// the destination left when they were killed are removed (as by writeFileAtomic).
bool copyFile(const std::string& source, const std::string& destination);

// Deletes one file (a link itself, never its target). Refuses (false) a folder, a missing
// file, and a read-only or in-use file.
bool deleteFile(const std::string& path);
// deleteFile for a file below base, reached from base as deleteTree reaches its path:
// refuses as well when a link stands on the way.
bool deleteFileBelow(const std::string& path, const std::string& base);

// Finishing what a writer that was killed left below base, as the record it kept tells:
// every entry is reached from base as deleteTree reaches its path (a link on the way
// refuses), nothing is looked at for being in use (only that writer knew the files), and
// only entries this process's effective user or root owns are touched, so that a planted
// record can't reach another user's files.
struct LeftoverOutcome {
    enum Result {
        removed, // the entry is gone
        putBack, // the backup has its file's name again
        missing, // nothing has that name (done before, or never made)
        refused, // not of the kind named, a link or file on the way, or another user's
        superseded, // the name holds another file than the writer's since: left to it
        failed,  // the system refused: error tells why
    } result = refused;
    int error = 0;
};
// Removes the regular file at path (with linksToo, a link too: the link itself); with
// placed, only while it is that file, told by its birth time and generation too (superseded
// otherwise; refused when placed holds neither, as a later file couldn't be told from it).
LeftoverOutcome removeLeftoverFile(const std::string& path, const std::string& base, bool linksToo = false,
                                   const FileIdentity* placed = nullptr);
// Puts the backup at path (a regular file or a link) back under targetName in its folder:
// into that name when it is free, else over the file the writer placed there. A backup
// that is a second link of the file at the name only goes (removed); so does one whose
// name holds anything else since (superseded): the newer file stays. Refused when placed
// holds neither a birth time nor a generation.
LeftoverOutcome putBackLeftover(const std::string& path, const std::string& targetName, const std::string& base,
                                const FileIdentity& placed);
// Removes the folder at path when it is empty (failed with ENOTEMPTY when it isn't).
LeftoverOutcome removeLeftoverFolder(const std::string& path, const std::string& base);

// Appends the bytes to the file (created when missing) in one write, so the lines of two
// writers never mix. False when it can't be opened or written; never raises.
bool appendToFile(const std::string& path, std::string_view bytes) noexcept;

// Replaces the file's content atomically: temporary file in the same folder, fsync,
// rename; then the temporaries of earlier writers of the file that were killed before
// their rename are removed (those no running process holds open). On failure the old
// file is untouched, no temporary is left, and
// orv::EFCreateError (can't create) or orv::EInOutError (write/rename failed) is thrown.
// Keeps an existing file's permissions (and owner, when allowed). Does not check the
// read-only attribute.
void writeFileAtomic(const std::string& path, std::string_view bytes);
// The same for a scratch file, made again when lost: nothing waits for the disk, and no
// temporaries of killed writers are looked for.
void writeScratchFileAtomic(const std::string& path, std::string_view bytes);

} // namespace orv::platform
