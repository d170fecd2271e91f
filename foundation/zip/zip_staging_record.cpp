// The journal of extraction runs, and the recovery of what killed runs left (see
// zip_staging_record.h).
#include "foundation/zip/zip_staging_record.h"

#include "foundation/core/step_hook.h"
#include "foundation/zip/zip_entry_workers.h"
#include "foundation/zip/zip_types.h"
#include "platform/core/exceptions.h"
#include "platform/core/files.h"
#include "platform/core/process.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <optional>
#include <span>
#include <system_error>
#include <thread>
#include <utility>

namespace fs = std::filesystem;

namespace orv {

namespace {

constexpr std::string_view kPrefix = ".~orvzip";
constexpr std::string_view kRecordSuffix = ".run";
// Items of a record: the kind, then its fields, each ended by a NUL (entry names never
// hold one): a path relative to the root, for a backup the name of its file, and for a
// backup or an added file the identity of the file the run places at that name, so that a
// recovery acts only on what the run itself left: "<device>:<inode>:<birth>:<generation>",
// the birth time in nanoseconds and the inode's generation, either empty where the file
// system gives none (an older version wrote "<device>:<inode>" only). Device and number alone
// don't do: a file system may give a freed number to the next file at once.
constexpr char kTemporaryItem = 't';
constexpr char kBackupItem = 'b';
constexpr char kNewFileItem = 'n';
constexpr char kFolderItem = 'd';
constexpr char kAllMovedItem = 'm'; // no fields; the last item of a run that kept its files

std::atomic<unsigned long long> serial{0};

std::string_view suffixOf(ZipStagingKind kind) { return kind == ZipStagingKind::temporary ? ".tmp" : ".bak"; }

enum class Field { path, target, identity };

constexpr Field kPathOnly[] = {Field::path};
constexpr Field kNewFileFields[] = {Field::path, Field::identity};
constexpr Field kBackupFields[] = {Field::path, Field::target, Field::identity};

// The fields of an item of the kind, in order; nullopt for no kind of a record.
std::optional<std::span<const Field>> fieldsOf(char kind) {
    switch (kind) {
    case kTemporaryItem:
    case kFolderItem: return kPathOnly;
    case kNewFileItem: return kNewFileFields;
    case kBackupItem: return kBackupFields;
    case kAllMovedItem: return std::span<const Field>{};
    default: return std::nullopt;
    }
}

std::size_t longestOf(Field field) {
    switch (field) {
    case Field::path: return ZipStagingRecord::kLongestPath;
    case Field::target: return ZipStagingRecord::kLongestName;
    case Field::identity: return ZipStagingRecord::kLongestIdentity;
    }
    return 0;
}

std::string identityText(const platform::FileIdentity& identity) {
    const auto known = [](const auto& value) { return value ? std::to_string(*value) : std::string(); };
    return std::to_string(static_cast<unsigned long long>(identity.device)) + ':' +
           std::to_string(static_cast<unsigned long long>(identity.inode)) + ':' + known(identity.birth) + ':' +
           known(identity.generation);
}

// The number that text holds whole into value; an empty text leaves value unknown.
template <typename Number>
bool readNumber(std::string_view text, std::optional<Number>& value) {
    if (text.empty()) return true;
    Number number{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (error != std::errc() || end != text.data() + text.size()) return false;
    value = number;
    return true;
}

std::optional<platform::FileIdentity> identityIn(std::string_view text) {
    std::string_view fields[4];
    std::size_t count = 0;
    for (std::size_t start = 0;; ++count) {
        const std::size_t colon = text.find(':', start);
        if (count == 4) return std::nullopt;
        fields[count] = text.substr(start, colon - start);
        if (colon == std::string_view::npos) break;
        start = colon + 1;
    }
    if (++count != 2 && count != 4) return std::nullopt; // an older version's has no birth and generation
    std::optional<unsigned long long> device, inode;
    platform::FileIdentity identity;
    if (!readNumber(fields[0], device) || !device || !readNumber(fields[1], inode) || !inode ||
        (count == 4 && (!readNumber(fields[2], identity.birth) || !readNumber(fields[3], identity.generation))))
        return std::nullopt;
    identity.device = static_cast<dev_t>(*device);
    identity.inode = static_cast<ino_t>(*inode);
    return identity;
}

bool placesAFile(char kind) { return kind == kBackupItem || kind == kNewFileItem; }

// One item of a record, where it starts.
struct Item {
    char kind = 0;
    std::string path;
    std::string target;
    std::string identity;
    std::uint64_t offset = 0;

    std::string& operator[](Field field) {
        return field == Field::path ? path : field == Field::target ? target : identity;
    }
};

std::string itemBytes(Item item) {
    std::string bytes(1, item.kind);
    const auto fields = fieldsOf(item.kind);
    for (const Field field : *fields) (bytes += item[field]) += '\0';
    return bytes;
}

// The numbers between the prefix and the suffix, separated by '_'; nullopt when the name
// isn't made so or holds another count of them.
std::optional<std::vector<unsigned long long>> numbersIn(std::string_view name, std::string_view suffix,
                                                         std::size_t count) {
    if (!name.starts_with(kPrefix) || !name.ends_with(suffix)) return std::nullopt;
    name = name.substr(kPrefix.size(), name.size() - kPrefix.size() - suffix.size());
    std::vector<unsigned long long> numbers;
    while (numbers.size() < count) {
        unsigned long long number = 0;
        const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), number);
        if (error != std::errc() || end == name.data()) return std::nullopt;
        numbers.push_back(number);
        name.remove_prefix(static_cast<std::size_t>(end - name.data()));
        if (numbers.size() < count) {
            if (!name.starts_with('_')) return std::nullopt;
            name.remove_prefix(1);
        }
    }
    if (!name.empty()) return std::nullopt;
    return numbers;
}

std::string numberedName(std::initializer_list<unsigned long long> numbers, std::string_view suffix) {
    std::string name(kPrefix);
    for (const unsigned long long number : numbers) {
        if (name.size() > kPrefix.size()) name += '_';
        name += std::to_string(number);
    }
    return name += suffix;
}

std::string errnoText(int error) { return std::generic_category().message(error); }

bool isPlainName(std::string_view name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos;
}

// A relative path of plain names.
bool isPlainPath(std::string_view path) {
    if (path.empty() || path.starts_with('/')) return false;
    std::size_t start = 0;
    for (std::size_t end; (end = path.find('/', start)) != std::string_view::npos; start = end + 1)
        if (!isPlainName(path.substr(start, end - start))) return false;
    return isPlainName(path.substr(start));
}

std::string_view lastName(std::string_view path) { return path.substr(path.rfind('/') + 1); }

fs::path normalRoot(const fs::path& root) {
    fs::path normal = root.lexically_normal();
    if (!normal.has_filename() && normal.has_parent_path() && normal != normal.root_path())
        normal = normal.parent_path(); // no trailing separator: paths below it are relative to its name
    return normal;
}

// A record's items read in pieces: memory holds a block of it, whatever its size.
class RecordItems {
public:
    enum class Next { item, end, broken };

