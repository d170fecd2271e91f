#pragma once
// The writing side of an extraction: a file written through a temporary beside its final
// name, and a destination folder whose subfolders are created without ever passing
// through a link. Names are matched as Windows does: an existing folder or file whose
// name differs only in ASCII case is used rather than a second one made beside it.
#include "foundation/zip/zip_staging_record.h"
#include "foundation/zip/zip_types.h"
#include "platform/core/plain_file.h"
#include "platform/core/running_processes.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace orv {

// The final file appears (replacing an older file or link of that name, never writing
// through it) only on commit; otherwise the temporary is removed.
class ZipFileOutput {
public:
    enum class Target { unchecked, checked };
    // Throws EFCreateError when a read-only file has the final name (unless the caller
    // checked the target itself) or the temporary can't be created. With a record, the
    // temporary (and a backup the file makes) is named in it before it is made.
    explicit ZipFileOutput(std::filesystem::path finalPath, Target target = Target::unchecked,
                           ZipStagingRecord* record = nullptr);
    // Puts back what a replacement not yet kept replaced; removes the temporary.
    ~ZipFileOutput();
    ZipFileOutput(const ZipFileOutput&) = delete;
    ZipFileOutput& operator=(const ZipFileOutput&) = delete;

    bool write(const char* data, std::size_t size);
    // Why the last write failed, in the system's words ("No space left on device").
    std::string writeFailure() const;
    // finish, then moveIntoPlace.
    bool commit(std::int64_t modified, std::string* message);
    // Gives the temporary the modification time (when > 0) and closes it; false when its
    // data didn't all reach the file (the temporary is then removed).
    bool finish(std::int64_t modified, std::string* message);
    // Moves the finished temporary to the final name.
    bool moveIntoPlace(std::string* message);

    // A replacement that can be undone: the file at the final name is kept under a backup
    // name beside it (a second link to it, or where the file system has none, the file
    // itself moved aside), then the finished temporary takes the final name. False with
    // the file and the system's reason in message; undo() then puts the old file back.
    bool replaceKeepingOld(std::string* message);
    // replaceKeepingOld's first half, for several files whose items go to the record in
    // one write: looks at what has the final name and adds to batch the backup to make or
    // the file to add. The batch must be recorded before replaceKeepingOld.
    bool planReplacement(ZipStagingRecord::Batch* batch, std::string* message);
    const std::filesystem::path& finalPath() const { return finalPath_; }
    // The replacement stays: the backup goes.
    void keepNew();
    // The final name gets back what it held before replaceKeepingOld (nothing, when it
    // held nothing); the temporary and the backup go.
    void undo();

private:
    void discard();

    std::filesystem::path finalPath_;
    std::filesystem::path tempPath_;
    std::filesystem::path backupPath_; // the old file's backup while the replacement isn't kept
    std::optional<std::filesystem::path> plannedBackup_; // planned: the backup to make (empty: none)
    bool replaced_ = false;            // the temporary took the final name, not yet kept
    bool movedAside_ = false;          // the backup is the old file itself, not a second link
    platform::FileIdentity placed_;    // the temporary's file, which takes the final name
    ZipStagingRecord* record_;
    platform::NewFile file_; // written block by block as the entry is read
};

// Safe to use from several threads at once.
class ZipDestination {
public:
    // Creates the folder when missing, and the record of what the run changes in it. Throws
    // EZipError (writeFailed) when root is empty, the root folder, or can't be created, or
    // the record can't be created in it.
    explicit ZipDestination(const std::string& root);

    // Makes sure root/components[0]/.../components[count-1] exists as real folders,
    // creating missing ones. A link on the way gives unsafeEntry, a file in the way or a
    // folder that can't be created writeFailed.
    ZipResult prepareFolder(const std::vector<std::string>& components, std::size_t count,
                            std::filesystem::path& folder, std::string* message);
    // The file the path of components is written to: its folder prepared as above, and in
    // it the entry of exactly the last component's name when there is one, else the single
    // entry matching it ignoring ASCII case, else that name itself. listed: whether the
    // folder held an entry of that name ignoring ASCII case when it was first listed (a
    // folder made by this destination holds none).
    ZipResult prepareFile(const std::vector<std::string>& components, std::filesystem::path& target, bool& listed,
                          std::string* message);

    // The output of a file of this destination, its temporary and backup recorded.
    std::unique_ptr<ZipFileOutput> createOutput(const std::filesystem::path& target, ZipFileOutput::Target check);
    // The record of what the run changes in it: each folder made is in it too.
    ZipStagingRecord& record() { return record_; }

    // Removes the folders this destination created, deepest first, where they are empty.
    void removeCreatedFolders();

private:
    // A folder's entries by their lower-case names; listed once, on first use.
    using FolderIndex = std::unordered_map<std::string, std::vector<std::string>>;
    ZipResult prepareFolderLocked(const std::vector<std::string>& components, std::size_t count,
                                  std::filesystem::path& folder, std::string* message);
    FolderIndex& indexOf(const std::filesystem::path& folder);
    std::string existingName(const std::filesystem::path& folder, const std::string& name);
    std::filesystem::path root_;
    ZipStagingRecord record_;
    std::mutex mutex_; // over what follows
    std::unordered_map<std::string, std::filesystem::path> checked_; // relative folder -> folder made safe
    std::unordered_map<std::string, FolderIndex> indexes_;
    std::vector<std::filesystem::path> created_; // in the order they were made
};

// Whether an entry may replace what stands at its target, for one thread: a folder can't
// be replaced, nor a read-only file or one in use; a link is replaced itself.
class ZipTargetCheck {
public:
    // writeFailed with the reason in message when the target can't be replaced.
    ZipResult check(const std::filesystem::path& target, std::string* message);

private:
    // One look at the running processes, taken on this thread for the first file in the way.
    std::optional<platform::RunningProcessSnapshot> running_;
};

// The files of an extraction that is all or nothing: every entry is written and checked
// in a temporary beside its target, and the temporaries are moved into place only once
// all of them are. With this object go the temporaries not moved, and a file moved but
// not kept is undone.
class ZipStagedFiles {
public:
    // With the record of the run, which is marked once every file is in place.
    explicit ZipStagedFiles(ZipStagingRecord* record = nullptr) : record_(record) {}
    ZipStagedFiles(const ZipStagedFiles&) = delete;
    ZipStagedFiles& operator=(const ZipStagedFiles&) = delete;

    void add(std::unique_ptr<ZipFileOutput> file) { files_.push_back(std::move(file)); }
    // Moves every staged file into place, on up to threads threads, keeping each file it
    // replaces until all are in place, then marks the record and drops the old files. At
    // the first that can't be moved (or a mark that can't be written) the others stop,
    // and every file moved is undone (the old file back, or the new one removed): false
    // with the message of the first in the order added that couldn't be moved. Steps for
    // orv::reachedStep: "staged file moved" after each file taken into place, "staged
    // file kept" after each old file dropped, "staged file undone" after each file put back.
    bool moveIntoPlace(std::size_t threads, std::string* message);

private:
    ZipStagingRecord* record_;
    std::vector<std::unique_ptr<ZipFileOutput>> files_;
};

} // namespace orv
