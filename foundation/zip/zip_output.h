#pragma once
// The writing side of an extraction: a file written through a temporary beside its final
// name, and a destination folder whose subfolders are created without ever passing
// through a link. Names are matched as Windows does: an existing folder or file whose
// name differs only in ASCII case is used rather than a second one made beside it.
#include "foundation/zip/zip_types.h"
#include "platform/core/plain_file.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace orv {

// The final file appears (replacing an older file or link of that name, never writing
// through it) only on commit; otherwise the temporary is removed.
class ZipFileOutput {
public:
    // Throws EFCreateError when a read-only file has the final name or the temporary
    // can't be created.
    explicit ZipFileOutput(std::filesystem::path finalPath);
    ~ZipFileOutput();
    ZipFileOutput(const ZipFileOutput&) = delete;
    ZipFileOutput& operator=(const ZipFileOutput&) = delete;

    bool write(const char* data, std::size_t size);
    // Gives the file the modification time (when > 0) and moves it to its final name.
    bool commit(std::int64_t modified, std::string* message);

private:
    void discard();

    std::filesystem::path finalPath_;
    std::filesystem::path tempPath_;
    platform::NewFile file_; // written block by block as the entry is read
};

class ZipDestination {
public:
    // Creates the folder when missing. Throws EZipError (writeFailed) when root is empty,
    // the root folder, or can't be created.
    explicit ZipDestination(const std::string& root);

    // Makes sure root/components[0]/.../components[count-1] exists as real folders,
    // creating missing ones. A link on the way gives unsafeEntry, a file in the way or a
    // folder that can't be created writeFailed.
    ZipResult prepareFolder(const std::vector<std::string>& components, std::size_t count,
                            std::filesystem::path& folder, std::string* message);

    // The name to write name under inside folder (one prepareFolder gave): the entry of
    // exactly that name when there is one, else the single entry matching it ignoring
    // ASCII case, else name itself.
    std::string existingName(const std::filesystem::path& folder, const std::string& name);

private:
    // A folder's entries by their lower-case names; listed once, on first use, when the
    // temporaries that killed extractions left in it are removed.
    using FolderIndex = std::unordered_map<std::string, std::vector<std::string>>;
    FolderIndex& indexOf(const std::filesystem::path& folder);
    // Removes a temporary of ZipFileOutput's naming unless a running process holds it.
    static bool removeAbandonedTemporary(const std::filesystem::path& path);

    std::filesystem::path root_;
    std::unordered_map<std::string, std::filesystem::path> checked_; // relative folder -> folder made safe
    std::unordered_map<std::string, FolderIndex> indexes_;
};

} // namespace orv