    explicit RecordItems(const platform::FileReader& file) : file_(file) {}

    // Reads on from the item at offset. A block read for it ends just past that item,
    // so that items before it are at hand too (folders are read last to first).
    bool seek(std::uint64_t offset) {
        if (offset >= start_ && offset - start_ <= block_.size()) {
            at_ = static_cast<std::size_t>(offset - start_);
            if (ended_ || block_.size() - at_ >= kLongestItem) return true;
        }
        return load(offset > kBlock - kLongestItem ? offset - (kBlock - kLongestItem) : 0, offset);
    }

    // The next item; end also for an item a killed writer cut short at the end. broken
    // with why set for a read that failed or bytes no run writes.
    Next next(Item& item) {
        if (!ended_ && block_.size() - at_ < kLongestItem && !load(start_ + at_, start_ + at_)) return Next::broken;
        if (at_ == block_.size()) return Next::end;
        item.offset = start_ + at_;
        item.kind = block_[at_];
        const auto fields = fieldsOf(item.kind);
        if (!fields) return broken(item.offset, "no item of a record starts there");
        std::size_t at = at_ + 1;
        for (const Field field : *fields) {
            const std::size_t longest = longestOf(field);
            const std::size_t seen = std::min(block_.size() - at, longest + 1);
            const void* end = std::memchr(block_.data() + at, '\0', seen);
            if (!end) {
                if (ended_ && block_.size() - at <= longest) return Next::end; // cut short
                return broken(item.offset, "an item there is longer than any a run writes");
            }
            const std::size_t length = static_cast<std::size_t>(static_cast<const char*>(end) - (block_.data() + at));
            item[field].assign(block_.data() + at, length);
            at += length + 1;
        }
        at_ = at;
        return Next::item;
    }

