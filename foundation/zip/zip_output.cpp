// Safe output of extracted entries (see zip_output.h).
#include "foundation/zip/zip_output.h"

#include "foundation/core/step_hook.h"
#include "platform/core/files.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <mutex>
#include <system_error>
#include <thread>

#include "platform/core/text_case.h"

namespace fs = std::filesystem;

namespace orv {

namespace {

std::string errnoText(int error) { return std::generic_category().message(error); }

void setMessage(std::string* message, std::string text) {
    if (message) *message = std::move(text);
}

} // namespace

ZipFileOutput::ZipFileOutput(fs::path finalPath, Target target, ZipStagingRecord* record)
    : finalPath_(std::move(finalPath)), record_(record) {
    if (target == Target::unchecked) platform::refuseIfReadOnly(finalPath_.string());
    const fs::path folder = finalPath_.parent_path();
    int error = 0;
    std::string reason;
    for (int attempt = 0; attempt < 100 && !file_.isOpen(); ++attempt) {
        tempPath_ = folder / newStagingName(ZipStagingKind::temporary);
        if (record_ && !record_->addTemporary(tempPath_, &reason)) break;
        if (!file_.create(tempPath_.string(), error) && error != EEXIST) break; // exclusive: never through a link
    }
    // What takes the final name is this very file: a recovery acts only while it's there.
    if (file_.isOpen() && !file_.identity(placed_)) {
        error = errno;
        discard();
    }
    if (!file_.isOpen()) {
        tempPath_.clear();
        throw EFCreateError("Cannot create file \"" + finalPath_.string() + "\". " +
                            (reason.empty() ? errnoText(error) : reason));
    }
}

ZipFileOutput::~ZipFileOutput() {
    if (replaced_) undo();
    discard();
}

bool ZipFileOutput::write(const char* data, std::size_t size) { return file_.write(data, size); }

std::string ZipFileOutput::writeFailure() const { return errnoText(file_.writeError()); }

bool ZipFileOutput::commit(std::int64_t modified, std::string* message) {
    return finish(modified, message) && moveIntoPlace(message);
}

bool ZipFileOutput::finish(std::int64_t modified, std::string* message) {
    if (modified > 0) file_.setModified(modified); // the data is what counts
    if (!file_.close()) {
        setMessage(message, "Cannot write file \"" + finalPath_.string() + "\"");
        discard();
        return false;
    }
    return true;
}

bool ZipFileOutput::moveIntoPlace(std::string* message) {
    std::error_code ec;
    fs::rename(tempPath_, finalPath_, ec); // replaces a file or link of that name itself
    if (ec) {
        setMessage(message, "Cannot create file \"" + finalPath_.string() + "\". " + ec.message());
        discard();
        return false;
    }
    tempPath_.clear();
    return true;
}

bool ZipFileOutput::planReplacement(ZipStagingRecord::Batch* batch, std::string* message) {
    const auto failed = [&](const std::string& reason) {
        setMessage(message, "Cannot create file \"" + finalPath_.string() + "\". " + reason);
        return false;
    };
    std::error_code ec;
    const fs::file_status old = fs::symlink_status(finalPath_, ec);
    if (old.type() == fs::file_type::none) return failed(ec.message());
    if (fs::is_directory(old)) return failed("A folder has that name");
    fs::path backup;
    std::string reason;
    if (old.type() != fs::file_type::not_found) {
        backup = finalPath_.parent_path() / newStagingName(ZipStagingKind::backup);
        if (record_ && !record_->addBackup(backup, finalPath_.filename().string(), placed_, &reason, batch))
            return failed(reason);
    } else if (record_ && !record_->addNewFile(finalPath_, placed_, &reason, batch)) {
        return failed(reason);
    }
    plannedBackup_ = std::move(backup);
    return true;
}

bool ZipFileOutput::replaceKeepingOld(std::string* message) {
    const auto failed = [&](const std::string& reason) {
        setMessage(message, "Cannot create file \"" + finalPath_.string() + "\". " + reason);
        return false;
    };
    if (!plannedBackup_ && !planReplacement(nullptr, message)) return false;
    const fs::path backup = std::move(*plannedBackup_);
    plannedBackup_.reset();
    std::error_code ec;
    if (!backup.empty()) {
        fs::create_hard_link(finalPath_, backup, ec); // of a link, the link itself
        if (ec == std::errc::operation_not_permitted || ec == std::errc::not_supported ||
            ec == std::errc::too_many_links) {
            fs::rename(finalPath_, backup, ec); // no second link here: the old file itself steps aside
            movedAside_ = !ec;
        }
        if (ec) return failed(ec.message());
        backupPath_ = backup;
    }
    fs::rename(tempPath_, finalPath_, ec);
    if (ec) return failed(ec.message());
    tempPath_.clear();
    replaced_ = true;
    reachedStep("staged file moved");
    return true;
}

void ZipFileOutput::keepNew() {
    std::error_code ec;
    if (!backupPath_.empty()) fs::remove(backupPath_, ec);
    backupPath_.clear();
    replaced_ = movedAside_ = false;
    reachedStep("staged file kept");
}

void ZipFileOutput::undo() {
    std::error_code ec;
    if (!backupPath_.empty()) {
        // Back over the new file; when that fails the backup stays, the old file's only copy.
        if (replaced_ || movedAside_) fs::rename(backupPath_, finalPath_, ec);
        else fs::remove(backupPath_, ec); // a second link of the file still in place
    } else if (replaced_) {
        fs::remove(finalPath_, ec); // there was none
    }
    if (replaced_ || movedAside_) reachedStep("staged file undone");
    backupPath_.clear();
    replaced_ = movedAside_ = false;
    discard();
}

void ZipFileOutput::discard() {
    if (file_.isOpen()) file_.close();
    if (!tempPath_.empty()) {
        std::error_code ec;
        fs::remove(tempPath_, ec);
        tempPath_.clear();
    }
}

namespace {

// The root checked and created before its record is made in it.
fs::path createdRoot(const std::string& root) {
    const fs::path folder(root);
    if (root.empty() || folder.lexically_normal() == folder.root_path())
        throw EZipError(ZipResult::writeFailed, "Refusing to extract into \"" + root + "\"");
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec || !fs::is_directory(folder))
        throw EZipError(ZipResult::writeFailed,
                        "Cannot create folder \"" + root + "\". " + (ec ? ec.message() : "Not a folder"));
    return folder;
}

} // namespace

