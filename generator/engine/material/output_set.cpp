// Outputs of one material put in place together; see output_set.h.
#include "generator/engine/material/output_set.h"

#include <filesystem>

#include "foundation/core/exceptions.h"
#include "generator/engine/base/file_helpers.h"
#include "generator/engine/material/material_files.h"
#include "platform/core/files.h"

namespace orv {

OutputSet::OutputSet(std::string outputFolder) : folder_(std::move(outputFolder)) {}

void OutputSet::stage(const std::string& source, const std::string& relative) {
    // folder_ is joined without a separator, so it must end with '/'. `relative` may hold
    // sub-folders, which are created here.
    const std::string target = folder_ + relative;
    const std::string folder = platform::folderOf(target);
    if (!createFolderPath(folder)) throw EFCreateError("Can not create directory " + folder);
    // Windows refuses to write into a read-only folder or over a read-only file; so do we.
    if (platform::isReadOnly(folder)) throw EFCreateError("Cannot create file \"" + target + "\". The folder is read-only.");
    // The old file is looked up ignoring case, so a read-only "Wood.png" also blocks staging
    // "wood.png".
    if (const std::string old = findFileIn(folder, platform::fileNameOf(target));
        !old.empty() && platform::isReadOnly(old))
        throw EFCreateError("Cannot create file \"" + target + "\". The file is read-only.");
    auto file = std::make_unique<platform::StagedFile>(target, platform::Durability::content);
    file->copyFrom(source);
    // The finished temporary is kept in files_; nothing replaces the target until commit.
    file->finish();
    files_.push_back(std::move(file));
}

void OutputSet::commit() {
    // Targets are replaced in staging order. Before each one, an old file spelled in another case
    // is removed, with removal errors ignored, so the folder ends with one file of that name.
    for (const auto& file : files_) {
        const std::string& target = file->target();
        if (const std::string old = findFileIn(platform::folderOf(target), platform::fileNameOf(target));
            !old.empty() && platform::fileNameOf(old) != platform::fileNameOf(target)) {
            std::error_code ec;
            std::filesystem::remove(old, ec);
        }
        file->commit();
    }
    // Cleared only after every staged file was committed.
    files_.clear();
}

} // namespace orv