    std::string why;

private:
    static constexpr std::size_t kBlock = 256 * 1024;
    static constexpr std::size_t kLongestItem = ZipStagingRecord::kLongestItem;

    Next broken(std::uint64_t offset, const std::string& what) {
        why = "Not a record of an extraction: " + what + " (byte " + std::to_string(offset) + ")";
        return Next::broken;
    }

    // The block from the file's offset from on; the next item at offset next.
    bool load(std::uint64_t from, std::uint64_t next) {
        block_.resize(kBlock);
        const std::int64_t got = file_.readSomeAt(from, block_.data(), kBlock);
        if (got < 0) {
            why = "Cannot read it. " + errnoText(errno);
            block_.clear();
            start_ = next;
            at_ = 0;
            return false;
        }
        block_.resize(static_cast<std::size_t>(got));
        start_ = from;
        at_ = static_cast<std::size_t>(std::min<std::uint64_t>(next - from, block_.size()));
        ended_ = block_.size() < kBlock;
        return true;
    }

    const platform::FileReader& file_;
    std::string block_;
    std::uint64_t start_ = 0; // the block's offset in the file
    std::size_t at_ = 0;      // the next item's in the block
    bool ended_ = false;      // the block holds the rest of the file
};

// Folders of a record are worked on in groups of at most this many and of at most this
// many bytes of paths, last group first: memory holds one group.
constexpr std::size_t kFolderGroup = 4096;
constexpr std::size_t kFolderGroupBytes = std::size_t{1} << 20;

// What a record holds, seen before anything is done: its items, whether the run kept its
// files, and where each group of its folders starts (in the order they were made).
struct Survey {
    struct FolderGroup {
        std::uint64_t offset = 0;
        std::size_t folders = 0;
    };
    std::uint64_t items = 0;
    bool allMoved = false;
    // A file it placed can't be told from a later one given its number: its placed files
    // and backups are left as they are, whatever stands at their names.
    bool cantTellItsFiles = false;
    std::vector<FolderGroup> folderGroups;
};

std::optional<Survey> survey(RecordItems& items, std::uint64_t mostItems, std::string& why) {
    Survey seen;
    std::size_t groupBytes = 0;
    Item item;
    RecordItems::Next next;
    while ((next = items.next(item)) == RecordItems::Next::item) {
        if (++seen.items > mostItems) {
            why = "It holds more items than a run writes (at most " + std::to_string(mostItems) + ")";
            return std::nullopt;
        }
        if (seen.allMoved) {
            why = "Not a record of an extraction: an item follows the end (byte " + std::to_string(item.offset) + ")";
            return std::nullopt;
        }
        if (item.kind == kAllMovedItem) seen.allMoved = true;
        if (placesAFile(item.kind)) {
            const auto identity = identityIn(item.identity);
            if (identity && !identity->tellsLaterFilesApart()) seen.cantTellItsFiles = true;
        }
        if (item.kind != kFolderItem) continue;
        if (seen.folderGroups.empty() || seen.folderGroups.back().folders == kFolderGroup ||
            groupBytes + item.path.size() > kFolderGroupBytes) {
            seen.folderGroups.push_back({item.offset, 0});
            groupBytes = 0;
        }
        ++seen.folderGroups.back().folders;
        groupBytes += item.path.size();
    }
    if (next == RecordItems::Next::end) return seen;
    why = items.why;
    return std::nullopt;
}

// The folders of a group, in the order they were made.
std::vector<Item> folderGroup(RecordItems& items, const Survey::FolderGroup& group) {
    std::vector<Item> folders;
    Item item;
    if (!items.seek(group.offset)) return folders;
    while (folders.size() < group.folders && items.next(item) == RecordItems::Next::item)
        if (item.kind == kFolderItem) folders.push_back(item);
    return folders;
}

std::size_t depthOf(const Item& item) {
    return static_cast<std::size_t>(std::count(item.path.begin(), item.path.end(), '/'));
}

// Whether the item's path may be acted on: plain names below the root, for temporaries
// and backups the layer's naming, and for the files a run placed their identity.
bool isHonoured(const Item& item) {
    if (!isPlainPath(item.path)) return false;
    if (item.kind == kTemporaryItem) return isStagingName(lastName(item.path), ZipStagingKind::temporary);
    if (item.kind == kBackupItem)
        return isStagingName(lastName(item.path), ZipStagingKind::backup) && isPlainName(item.target) &&
               identityIn(item.identity);
    if (item.kind == kNewFileItem) return identityIn(item.identity).has_value();
    return true;
}

// Items of a record settled on a few threads, as an extraction writes its entries: the
// caller hands them on in batches and waits for all handed before what must follow them.
// Without threads the caller settles each batch itself.
class SettlingCrew {
public:
    using Act = std::function<void(const Item&)>;

