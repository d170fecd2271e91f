// Safe output of extracted entries (see zip_output.h).
#include "foundation/zip/zip_output.h"

#include "foundation/core/step_hook.h"
#include "platform/core/files.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <functional>
#include <mutex>
#include <system_error>
#include <thread>

#include "platform/core/text_case.h"

namespace fs = std::filesystem;

namespace orv {

namespace {

// The system's wording for an errno value, as used in the messages below.
std::string errnoText(int error) { return std::generic_category().message(error); }

// Callers that want no text pass a null message.
void setMessage(std::string* message, std::string text) {
    if (message) *message = std::move(text);
}

} // namespace

// The folder is everything up to and including the last '/', the name what follows: "r/a/x.txt"
// gives "r/a/" and "x.txt". With no '/', rfind gives npos, and npos + 1 wraps to 0, so the folder
// is empty and the name is the whole path.
ZipFileOutput::ZipFileOutput(const std::string& finalPath, Target target, ZipStagingRecord* record)
    : ZipFileOutput(std::make_shared<const std::string>(finalPath, 0, finalPath.rfind('/') + 1),
                    finalPath.substr(finalPath.rfind('/') + 1), target, record) {}

ZipFileOutput::ZipFileOutput(std::shared_ptr<const std::string> folder, std::string name, Target target,
                             ZipStagingRecord* record)
    : folder_(std::move(folder)), paths_(std::move(name)), nameLength_(static_cast<std::uint32_t>(paths_.size())),
      record_(record) {
    // Only unchecked targets are looked at here; a checked target was already judged by the
    // caller.
    if (target == Target::unchecked) platform::refuseIfReadOnly(finalPath());
    int error = 0;
    std::string reason;
    // Up to 100 tries, each with a fresh staging name. A name that already exists (EEXIST) leads
    // to another try; any other creation failure, or a record that won't take the name, ends the
    // loop. The temporary is named in the record before it is created, so a recovery can find a
    // file that a killed run left behind.
    for (int attempt = 0; attempt < 100 && !file_.isOpen(); ++attempt) {
        // Drops the names kept by the previous try, so that paths_ again holds only the final name
        // before keep appends the next one.
        paths_.resize(nameLength_); // an earlier try's name goes
        temp_ = keep(newStagingName(ZipStagingKind::temporary));
        const fs::path temporary = beside(temp_);
        if (record_ && !record_->addTemporary(temporary, &reason)) break;
        if (!file_.create(temporary.string(), error) && error != EEXIST) break; // exclusive: never through a link
    }
    // What takes the final name is this very file: a recovery acts only while it's there.
    if (file_.isOpen() && !file_.identity(placed_)) {
        error = errno;
        discard();
    }
    // A reason from the record is preferred over errno. If all 100 tries met EEXIST, the message
    // is EEXIST's text.
    if (!file_.isOpen()) {
        temp_ = 0;
        throw EFCreateError(cannotCreate(reason.empty() ? errnoText(error) : reason));
    }
}

// The exchanges leave the other with no temporary, no backup and no flags set, so its destructor
// neither undoes nor removes anything. Only this object acts on the files from now on.
ZipFileOutput::ZipFileOutput(ZipFileOutput&& other) noexcept
    : folder_(other.folder_), paths_(std::move(other.paths_)), nameLength_(other.nameLength_),
      temp_(std::exchange(other.temp_, 0)), backup_(std::exchange(other.backup_, 0)),
      plannedBackup_(std::exchange(other.plannedBackup_, std::nullopt)),
      replaced_(std::exchange(other.replaced_, false)), movedAside_(std::exchange(other.movedAside_, false)),
      placed_(other.placed_), record_(other.record_), file_(std::move(other.file_)) {}

// A replacement that was never kept is put back first, then any temporary left behind is removed.
ZipFileOutput::~ZipFileOutput() {
    if (replaced_) undo();
    discard();
}

// The NUL goes in first, so the offset returned is at least nameLength_ + 1 and never 0, which
// means none. Each name also ends at the next NUL or at the end of the string. Example: "c.txt"
// followed by keep("t1") gives "c.txt\0t1" and returns 6.
ZipFileOutput::NameAt ZipFileOutput::keep(const std::string& name) {
    paths_ += '\0';
    const auto at = static_cast<NameAt>(paths_.size());
    paths_ += name;
    return at;
}

// A string_view built from a bare char pointer stops at the first NUL, so only the one kept name
// is read.
std::string_view ZipFileOutput::nameAt(NameAt at) const { return std::string_view(paths_.c_str() + at); }

fs::path ZipFileOutput::beside(NameAt at) const {
    std::string path = *folder_;
    path += nameAt(at);
    return path;
}

std::string ZipFileOutput::cannotCreate(const std::string& reason) const {
    return "Cannot create file \"" + finalPath() + "\". " + reason;
}

bool ZipFileOutput::write(const char* data, std::size_t size) { return file_.write(data, size); }

// The error recorded by the file's last failed write.
std::string ZipFileOutput::writeFailure() const { return errnoText(file_.writeError()); }

bool ZipFileOutput::commit(std::int64_t modified, std::string* message) {
    return finish(modified, message) && moveIntoPlace(message);
}

// The modification time is set before close, and a failure to set it is ignored. A failing close
// means data was lost, so the temporary goes.
bool ZipFileOutput::finish(std::int64_t modified, std::string* message) {
    if (modified > 0) file_.setModified(modified); // the data is what counts
    if (!file_.close()) {
        setMessage(message, "Cannot write file \"" + finalPath() + "\"");
        discard();
        return false;
    }
    return true;
}

bool ZipFileOutput::moveIntoPlace(std::string* message) {
    std::error_code ec;
    // The rename has no separate step where the final name is missing.
    fs::rename(beside(temp_), finalPath(), ec); // replaces a file or link of that name itself
    if (ec) {
        setMessage(message, cannotCreate(ec.message()));
        discard();
        return false;
    }
    // The temporary now carries the final name, so neither discard nor the destructor may remove
    // it.
    temp_ = 0;
    return true;
}

// symlink_status looks at a link at the final name itself, not at what it points to. A type of
// none means the status couldn't be read. Anything other than a folder or a missing name gets a
// backup name, recorded together with the final name and placed_. A missing name is recorded as a
// new file. A planned backup of 0 means there is nothing to keep.
bool ZipFileOutput::planReplacement(ZipStagingRecord::Batch* batch, std::string* message) {
    const auto failed = [&](const std::string& reason) {
        setMessage(message, cannotCreate(reason));
        return false;
    };
    std::error_code ec;
    const fs::file_status old = fs::symlink_status(finalPath(), ec);
    if (old.type() == fs::file_type::none) return failed(ec.message());
    if (fs::is_directory(old)) return failed("A folder has that name");
    NameAt backup = 0;
    std::string reason;
    if (old.type() != fs::file_type::not_found) {
        backup = keep(newStagingName(ZipStagingKind::backup));
        if (record_ && !record_->addBackup(beside(backup), paths_.substr(0, nameLength_),
                                           placed_, &reason, batch))
            return failed(reason);
    } else if (record_ && !record_->addNewFile(fs::path(finalPath()), placed_, &reason, batch)) {
        return failed(reason);
    }
    plannedBackup_ = backup;
    return true;
}

bool ZipFileOutput::replaceKeepingOld(std::string* message) {
    const auto failed = [&](const std::string& reason) {
        setMessage(message, cannotCreate(reason));
        return false;
    };
    // With no plan made beforehand (no batch), the plan is made here.
    if (!plannedBackup_ && !planReplacement(nullptr, message)) return false;
    const NameAt backup = *plannedBackup_;
    // Reset so that each plan serves exactly one replacement.
    plannedBackup_.reset();
    std::error_code ec;
    const fs::path finalFile(finalPath());
    if (backup != 0) {
        const fs::path backupFile = beside(backup);
        // First choice: a second link, so that the old file stays at the final name until the
        // rename below replaces it. The fallback applies only where the file system refuses
        // another link. That fallback leaves the final name empty for a moment, and movedAside_
        // tells undo that it must rename the backup back.
        fs::create_hard_link(finalFile, backupFile, ec); // of a link, the link itself
        if (ec == std::errc::operation_not_permitted || ec == std::errc::not_supported ||
            ec == std::errc::too_many_links) {
            fs::rename(finalFile, backupFile, ec); // no second link here: the old file itself steps aside
            movedAside_ = !ec;
        }
        if (ec) return failed(ec.message());
        // Set before the rename below, so that undo deals with the backup even when that rename
        // fails.
        backup_ = backup;
    }
    // From here the old file survives only under the backup name (or nowhere, if there was none).
    // replaced_ tells undo which case applies.
    fs::rename(beside(temp_), finalFile, ec);
    if (ec) return failed(ec.message());
    temp_ = 0;
    replaced_ = true;
    // A hook for tests to observe progress or stop a run.
    reachedStep("staged file moved");
    return true;
}

void ZipFileOutput::keepNew() {
    std::error_code ec;
    // Removal errors are ignored; keeping the new file does not depend on the backup's removal.
    if (backup_ != 0) fs::remove(beside(backup_), ec);
    backup_ = 0;
    replaced_ = movedAside_ = false;
    reachedStep("staged file kept");
}

// There are three cases. With a backup and the new file in place (or the old one moved aside), the
// backup is renamed back. With a backup but no rename yet, the old file still holds the final name
// and only the second link goes. With no backup but a replacement made, the new file is removed.
void ZipFileOutput::undo() {
    std::error_code ec;
    if (backup_ != 0) {
        // Back over the new file; when that fails the backup stays, the old file's only copy.
        if (replaced_ || movedAside_) fs::rename(beside(backup_), finalPath(), ec);
        else fs::remove(beside(backup_), ec); // a second link of the file still in place
    } else if (replaced_) {
        fs::remove(finalPath(), ec); // there was none
    }
    if (replaced_ || movedAside_) reachedStep("staged file undone");
    backup_ = 0;
    replaced_ = movedAside_ = false;
    discard();
}

// Errors are ignored. temp_ is zeroed so a second call does nothing.
void ZipFileOutput::discard() {
    if (file_.isOpen()) file_.close();
    if (temp_ != 0) {
        std::error_code ec;
        fs::remove(beside(temp_), ec);
        temp_ = 0;
    }
}

namespace {

// The root checked and created before its record is made in it.
std::string createdRoot(const std::string& root) {
    // An empty root is refused. So is one that normalizes to its own root path, such as "/" or
    // "//", which would extract over the whole file system.
    const fs::path folder(root);
    if (root.empty() || folder.lexically_normal() == folder.root_path())
        throw EZipError(ZipResult::writeFailed, "Refusing to extract into \"" + root + "\"");
    std::error_code ec;
    // create_directories succeeds when the folder already exists. A file in the way is caught by
    // the is_directory check.
    fs::create_directories(folder, ec);
    if (ec || !fs::is_directory(folder))
        throw EZipError(ZipResult::writeFailed,
                        "Cannot create folder \"" + root + "\". " + (ec ? ec.message() : "Not a folder"));
    return root;
}

} // namespace

// Members are built in declaration order, so root_ exists and is checked before record_ is made in
// it. record_ is given the root as passed, before the trailing '/' is stripped.
ZipDestination::ZipDestination(const std::string& root, std::size_t expectedFolders)
    : root_(createdRoot(root)), record_(root_), index_(expectedFolders) {
    // A root given with a trailing separator: the paths below it get one separator.
    while (root_.size() > 1 && root_.back() == '/') root_.pop_back();
    // Made here, on the thread that starts the run, not bit by bit on the threads that
    // add folders: their heaps stay small.
    folders_.reserve(expectedFolders + 1);
    // The root is entry 0 (kRoot), already ready. created is false, so files and folders directly
    // in it are matched against a listing of the disk.
    folders_.push_back(Folder{kRoot, 0, 0, State::ready, false});
}

// Consecutive files in one folder share one folder string: "r/a/x" then "r/a/y" both use "r/a/".
// lastFilesFolder_ is shared between threads, so it is read and replaced under the mutex.
std::unique_ptr<ZipFileOutput> ZipDestination::createOutput(const std::string& target, ZipFileOutput::Target check) {
    const std::size_t nameStart = target.rfind('/') + 1;
    std::shared_ptr<const std::string> folder;
    {
        const std::lock_guard lock(mutex_);
        if (!lastFilesFolder_ || std::string_view(target).substr(0, nameStart) != *lastFilesFolder_)
            lastFilesFolder_ = std::make_shared<const std::string>(target, 0, nameStart);
        folder = lastFilesFolder_;
    }
    // Each output records its temporary and backup in the destination's record.
    return std::make_unique<ZipFileOutput>(std::move(folder), target.substr(nameStart), check, &record_);
}

ZipResult ZipDestination::prepareFolder(const std::vector<std::string>& components, std::size_t count,
                                        std::string& folder, std::string* message) {
    FolderId id = kRoot;
    const ZipResult prepared = folderOf(components, count, id, message);
    if (prepared != ZipResult::ok) return prepared;
    const std::lock_guard lock(mutex_);
    // pathOf reads folders_ and otherNames_, which other threads may be growing, so it runs under
    // the lock.
    folder = pathOf(id);
    return ZipResult::ok;
}

ZipResult ZipDestination::prepareFile(const std::vector<std::string>& components, std::string& target, bool& listed,
                                      std::string* message) {
    FolderId folder = kRoot;
    // components must hold at least the file name; its last element is the name, and the rest are
    // folders.
    const ZipResult prepared = folderOf(components, components.size() - 1, folder, message);
    if (prepared != ZipResult::ok) return prepared;
    const std::lock_guard lock(mutex_);
    // existingName may fill listings_, which threads share, hence the lock.
    const std::string name = existingName(folder, components.back(), &listed);
    target = pathOf(folder);
    (target += '/') += name;
    return ZipResult::ok;
}

// Walks from the root, one component at a time. Folders already ready are passed through; missing
// or failed ones are made while other threads can go on.
ZipResult ZipDestination::folderOf(const std::vector<std::string>& components, std::size_t count, FolderId& folder,
                                   std::string* message) {
    folder = kRoot;
    std::unique_lock lock(mutex_);
    for (std::size_t i = 0; i < count; ++i) {
        std::optional<FolderId> child = find(folder, components[i]);
        // Another thread making it: its outcome counts for this entry too, but a failure,
        // which names the entry that met it, is tried again.
        while (child && folders_[*child].state == State::pending) {
            // Waiting releases the mutex. The folder is looked up again after waking, since
            // folders_ may have grown meanwhile.
            settled_.wait(lock);
            child = find(folder, components[i]);
        }
        if (child && folders_[*child].state == State::ready) {
            folder = *child;
            continue;
        }
        // A failed folder keeps its id and is tried again; only a name never seen gets a new
        // entry.
        const FolderId id = child ? *child : add(folder, components[i]);
        folders_[id].state = State::pending;
        // makeSafe drops the lock during the disk calls and takes it back before setting the
        // state.
        const ZipResult made = makeSafe(lock, id, message);
        // Waiters are woken on failure too. They see the failed state and try the folder
        // themselves.
        settled_.notify_all();
        if (made != ZipResult::ok) return made;
        folder = id;
    }
    return ZipResult::ok;
}

ZipResult ZipDestination::makeSafe(std::unique_lock<std::mutex>& lock, FolderId id, std::string* message) {
    const FolderId parent = folders_[id].parent;
    // A folder the run made held nothing: what stands in it now is the run's own, and a
    // missing name needs no look.
    const bool inNewFolder = folders_[parent].created;
    // Copied, because names_ may grow and move once the lock is dropped.
    const std::string name(nameOf(id));
    // An entry "Docs" beside an existing "docs" is made as "docs". otherNames_ keeps that spelling
    // for pathOf.
    const std::string diskName = existingName(parent, name);
    if (diskName != name) otherNames_[id] = diskName;
    const std::string folder = pathOf(parent) + '/' + diskName;
    lock.unlock();

    ZipResult result = ZipResult::ok;
    bool created = false;
    std::error_code ec;
    fs::file_status status(fs::file_type::not_found);
    // When the parent was made by this run, no look is needed: status stays not_found.
    if (!inNewFolder) status = fs::symlink_status(folder, ec);
    if (status.type() == fs::file_type::not_found) {
        // The folder is recorded before it is created, so a recovery knows of it.
        if (std::string reason; !record_.addFolder(folder, &reason)) {
            setMessage(message, "Cannot create folder \"" + folder + "\". " + reason);
            result = ZipResult::writeFailed;
        } else if (fs::create_directory(folder, ec)) {
            created = true; // made here: a real folder
        } else {
            status = fs::symlink_status(folder, ec); // another writer may have won the race
        }
    }
    // Whatever was already there must be a real folder. A link is refused as unsafe, so extraction
    // never goes through it.
    if (result == ZipResult::ok && !created) {
        if (fs::is_symlink(status)) {
            setMessage(message, "\"" + folder + "\" is a link");
            result = ZipResult::unsafeEntry;
        } else if (!fs::is_directory(status)) {
            setMessage(message, "Cannot create folder \"" + folder + "\"" + (ec ? ". " + ec.message() : std::string()));
            result = ZipResult::writeFailed;
        }
    }

    lock.lock();
    // created is kept for existingName, which needs no listing in such a folder, and for
    // removeCreatedFolders.
    folders_[id].state = result == ZipResult::ok ? State::ready : State::failed;
    folders_[id].created = created;
    return result;
}

std::string_view ZipDestination::nameOf(FolderId id) const {
    return std::string_view(names_).substr(folders_[id].name, folders_[id].length);
}

std::string_view ZipDestination::diskNameOf(FolderId id) const {
    if (const auto other = otherNames_.find(id); other != otherNames_.end()) return other->second;
    return nameOf(id);
}

// Walking parents goes from the leaf up, so the path is filled from its end. Example: root "/r"
// and folder a/b give length 6, "/r////", then "b" at 5 and "a" at 3: "/r/a/b".
std::string ZipDestination::pathOf(FolderId id) const {
    std::size_t length = root_.size();
    for (FolderId at = id; at != kRoot; at = folders_[at].parent) length += 1 + diskNameOf(at).size();
    std::string path(length, '/');
    path.replace(0, root_.size(), root_);
    for (FolderId at = id; at != kRoot; at = folders_[at].parent) {
        const std::string_view name = diskNameOf(at);
        length -= name.size();
        path.replace(length, name.size(), name);
        --length; // its separator
    }
    return path;
}

namespace {

// The parent is mixed in so that one name under different parents lands in different slots.
std::size_t folderHash(std::uint32_t parent, std::string_view name) {
    return std::hash<std::string_view>()(name) ^ (std::size_t{parent} * 0x9E3779B97F4A7C15ull);
}

} // namespace

// Items can share a hash, so a match must agree in both parent and name.
std::optional<ZipDestination::FolderId> ZipDestination::find(FolderId parent, std::string_view name) const {
    return index_.find(folderHash(parent, name),
                       [&](FolderId id) { return folders_[id].parent == parent && nameOf(id) == name; });
}

ZipDestination::FolderId ZipDestination::add(FolderId parent, std::string_view name) {
    const auto id = static_cast<FolderId>(folders_.size());
    folders_.push_back(Folder{parent, static_cast<std::uint32_t>(names_.size()), static_cast<std::uint16_t>(name.size()),
                              State::pending, false});
    names_ += name;
    // When the index grows, each folder's hash is worked out again from its parent and name.
    index_.add(folderHash(parent, name), id, [&](FolderId held) { return folderHash(folders_[held].parent, nameOf(held)); });
    return id;
}

// Each folder is listed once and then cached. A listing error just ends the listing with the names
// read so far. The offsets are sorted ignoring ASCII case so existingName can search them by
// bisection.
const ZipDestination::Listing& ZipDestination::listingOf(FolderId folder) {
    const auto [it, added] = listings_.try_emplace(folder);
    Listing& listing = it->second;
    if (added) {
        std::error_code ec;
        const std::string path = pathOf(folder);
        for (fs::directory_iterator entry(path, ec), end; !ec && entry != end; entry.increment(ec)) {
            listing.byName.push_back(static_cast<std::uint32_t>(listing.names.size()));
            (listing.names += entry->path().filename().native()) += '\0';
        }
        const auto nameAt = [&](std::uint32_t at) { return std::string_view(listing.names.c_str() + at); };
        std::sort(listing.byName.begin(), listing.byName.end(), [&](std::uint32_t a, std::uint32_t b) {
            return platform::LessIgnoreCase()(nameAt(a), nameAt(b));
        });
    }
    return listing;
}

std::string ZipDestination::existingName(FolderId folder, const std::string& name, bool* listed) {
    if (listed) *listed = false;
    // A folder made by this run held nothing, so it is not listed at all.
    if (folders_[folder].created) return name; // nothing was there
    const Listing& listing = listingOf(folder);
    const auto nameAt = [&](std::uint32_t at) { return std::string_view(listing.names.c_str() + at); };
    // first and last bound every entry equal to name ignoring case. Only a single match replaces
    // the name. With both "README" and "readme" on disk, an entry "Readme" keeps its own spelling.
    const auto first = std::lower_bound(listing.byName.begin(), listing.byName.end(), name,
                                        [&](std::uint32_t at, const std::string& wanted) {
                                            return platform::compareIgnoreCase(nameAt(at), wanted) < 0;
                                        });
    const auto last = std::upper_bound(first, listing.byName.end(), name,
                                       [&](const std::string& wanted, std::uint32_t at) {
                                           return platform::compareIgnoreCase(wanted, nameAt(at)) < 0;
                                       });
    if (listed) *listed = first != last;
    if (last - first == 1) return std::string(nameAt(*first));
    return name; // exactly that name, or several matches and none of them exact
}

void ZipDestination::removeCreatedFolders() {
    const std::lock_guard lock(mutex_);
    std::error_code ec;
    // Deepest first: a folder comes after its parent.
    for (std::size_t id = folders_.size(); id-- > 1;) {
        if (!folders_[id].created) continue;
        fs::remove(pathOf(static_cast<FolderId>(id)), ec);
        folders_[id].created = false;
    }
}

ZipResult ZipTargetCheck::check(const fs::path& target, std::string* message) {
    std::error_code ec;
    const fs::file_status status = fs::symlink_status(target, ec);
    // A missing target needs nothing. A link is replaced itself and never written through.
    if (status.type() == fs::file_type::not_found || fs::is_symlink(status)) return ZipResult::ok;
    const char* reason = nullptr;
    if (fs::is_directory(status)) reason = "A folder has that name";
    else if ((status.permissions() & fs::perms::owner_write) == fs::perms::none) reason = "The file is read-only";
    else {
        // The snapshot is taken once per check object, just before the first file is tested for
        // being in use.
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
    // The lowest failing index wins, so the message does not depend on which thread failed first.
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
        // Threads claim 32 files at a time through fetch_add. A claim past the end, or a failure
        // seen by another thread, ends the loop.
        for (std::size_t begin; !failed && (begin = next.fetch_add(kBatch)) < files_.size();) {
            const std::size_t end = std::min(begin + kBatch, files_.size());
            // The batch's backups and added files go to the record in one write first.
            ZipStagingRecord::Batch items;
            std::string why, unplanned;
            std::size_t planned = begin;
            while (planned < end && files_[planned].planReplacement(&items, &unplanned)) ++planned;
            // A record write that fails is blamed on the batch's first file.
            if (record_ && !record_->record(items, &why))
                return fail(begin, "Cannot create file \"" + files_[begin].finalPath() + "\". " + why);
            for (std::size_t i = begin; i < planned; ++i) {
                if (failed) return;
                if (!files_[i].replaceKeepingOld(&why)) return fail(i, std::move(why));
            }
            if (planned < end) return fail(planned, std::move(unplanned));
        }
    };
    {
        std::vector<std::jthread> helpers;
        // Helpers start only while there is a batch left for them. threads 4 with 70 files starts
        // helpers 1 and 2 (32 and 64 are below 70), so three threads run in all.
        for (std::size_t i = 1; i < threads && i * kBatch < files_.size(); ++i) helpers.emplace_back(moveBatches);
        // The calling thread works too. The jthreads join when the block ends.
        moveBatches();
    }
    // Marked before the first backup goes: a run killed from here on is kept, not undone.
    if (std::string why; !failed && record_ && !record_->markAllMoved(&why)) {
        failed = true;
        failure = "Cannot write file \"" + record_->file().string() + "\". " + why;
    }
    if (failed) {
        // Last moved first, so that nothing depends on which thread moved what.
        for (auto file = files_.rbegin(); file != files_.rend(); ++file) file->undo();
        files_.clear();
        setMessage(message, std::move(failure));
        return false;
    }
    // Each backup is dropped only once every file is in place and the record is marked.
    for (ZipFileOutput& file : files_) file.keepNew();
    files_.clear();
    return true;
}

} // namespace orv
