#pragma once
// What an extraction leaves beside the files it writes until it ends: temporaries (an
// entry's data before its rename) and backups (a file the run replaced, kept so the run
// can put it back). A run keeps a record of them in its destination folder, each name
// written before the file is made, and removes the record when it ends. A run that was
// killed leaves its record, and the next run into that folder removes what it names.
#include "platform/core/plain_file.h"

#include <cstddef>
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>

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
// the writer's identity in its name, then one item per file, appended in one write each.
// Safe to use from several threads at once.
class ZipStagingRecord {
public:
    // Throws EZipError (writeFailed) when the record can't be created in root.
    explicit ZipStagingRecord(const std::filesystem::path& root);
    // Removes the record: whatever it names is gone by then.
    ~ZipStagingRecord();
    ZipStagingRecord(const ZipStagingRecord&) = delete;
    ZipStagingRecord& operator=(const ZipStagingRecord&) = delete;

    // Records a temporary about to be made at path (below root). False with the system's
    // reason when the record can't take it: the file must then not be made.
    bool addTemporary(const std::filesystem::path& path, std::string* reason);
    // Records a backup about to be made at path of the file named target in its folder.
    bool addBackup(const std::filesystem::path& path, const std::string& target, std::string* reason);

private:
    bool append(char kind, const std::filesystem::path& path, const std::string& target, std::string* reason);

    std::filesystem::path root_;
    std::filesystem::path file_;
    std::mutex mutex_; // over the writes
    platform::NewFile out_;
};

// Removes what runs that died left in root: for each record in root whose writer no
// longer runs (one look per record), the regular files it names that lie strictly inside
// root (reached without a link, no ".." or absolute path) and have a name of their kind;
// a backup whose file is missing is put back in its place instead. Then the record goes.
// Returns how many temporaries and backups went.
std::size_t removeLeftoversOfInterruptedRuns(const std::string& root);

// Whether name is one a run's record has (".~orvzip<pid>_<start time>_<n>.run").
bool isStagingRecordName(std::string_view name);

} // namespace orv