    SettlingCrew(std::size_t threads, Act act)
        : act_(std::move(act)), mostWaiting_(2 * std::max<std::size_t>(threads, 1)) {
        try {
            for (std::size_t i = 0; i < threads; ++i) threads_.emplace_back([this] { work(); });
        } catch (...) {
            end();
            throw;
        }
    }
    ~SettlingCrew() { end(); }
    SettlingCrew(const SettlingCrew&) = delete;
    SettlingCrew& operator=(const SettlingCrew&) = delete;

    bool threaded() const { return !threads_.empty(); }

    // Waits while enough batches wait already.
    void hand(std::vector<Item> batch) {
        if (batch.empty()) return;
        if (!threaded()) {
            settle(batch);
            rethrow();
            return;
        }
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return waiting_.size() < mostWaiting_ || failure_; });
        if (failure_) std::rethrow_exception(failure_);
        waiting_.push_back(std::move(batch));
        changed_.notify_all();
    }

    // Until every batch handed is settled; raises what an act raised.
    void waitForAll() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return (waiting_.empty() && busy_ == 0) || failure_; });
        if (failure_) std::rethrow_exception(failure_);
    }

    std::uint64_t settled() const { return settled_; }

private:
    void settle(const std::vector<Item>& batch) {
        try {
            for (const Item& item : batch) {
                act_(item);
                ++settled_;
                reachedStep("leftover settled");
            }
        } catch (...) {
            const std::lock_guard lock(mutex_);
            if (!failure_) failure_ = std::current_exception();
        }
    }

    void rethrow() {
        if (failure_) std::rethrow_exception(failure_);
    }

    void work() {
        std::unique_lock lock(mutex_);
        for (;;) {
            changed_.wait(lock, [&] { return !waiting_.empty() || ending_; });
            if (waiting_.empty()) return;
            const std::vector<Item> batch = std::move(waiting_.front());
            waiting_.pop_front();
            ++busy_;
            changed_.notify_all();
            lock.unlock();
            settle(batch);
            lock.lock();
            --busy_;
            changed_.notify_all();
        }
    }

    // Batches not begun are dropped (only after a failure are any left).
    void end() {
        {
            const std::lock_guard lock(mutex_);
            ending_ = true;
            waiting_.clear();
        }
        changed_.notify_all();
        threads_.clear();
    }

    Act act_;
    const std::size_t mostWaiting_;
    std::atomic<std::uint64_t> settled_{0};
    std::mutex mutex_; // over what follows
    std::condition_variable changed_;
    std::deque<std::vector<Item>> waiting_;
    std::size_t busy_ = 0;
    bool ending_ = false;
    std::exception_ptr failure_;
    std::vector<std::jthread> threads_; // last: gone before what they use
};

