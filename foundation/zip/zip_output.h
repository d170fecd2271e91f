#pragma once
// The writing side of an extraction: a file written through a temporary beside its final
// name, and a destination folder whose subfolders are created without ever passing
// through a link. Names are matched as Windows does: an existing folder or file whose
// name differs only in ASCII case is used rather than a second one made beside it.
#include "foundation/zip/zip_item_index.h"
#include "foundation/zip/zip_staging_record.h"
#include "foundation/zip/zip_types.h"
#include "platform/core/plain_file.h"
#include "platform/core/running_processes.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace orv {

// The final file appears (replacing an older file or link of that name, never writing
// through it) only on commit; otherwise the temporary is removed. It keeps its folder's
// path, which the files of one folder share, and the final name and the names of the
// files beside it in one string: thousands of staged files waiting to be moved cost
// little, however deep their folder.
class ZipFileOutput {
public:
    enum class Target { unchecked, checked };
    // Throws EFCreateError when a read-only file has the final name (unless the caller
    // checked the target itself) or the temporary can't be created. With a record, the
    // temporary (and a backup the file makes) is named in it before it is made.
    explicit ZipFileOutput(const std::string& finalPath, Target target = Target::unchecked,
                           ZipStagingRecord* record = nullptr);
    // The file name in folder, a path that ends in '/' (or is empty).
    ZipFileOutput(std::shared_ptr<const std::string> folder, std::string name, Target target,
                  ZipStagingRecord* record);
    // Puts back what a replacement not yet kept replaced; removes the temporary.
    ~ZipFileOutput();
    ZipFileOutput(const ZipFileOutput&) = delete;
    ZipFileOutput& operator=(const ZipFileOutput&) = delete;
    // What the other had to finish, remove or undo is this one's now.
    ZipFileOutput(ZipFileOutput&& other) noexcept;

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
    std::string finalPath() const { return *folder_ + paths_.substr(0, nameLength_); }
    // The replacement stays: the backup goes.
    void keepNew();
    // The final name gets back what it held before replaceKeepingOld (nothing, when it
    // held nothing); the temporary and the backup go.
    void undo();

private:
    // Where a name kept in paths_ starts; 0: none.
    using NameAt = std::uint32_t;

    void discard();
    // Keeps name after the others.
    NameAt keep(const std::string& name);
    std::string_view nameAt(NameAt at) const;
    // The file of the kept name in the final file's folder.
    std::filesystem::path beside(NameAt at) const;
    std::string cannotCreate(const std::string& reason) const;

    std::shared_ptr<const std::string> folder_; // the final file's, with its '/'
    std::string paths_;        // the final file's name, then each kept name after a NUL
    std::uint32_t nameLength_;
    NameAt temp_ = 0;          // the temporary; none once it is gone or moved
    NameAt backup_ = 0;        // the old file's backup while the replacement isn't kept
    std::optional<NameAt> plannedBackup_; // planned: the backup to make (0: none)
    bool replaced_ = false;            // the temporary took the final name, not yet kept
    bool movedAside_ = false;          // the backup is the old file itself, not a second link
    platform::FileIdentity placed_;    // the temporary's file, which takes the final name
    ZipStagingRecord* record_;
    platform::NewFile file_; // written block by block as the entry is read
};

// Safe to use from several threads at once; threads making different folders do so side
// by side. What it knows of the folders below the root is compact: a folder costs about
// 20 bytes and its name, whatever its path, so a run making hundreds of thousands of
// folders stays small.
class ZipDestination {
public:
    // Creates the folder when missing, and the record of what the run changes in it. Throws
    // EZipError (writeFailed) when root is empty, the root folder, or can't be created, or
    // the record can't be created in it. Room is made for expectedFolders folders below it.
    explicit ZipDestination(const std::string& root, std::size_t expectedFolders = 0);

    // Makes sure root/components[0]/.../components[count-1] exists as real folders,
    // creating missing ones; folder is its path. A link on the way gives unsafeEntry, a
    // file in the way or a folder that can't be created writeFailed.
    ZipResult prepareFolder(const std::vector<std::string>& components, std::size_t count, std::string& folder,
                            std::string* message);
    // The file the path of components is written to: its folder prepared as above, and in
    // it the entry of exactly the last component's name when there is one, else the single
    // entry matching it ignoring ASCII case, else that name itself. listed: whether the
    // folder held an entry of that name ignoring ASCII case when it was first listed (a
    // folder made by this destination holds none).
    ZipResult prepareFile(const std::vector<std::string>& components, std::string& target, bool& listed,
                          std::string* message);

    // The output of a file of this destination, its temporary and backup recorded.
    std::unique_ptr<ZipFileOutput> createOutput(const std::string& target, ZipFileOutput::Target check);
    // The record of what the run changes in it: each folder made is in it too.
    ZipStagingRecord& record() { return record_; }

    // Removes the folders this destination created, deepest first, where they are empty.
    void removeCreatedFolders();

private:
    using FolderId = std::uint32_t;
    static constexpr FolderId kRoot = 0;
    enum class State : std::uint8_t {
        pending, // a thread is making it safe
        ready,   // a real folder
        failed,  // the last try failed: the next entry that needs it tries again
    };
    // A folder below the root by its name in its parent, as the entries spell it (on disk
    // too unless otherNames_ holds the spelling found there).
    struct Folder {
        FolderId parent;
        std::uint32_t name; // in names_
        std::uint16_t length;
        State state;
        bool created; // made by this run, so it held nothing else when made
    };
    // The entries of a folder that was there before the run, by name ignoring ASCII case.
    struct Listing {
        std::string names;                  // each ended by a NUL
        std::vector<std::uint32_t> byName;  // offsets in names, in LessIgnoreCase order
    };

    ZipResult folderOf(const std::vector<std::string>& components, std::size_t count, FolderId& folder,
                       std::string* message);
    // Makes the pending folder id a real folder (lock held, dropped meanwhile).
    ZipResult makeSafe(std::unique_lock<std::mutex>& lock, FolderId id, std::string* message);
    std::string_view nameOf(FolderId id) const;
    std::string_view diskNameOf(FolderId id) const;
    std::string pathOf(FolderId id) const;
    std::optional<FolderId> find(FolderId parent, std::string_view name) const;
    FolderId add(FolderId parent, std::string_view name);
    const Listing& listingOf(FolderId folder);
    // The name in folder name is written as (see prepareFile), and whether the folder listed it.
    std::string existingName(FolderId folder, const std::string& name, bool* listed = nullptr);

    std::string root_;
    ZipStagingRecord record_;
    std::mutex mutex_; // over what follows
    std::condition_variable settled_; // a pending folder became ready or failed
    std::vector<Folder> folders_;     // in the order first needed: a folder after its parent
    std::string names_;
    ZipItemIndex index_;              // of folders_ by parent and name
    std::unordered_map<FolderId, std::string> otherNames_; // spelt otherwise on disk
    std::unordered_map<FolderId, Listing> listings_;
    // The folder the last file was written to: the files after it in the same folder share
    // its path (a table of every folder's would cost more than it saves in shallow ones).
    std::shared_ptr<const std::string> lastFilesFolder_;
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

    void add(std::unique_ptr<ZipFileOutput> file) { files_.push_back(std::move(*file)); }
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
    std::deque<ZipFileOutput> files_; // in blocks: no allocation of its own for each
};

} // namespace orv
