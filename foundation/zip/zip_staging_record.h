#pragma once
// The journal of an extraction: what a run changes beside the files it writes until it
// ends, so that the next run can finish what a killed one started. A run keeps a record
// in its destination folder and appends to it, each before the change it names, the
// temporaries it makes (an entry's data before its rename), the backups of the files it
// replaces, the files it adds and the folders it makes; once every file is in place it
// marks the record (before the backups go), and it removes the record when it ends.
// A killed run leaves its record, which the next run into that folder honours.
#include "platform/core/file_identity.h"
#include "platform/core/plain_file.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace orv {

enum class ZipStagingKind {
    temporary, // ".~orvzip<pid>_<n>.tmp"
    backup,    // ".~orvzip<pid>_<n>.bak"
};

// A name of the kind for a file beside others, unique in this process and apart from
// those of any other running process.
std::string newStagingName(ZipStagingKind kind);
bool isStagingName(std::string_view name, ZipStagingKind kind);

// The record of one run, ".~orvzip<pid>_<start time>_<n>.run" in the destination folder:
// the writer's identity in its name, then one item per change, each item written whole
// (alone, or in a batch). Safe to use from several threads at once.
class ZipStagingRecord {
public:
    // What one run may record, and so what a recovery reads of a record. An archive holds
    // at most 65,535 entries (without the 64-bit extension; the installer's limit). An
    // item holds a path below the folder of at most 4,095 bytes, so of at most 2,048
    // names, and a name of at most 255 bytes. An entry makes at most one folder per name
    // of its path, and a file entry gives besides a temporary and a backup or an added
    // file: at most 2,049 items an entry, and the run's end mark.
    static constexpr std::uint64_t kMostEntries = 65535;
    static constexpr std::size_t kLongestPath = 4095;
    static constexpr std::size_t kLongestName = 255;
    static constexpr std::uint64_t kMostNamesInPath = (kLongestPath + 1) / 2;
    static constexpr std::uint64_t kMostItems = kMostEntries * (kMostNamesInPath + 1) + 1;
    // An item: its kind, a path, a name and a file's identity (device, inode number, birth
    // time and generation: three 64-bit numbers, one signed, and a 32-bit one), each ended.
    static constexpr std::size_t kLongestIdentity = 20 + 1 + 20 + 1 + 20 + 1 + 10;
    static constexpr std::size_t kLongestItem = 1 + kLongestPath + 1 + kLongestName + 1 + kLongestIdentity + 1;

    // Throws EZipError (writeFailed) when the record can't be created in root.
    // mostItems: what the record takes before it refuses more (smaller in tests).
    explicit ZipStagingRecord(const std::filesystem::path& root, std::uint64_t mostItems = kMostItems);
    // Removes the record: whatever it names is settled by then.
    ~ZipStagingRecord();
    ZipStagingRecord(const ZipStagingRecord&) = delete;
    ZipStagingRecord& operator=(const ZipStagingRecord&) = delete;

    const std::filesystem::path& file() const { return file_; }

    // Items gathered to be recorded in one write (record(batch)), so that threads making
    // changes side by side don't take turns writing one item each.
    struct Batch {
        std::string bytes;
        std::size_t items = 0;
    };

    // Each records a change about to be made at path (below root), or with a batch adds
    // it to the batch. False with the reason when the record can't take it: the change
    // must then not be made. Once a write failed, none is taken any more, so that no item
    // follows a torn one.
    bool addTemporary(const std::filesystem::path& path, std::string* reason);
    // A backup of the file named target in the same folder, which the file placed (the
    // temporary about to take the name) replaces.
    bool addBackup(const std::filesystem::path& path, const std::string& target, const platform::FileIdentity& placed,
                   std::string* reason, Batch* batch = nullptr);
    // The file placed that a temporary's rename is about to add where nothing had its name.
    bool addNewFile(const std::filesystem::path& path, const platform::FileIdentity& placed, std::string* reason,
                    Batch* batch = nullptr);
    bool addFolder(const std::filesystem::path& path, std::string* reason);
    // Every file is in place: from here on the run is kept, not undone.
    bool markAllMoved(std::string* reason);
    // Records the batch's items; false when they couldn't all be written, and then none of
    // their changes may be made. The batch is empty afterwards.
    bool record(Batch& batch, std::string* reason);

private:
    bool append(char kind, const std::filesystem::path* path, const std::string& target,
                const platform::FileIdentity* placed, std::string* reason, Batch* batch = nullptr);

    std::filesystem::path root_;
    std::filesystem::path file_;
    const std::uint64_t mostItems_;
    std::mutex mutex_; // over what follows
    platform::NewFile out_;
    std::uint64_t items_ = 0;
    std::string broken_; // why the record takes nothing more
};

// What finishing the work of killed runs in a folder did.
struct ZipRecovery {
    std::size_t temporaries = 0; // temporaries removed, and backups no run needs any more
    std::size_t restored = 0;    // files an unfinished run replaced put back, and files it added removed
    std::size_t superseded = 0;  // files it placed that another file has replaced since: kept, their backups gone
    struct KeptRecord {
        std::string record; // its path
        std::string reason;
    };
    std::vector<KeptRecord> kept; // records left in place for a later run, with why
};

// Told how a recovery goes, on the thread that called it.
class ZipRecoveryListener {
public:
    virtual ~ZipRecoveryListener() = default;
    // The record of a dead run is about to be acted on: its items, and whether the run had
    // every file in place (its files are kept, not undone).
    virtual void recordStarted(const std::filesystem::path& record, std::uint64_t items, bool allMoved) = 0;
    // done of its items are settled; now and then, and once all are.
    virtual void recordProgressed(std::uint64_t done, std::uint64_t items) = 0;
};

// Finishes what runs that died left in root: each record in root whose writer no longer
// runs (one look per record) is read in pieces. A record that isn't marked is undone
// whole: every backup back over the file the run placed, every added file, temporary and
// (then, deepest first) empty folder it made gone, so root is as before that run. Only
// what the run itself left is undone: where a name holds another file than the one the
// run placed there (told by its birth time and generation too, as a later file may get its
// number), that newer file stays and the run's backup of it goes. A record that holds
// neither for a file it placed (an older version's, or where the file system gives
// neither) keeps its placed files and backups and stays, named with why; only its
// temporaries and empty folders go. A marked record loses only its temporaries and backups. Only what lies strictly inside root, is
// reached without a link and has the naming of its kind is touched, and only what this
// process's user or root owns; records of other users, with more items than a run writes
// (mostItems, smaller in tests) or not made as a run makes them are left as they are. A
// record goes once all it names is settled; otherwise it is left holding what remains,
// for a later run. The records are worked on one after the other, the items of each on
// threads as an extraction's entries are: its files in any order (each names a path of
// its own), then its folders one depth at a time. Memory holds a block of a record, a
// group of its folders (at most 4,096, or 1 MiB of paths) and a few numbers per group.
ZipRecovery recoverInterruptedRuns(const std::string& root, std::uint64_t mostItems = ZipStagingRecord::kMostItems,
                                   ZipRecoveryListener* listener = nullptr);

// Whether name is one a run's record has (".~orvzip<pid>_<start time>_<n>.run").
bool isStagingRecordName(std::string_view name);

} // namespace orv