// The items of a record that could not be settled, written to a record of the same
// writer that replaces it once the recovery of the record is over.
class Remainder {
public:
    Remainder(const fs::path& record, const std::vector<unsigned long long>& numbers)
        : record_(record), numbers_(numbers) {}
    // Unless finished, the record stays as it was.
    ~Remainder() {
        if (!out_.isOpen()) return;
        out_.close();
        std::error_code ec;
        fs::remove(file_, ec);
    }
    Remainder(const Remainder&) = delete;
    Remainder& operator=(const Remainder&) = delete;

    bool empty() {
        const std::lock_guard lock(mutex_);
        return why_.empty();
    }

    // From any thread.
    void keep(const Item& item, std::string why) {
        const std::lock_guard lock(mutex_);
        if (why_.empty()) why_ = std::move(why);
        if (!broken_.empty() || (!out_.isOpen() && !create())) return;
        const std::string bytes = itemBytes(item);
        if (!out_.write(bytes.data(), bytes.size())) broken_ = "Cannot write file \"" + file_ + "\". " + errnoText(errno);
    }

    // The record left in place: the remainder in place of the record, or when it could
    // not be written, the record as it was.
    ZipRecovery::KeptRecord finish() {
        if (out_.isOpen() && !out_.close() && broken_.empty()) broken_ = "Cannot write file \"" + file_ + "\"";
        std::error_code ec;
        if (!broken_.empty()) {
            if (!file_.empty()) fs::remove(file_, ec);
            return {record_.string(), why_ + " (" + broken_ + ")"};
        }
        fs::remove(record_, ec);
        return {file_, why_};
    }

private:
    bool create() {
        int error = 0;
        for (unsigned long long next = numbers_[2] + 1; next < numbers_[2] + 100; ++next) {
            file_ = (record_.parent_path() / numberedName({numbers_[0], numbers_[1], next}, kRecordSuffix)).string();
            if (out_.create(file_, error)) return true;
            if (error != EEXIST) break;
        }
        broken_ = "Cannot create file \"" + file_ + "\". " + errnoText(error);
        file_.clear();
        return false;
    }

    fs::path record_;
    std::vector<unsigned long long> numbers_; // the record's name: the writer's identity, its serial
    std::mutex mutex_; // over what follows, while threads keep items
    std::string file_;
    platform::NewFile out_;
    std::string why_;    // what the first item kept couldn't be done
    std::string broken_; // why the remainder can't replace the record
};

// Neither undone (an older file could come back over a newer one, a newer file could go)
// nor kept (the tree would be half old, half new unseen): left to a person, and said.
constexpr std::string_view kCantTellItsFiles =
    "It can't tell the files it placed from files made since at the same numbers (it holds no birth time or "
    "generation of them: an older version wrote it, or the file system gives neither), so they and its "
    "backups of the files they replaced are left as they are";

std::string leftoverFailure(const char* action, const fs::path& path, int error) {
    return std::string("Cannot ") + action + " \"" + path.string() + "\". " + errnoText(error);
}

// The outcomes of a record's items, counted from any thread.
struct Tally {
    std::atomic<std::size_t> temporaries{0};
    std::atomic<std::size_t> restored{0};
    std::atomic<std::size_t> superseded{0};
};

// Items a thread takes at a time: enough that handing them on costs little, few enough
// that every thread gets several of a depth of folders.
std::size_t batchSize(std::size_t items, std::size_t threads) {
    return std::clamp<std::size_t>(items / (std::max<std::size_t>(threads, 1) * 4), 1, 256);
}

