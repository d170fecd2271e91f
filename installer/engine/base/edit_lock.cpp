// Locks for single edits (see edit_lock.h).
#include "installer/engine/base/edit_lock.h"

#include <stdlib.h>

#include <memory>

#include "installer/engine/base/engine_log.h"
#include "platform/core/files.h"
#include "platform/core/text_case.h"

namespace orv::installer {

namespace {

// Judged from the folder's real name, so a name spelt otherwise, or a link to it, gives
// the same kind of lock.
bool isDataFoldersOwn(const std::string& folder) {
    const std::unique_ptr<char, decltype(&::free)> real(::realpath(folder.c_str(), nullptr), &::free);
    const std::string name = platform::fileNameOf(real ? std::string(real.get()) : folder);
    return platform::equalsIgnoreCase(name, "profiles") || platform::equalsIgnoreCase(name, "registry");
}

} // namespace

EditLock::EditLock(const std::string& file) {
    const std::string named = platform::withoutTrailingSeparator(platform::folderOf(file));
    const platform::FolderLock::Waiting waiting{
        [&named] { WriteEngineLog("* Waiting for another edit in " + named + " to end"); },
        [&named] { WriteEngineLog("* The other edit in " + named + " ended: going on"); }};
    const std::string folder = platform::FolderLock::folderHolding(file);
    if (!isDataFoldersOwn(folder)) {
        lock_.emplace(folder, waiting);
        return;
    }
    lock_.emplace(folder, kEditLockFile, waiting);
    if (const std::string reason = lock_->unfitFileReason(); !reason.empty())
        WriteEngineLog("* Going on without the edit lock in " + named + ": " + reason);
}

} // namespace orv::installer