ZipDestination::ZipDestination(const std::string& root) : root_(createdRoot(root)), record_(root_) {}

std::unique_ptr<ZipFileOutput> ZipDestination::createOutput(const fs::path& target, ZipFileOutput::Target check) {
    return std::make_unique<ZipFileOutput>(target, check, &record_);
}

ZipResult ZipDestination::prepareFolder(const std::vector<std::string>& components, std::size_t count,
                                        fs::path& folder, std::string* message) {
    const std::lock_guard lock(mutex_);
    return prepareFolderLocked(components, count, folder, message);
}

ZipResult ZipDestination::prepareFile(const std::vector<std::string>& components, fs::path& target, bool& listed,
                                      std::string* message) {
    const std::lock_guard lock(mutex_);
    fs::path folder;
    const ZipResult prepared = prepareFolderLocked(components, components.size() - 1, folder, message);
    if (prepared != ZipResult::ok) return prepared;
    target = folder / existingName(folder, components.back());
    listed = indexOf(folder).contains(platform::asciiLower(components.back()));
    return ZipResult::ok;
}

ZipResult ZipDestination::prepareFolderLocked(const std::vector<std::string>& components, std::size_t count,
                                              fs::path& folder, std::string* message) {
    folder = root_;
    std::string relative;
    for (std::size_t i = 0; i < count; ++i) {
        relative += components[i];
        relative += '/';
        if (const auto known = checked_.find(relative); known != checked_.end()) {
            folder = known->second;
            continue;
        }
        const fs::path parent = folder;
        folder /= existingName(parent, components[i]);

        std::error_code ec;
        fs::file_status status = fs::symlink_status(folder, ec);
        if (status.type() == fs::file_type::not_found) {
            if (std::string reason; !record_.addFolder(folder, &reason)) {
                setMessage(message, "Cannot create folder \"" + folder.string() + "\". " + reason);
                return ZipResult::writeFailed;
            }
            if (fs::create_directory(folder, ec)) {
                indexes_[folder.string()]; // new and empty: nothing to list
                created_.push_back(folder);
            }
            status = fs::symlink_status(folder, ec); // another writer may have won the race
        }
        if (fs::is_symlink(status)) {
            setMessage(message, "\"" + folder.string() + "\" is a link");
            return ZipResult::unsafeEntry;
        }
        if (!fs::is_directory(status)) {
            setMessage(message, "Cannot create folder \"" + folder.string() + "\"" +
                                    (ec ? ". " + ec.message() : std::string()));
            return ZipResult::writeFailed;
        }
        checked_.emplace(relative, folder);
    }
    return ZipResult::ok;
}