// Acts on the record of a writer that died; what stays of it, if anything.
std::optional<ZipRecovery::KeptRecord> recoverRecord(const fs::path& root, const fs::path& record,
                                                     std::uint64_t mostItems, ZipRecovery& recovery,
                                                     ZipRecoveryListener* listener) {
    const auto left = [&](std::string why) { return ZipRecovery::KeptRecord{record.string(), std::move(why)}; };
    std::optional<platform::FileReader> file;
    try {
        file.emplace(record.string(), platform::FileReader::Open::regularFileItself);
    } catch (const EFOpenError& error) {
        return left(error.what());
    }
    if (!file->isOwnedByThisUserOrRoot()) return left("It belongs to another user");
    if (const std::uint64_t mostBytes = mostItems * ZipStagingRecord::kLongestItem; file->size() > mostBytes)
        return left("It is larger than a run writes (" + std::to_string(file->size()) + " bytes, at most " +
                    std::to_string(mostBytes) + ")");
    RecordItems items(*file);
    std::string why;
    const std::optional<Survey> seen = survey(items, mostItems, why);
    if (!seen) return left(why);
    if (!items.seek(0)) return left(items.why);
    if (listener) listener->recordStarted(record, seen->items, seen->allMoved);

    Remainder remainder(record, *numbersIn(record.filename().string(), kRecordSuffix, 3));
    const std::string base = root.string();
    using Outcome = platform::LeftoverOutcome;
    Tally tally;
    const auto settle = [&](const Item& item, const Outcome& outcome, std::atomic<std::size_t>& count,
                            const char* action) {
        if (outcome.result == Outcome::removed || outcome.result == Outcome::putBack) ++count;
        if (outcome.result == Outcome::superseded) ++tally.superseded;
        if (outcome.result == Outcome::failed) remainder.keep(item, leftoverFailure(action, root / item.path, outcome.error));
    };
    // Each file item names a path of its own: they are settled in any order. Folders go
    // after every file, deepest first; filesLeft and keptFolders are theirs.
    bool filesLeft = false;
    std::mutex keptMutex;
    std::vector<std::pair<std::uint64_t, int>> keptFolders; // offset, why
    const auto act = [&](const Item& item) {
        const std::string path = (root / item.path).string();
        if (item.kind == kTemporaryItem) {
            settle(item, platform::removeLeftoverFile(path, base), tally.temporaries, "remove file");
        } else if (item.kind == kBackupItem && seen->allMoved) {
            settle(item, platform::removeLeftoverFile(path, base, true), tally.temporaries, "remove file");
        } else if (seen->cantTellItsFiles && !seen->allMoved && placesAFile(item.kind)) {
            remainder.keep(item, std::string(kCantTellItsFiles));
        } else if (item.kind == kBackupItem) {
            const Outcome outcome = platform::putBackLeftover(path, item.target, base, *identityIn(item.identity));
            // A second link of the file still in place only went: a copy no one needs.
            settle(item, outcome, outcome.result == Outcome::removed ? tally.temporaries : tally.restored,
                   "put back file");
        } else if (item.kind == kNewFileItem) {
            const platform::FileIdentity placed = *identityIn(item.identity);
            settle(item, platform::removeLeftoverFile(path, base, false, &placed), tally.restored, "remove file");
        } else if (item.kind == kFolderItem) {
            // A folder holding files of others stays; one holding a file still to go waits with it.
            const Outcome outcome = platform::removeLeftoverFolder(path, base);
            if (outcome.result == Outcome::failed && (filesLeft || outcome.error != ENOTEMPTY)) {
                const std::lock_guard lock(keptMutex);
                keptFolders.emplace_back(item.offset, outcome.error);
            }
        }
    };
    const std::size_t threads = ZipEntryWorkers::threadsFor(static_cast<std::size_t>(seen->items), 0);
    SettlingCrew crew(threads, act);
    std::uint64_t passed = 0; // items read that need nothing done
    const auto progressed = [&] {
        if (listener) listener->recordProgressed(passed + crew.settled(), seen->items);
    };
    const std::size_t fileBatch = batchSize(static_cast<std::size_t>(seen->items), threads);
    std::vector<Item> batch;
    Item item;
    RecordItems::Next next;
    while ((next = items.next(item)) == RecordItems::Next::item) {
        const bool acted = item.kind != kAllMovedItem && item.kind != kFolderItem && isHonoured(item) &&
                           (item.kind != kNewFileItem || !seen->allMoved);
        // A marked run keeps its folders: they are passed here, or done after the files.
        if (!acted && (item.kind != kFolderItem || seen->allMoved)) ++passed;
        if (!acted) continue;
        batch.push_back(std::move(item));
        if (batch.size() == fileBatch) {
            crew.hand(std::exchange(batch, {}));
            progressed();
        }
    }
    crew.hand(std::exchange(batch, {}));
    crew.waitForAll();
    progressed();
    if (next == RecordItems::Next::broken) return left(items.why); // read before, not now: all of it stays
    if (!seen->allMoved) {
        // Deepest first: the groups last made first, and in each the folders one depth at
        // a time, deepest first (a folder is deeper than any it was made in).
        filesLeft = !remainder.empty();
        for (auto group = seen->folderGroups.rbegin(); group != seen->folderGroups.rend(); ++group) {
            std::vector<Item> folders = folderGroup(items, *group);
            passed += group->folders - folders.size();
            std::erase_if(folders, [&](const Item& folder) {
                if (isHonoured(folder)) return false;
                ++passed;
                return true;
            });
            std::stable_sort(folders.begin(), folders.end(),
                             [](const Item& a, const Item& b) { return depthOf(a) > depthOf(b); });
            for (auto level = folders.begin(); level != folders.end();) {
                const std::size_t depth = depthOf(*level);
                const auto levelEnd =
                    std::find_if(level, folders.end(), [&](const Item& folder) { return depthOf(folder) != depth; });
                const std::size_t size = batchSize(static_cast<std::size_t>(levelEnd - level), threads);
                for (; level != levelEnd;) {
                    const auto batchEnd =
                        level + static_cast<std::ptrdiff_t>(std::min<std::size_t>(size, levelEnd - level));
                    crew.hand({std::make_move_iterator(level), std::make_move_iterator(batchEnd)});
                    level = batchEnd;
                }
                crew.waitForAll();
            }
            progressed();
        }
        // Kept in the order they were made, so that a later run removes them deepest first too.
        std::sort(keptFolders.begin(), keptFolders.end());
        for (const auto& [offset, error] : keptFolders) {
            if (items.seek(offset) && items.next(item) == RecordItems::Next::item)
                remainder.keep(item, leftoverFailure("remove folder", root / item.path, error));
        }
    }
    recovery.temporaries += tally.temporaries;
    recovery.restored += tally.restored;
    recovery.superseded += tally.superseded;
    if (remainder.empty()) return std::nullopt;
    if (seen->allMoved) remainder.keep({kAllMovedItem, {}, {}, {}, 0}, {});
    return remainder.finish();
}

} // namespace

std::string newStagingName(ZipStagingKind kind) {
    return numberedName({static_cast<unsigned long long>(platform::thisProcessId()), serial++}, suffixOf(kind));
}

bool isStagingName(std::string_view name, ZipStagingKind kind) {
    return numbersIn(name, suffixOf(kind), 2).has_value();
}

ZipStagingRecord::ZipStagingRecord(const fs::path& root, std::uint64_t mostItems)
    : root_(normalRoot(root)), mostItems_(mostItems) {
    const platform::ProcessIdentity writer = platform::thisProcess();
    int error = 0;
    for (int attempt = 0; attempt < 100 && !out_.isOpen(); ++attempt) {
        file_ = root_ / numberedName({static_cast<unsigned long long>(writer.pid), writer.startTime, serial++},
                                     kRecordSuffix);
        if (!out_.create(file_.string(), error) && error != EEXIST) break;
    }
    // Said of the folder: it is the folder the user must be allowed to write, though the
    // entries may go to folders below it that they may write.
    if (!out_.isOpen())
        throw EZipError(ZipResult::writeFailed, "Cannot write into folder \"" + root_.string() +
                                                    "\", where the extraction keeps its record. " + errnoText(error));
}

ZipStagingRecord::~ZipStagingRecord() {
    out_.close();
    std::error_code ec;
    fs::remove(file_, ec);
}