ZipDestination::FolderIndex& ZipDestination::indexOf(const fs::path& folder) {
    const auto [it, added] = indexes_.try_emplace(folder.string());
    if (added) {
        std::error_code ec;
        for (fs::directory_iterator entry(folder, ec), end; !ec && entry != end; entry.increment(ec)) {
            std::string name = entry->path().filename().string();
            it->second[platform::asciiLower(name)].push_back(std::move(name));
        }
    }
    return it->second;
}

std::string ZipDestination::existingName(const fs::path& folder, const std::string& name) {
    const FolderIndex& index = indexOf(folder);
    const auto found = index.find(platform::asciiLower(name));
    if (found == index.end()) return name;
    const std::vector<std::string>& names = found->second;
    if (names.size() == 1) return names.front();
    return name; // exactly that name, or several matches and none of them exact
}

void ZipDestination::removeCreatedFolders() {
    const std::lock_guard lock(mutex_);
    std::error_code ec;
    for (auto folder = created_.rbegin(); folder != created_.rend(); ++folder) fs::remove(*folder, ec);
    created_.clear();
}

ZipResult ZipTargetCheck::check(const fs::path& target, std::string* message) {
    std::error_code ec;
    const fs::file_status status = fs::symlink_status(target, ec);
    if (status.type() == fs::file_type::not_found || fs::is_symlink(status)) return ZipResult::ok;
    const char* reason = nullptr;
    if (fs::is_directory(status)) reason = "A folder has that name";
    else if ((status.permissions() & fs::perms::owner_write) == fs::perms::none) reason = "The file is read-only";
    else {
        if (!running_) running_.emplace();
        if (platform::isFileInUseForWriting(target.string())) reason = "The file is in use";
    }
    if (!reason) return ZipResult::ok;
    setMessage(message, "Cannot create file \"" + target.string() + "\". " + reason);
    return ZipResult::writeFailed;
}

bool ZipStagedFiles::moveIntoPlace(std::size_t threads, std::string* message) {
    constexpr std::size_t kBatch = 32; // files a thread takes at a time
    std::atomic<std::size_t> next{0};
    std::atomic<bool> failed{false};
    std::mutex mutex;
    std::size_t firstFailed = files_.size(); // under mutex
    std::string failure;
    const auto fail = [&](std::size_t i, std::string why) {
        const std::lock_guard lock(mutex);
        if (i < firstFailed) {
            firstFailed = i;
            failure = std::move(why);
        }
        failed = true; // the others stop at their next file
    };
    const auto moveBatches = [&] {
        for (std::size_t begin; !failed && (begin = next.fetch_add(kBatch)) < files_.size();) {
            const std::size_t end = std::min(begin + kBatch, files_.size());
            // The batch's backups and added files go to the record in one write first.
            ZipStagingRecord::Batch items;
            std::string why, unplanned;
            std::size_t planned = begin;
            while (planned < end && files_[planned]->planReplacement(&items, &unplanned)) ++planned;
            if (record_ && !record_->record(items, &why))
                return fail(begin, "Cannot create file \"" + files_[begin]->finalPath().string() + "\". " + why);
            for (std::size_t i = begin; i < planned; ++i) {
                if (failed) return;
                if (!files_[i]->replaceKeepingOld(&why)) return fail(i, std::move(why));
            }
            if (planned < end) return fail(planned, std::move(unplanned));
        }
    };
    {
        std::vector<std::jthread> helpers;
        for (std::size_t i = 1; i < threads && i * kBatch < files_.size(); ++i) helpers.emplace_back(moveBatches);
        moveBatches();
    }
    // Marked before the first backup goes: a run killed from here on is kept, not undone.
    if (std::string why; !failed && record_ && !record_->markAllMoved(&why)) {
        failed = true;
        failure = "Cannot write file \"" + record_->file().string() + "\". " + why;
    }
    if (failed) {
        // Last moved first, so that nothing depends on which thread moved what.
        for (auto file = files_.rbegin(); file != files_.rend(); ++file) (*file)->undo();
        files_.clear();
        setMessage(message, std::move(failure));
        return false;
    }
    for (const std::unique_ptr<ZipFileOutput>& file : files_) file->keepNew();
    files_.clear();
    return true;
}

} // namespace orv