bool ZipStagingRecord::addTemporary(const fs::path& path, std::string* reason) {
    return append(kTemporaryItem, &path, {}, nullptr, reason);
}

bool ZipStagingRecord::addBackup(const fs::path& path, const std::string& target, const platform::FileIdentity& placed,
                                 std::string* reason, Batch* batch) {
    return append(kBackupItem, &path, target, &placed, reason, batch);
}

bool ZipStagingRecord::addNewFile(const fs::path& path, const platform::FileIdentity& placed, std::string* reason,
                                  Batch* batch) {
    return append(kNewFileItem, &path, {}, &placed, reason, batch);
}

bool ZipStagingRecord::addFolder(const fs::path& path, std::string* reason) {
    return append(kFolderItem, &path, {}, nullptr, reason);
}

bool ZipStagingRecord::markAllMoved(std::string* reason) { return append(kAllMovedItem, nullptr, {}, nullptr, reason); }

bool ZipStagingRecord::append(char kind, const fs::path* path, const std::string& target,
                              const platform::FileIdentity* placed, std::string* reason, Batch* batch) {
    Item item{kind, path ? path->lexically_relative(root_).string() : std::string(), target,
              placed ? identityText(*placed) : std::string()};
    if (item.path.size() > kLongestPath || target.size() > kLongestName) {
        if (reason) *reason = errnoText(ENAMETOOLONG);
        return false;
    }
    Batch single;
    Batch& items = batch ? *batch : single;
    items.bytes += itemBytes(std::move(item));
    ++items.items;
    return batch || record(single, reason);
}

bool ZipStagingRecord::record(Batch& batch, std::string* reason) {
    const auto refused = [&](std::string why) {
        if (reason) *reason = std::move(why);
        return false;
    };
    const Batch items = std::exchange(batch, {});
    if (items.items == 0) return true;
    const std::lock_guard lock(mutex_);
    if (!broken_.empty()) return refused(broken_);
    if (items.items > mostItems_ - items_) return refused("The extraction's record of its changes is full");
    errno = 0;
    if (!out_.write(items.bytes.data(), items.bytes.size())) {
        // What the write left of the items may end the record: nothing may follow it.
        broken_ = errnoText(errno != 0 ? errno : ENOSPC);
        return refused(broken_);
    }
    items_ += items.items;
    return true;
}

ZipRecovery recoverInterruptedRuns(const std::string& root, std::uint64_t mostItems, ZipRecoveryListener* listener) {
    ZipRecovery recovery;
    if (root.empty()) return recovery;
    const fs::path folder = normalRoot(root);
    std::vector<fs::path> records;
    std::error_code ec;
    for (fs::directory_iterator entry(folder, ec), end; !ec && entry != end; entry.increment(ec)) {
        const auto numbers = numbersIn(entry->path().filename().string(), kRecordSuffix, 3);
        std::error_code statusError;
        if (numbers && fs::is_regular_file(entry->symlink_status(statusError)) &&
            !platform::isRunning({static_cast<pid_t>((*numbers)[0]), (*numbers)[1]}))
            records.push_back(entry->path());
    }
    for (const fs::path& record : records) {
        if (auto kept = recoverRecord(folder, record, mostItems, recovery, listener))
            recovery.kept.push_back(std::move(*kept));
        else fs::remove(record, ec);
    }
    return recovery;
}

bool isStagingRecordName(std::string_view name) { return numbersIn(name, kRecordSuffix, 3).has_value(); }

} // namespace orv
