// The ZIP component (see orv_zip.h).
#include "foundation/zip/orv_zip.h"

#include "foundation/core/log_slot.h"
#include "platform/core/files.h"
#include "platform/core/text_case.h"

#include <algorithm>
#include <filesystem>
#include <limits>
#include <stdexcept>
#include <system_error>
#include <thread>

namespace fs = std::filesystem;

namespace orv {

namespace {

// Static initialisation runs on the process's main thread.
const std::thread::id kProcessMainThread = std::this_thread::get_id();

// The name after the last '\', '/' or ':'.
std::string bareFileName(const std::string& path) {
    // "dir/sub:file.txt" gives "file.txt"; a path with none of the three characters is returned as
    // it is.
    const std::size_t cut = path.find_last_of("\\/:");
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

// The key is upper-cased in ASCII and converted to forward slashes. Lookups through find()
// therefore ignore ASCII case and the separator style.
std::string indexKey(const std::string& name) { return platform::toForwardSlashes(platform::asciiUpper(name)); }

std::int64_t asCount(std::uint64_t bytes) {
    // Clamps at the largest int64 instead of wrapping to a negative value.
    return static_cast<std::int64_t>(std::min<std::uint64_t>(bytes, std::numeric_limits<std::int64_t>::max()));
}

// Turns the layer's byte events into OnProgress reports and logs refused entries.
class ProgressForwarder : public ZipProgressListener {
public:
    // A total passed here applies until the layer calls totalSize(), which also restarts the done
    // count at zero.
    ProgressForwarder(std::function<void(std::int64_t, std::int64_t)> report, std::uint64_t total = 0)
        : report_(std::move(report)), total_(total) {}

    void totalSize(std::uint64_t bytes) override {
        total_ = bytes;
        done_ = 0;
    }
    void bytesProcessed(std::uint64_t bytes) override {
        done_ = saturatingAdd(done_, bytes);
        // Declared sizes may sum past the signed range: report the largest count instead
        // of a negative one.
        report_(asCount(done_), asCount(total_));
    }
    void entryFinished(const ZipEntry&, ZipResult result, const std::string& message) override {
        // Successful entries are not logged. A refused entry (unsafeEntry) is logged as a warning;
        // every other failure is logged as an error.
        if (result == ZipResult::ok) return;
        appLog("ZIP: Entry skipped (" + std::string(zipResultText(result)) + "): " + message,
               result == ZipResult::unsafeEntry ? TOutputMsgType::omtWarning : TOutputMsgType::omtError);
    }

private:
    std::function<void(std::int64_t, std::int64_t)> report_;
    std::uint64_t total_;
    std::uint64_t done_ = 0;
};

} // namespace

// Shifts both values right by 8 bits until the maximum fits in 0..255; the ratio is kept only
// roughly. Example: 1000 of 4000 becomes 3 of 15. The shift is done on unsigned values so that it
// is a logical one.
std::pair<std::int64_t, std::int64_t> scaleZipProgress(std::int64_t Value, std::int64_t MaxValue) {
    while (MaxValue > 255) {
        Value = static_cast<std::int64_t>(static_cast<std::uint64_t>(Value) >> 8);
        MaxValue = static_cast<std::int64_t>(static_cast<std::uint64_t>(MaxValue) >> 8);
    }
    return {Value, MaxValue};
}

// ---------------------------------------------------------------------------- base

TOrvZipBase::TOrvZipBase() : FAlive(std::make_shared<int>(0)) {}

TOrvZipBase::~TOrvZipBase() = default;

ZipReader* TOrvZipBase::archive() const {
    // A pending path comes from writeArchive's Reopen. Otherwise the reader already open, or null,
    // is returned.
    if (FArcToOpen.empty()) return FArc.get();
    const std::string path = std::move(FArcToOpen);
    // The path is emptied before the open is tried. A failed open is therefore not retried on
    // later calls, and the component stays without an archive.
    FArcToOpen.clear();
    try {
        FArc = ZipReader::openFile(path);
        FArc->setPassword(FPassword);
        FArc->setLimits(FLimits);
    } catch (...) {
        FArc.reset(); // shown without entries, as an archive that couldn't be read
    }
    return FArc.get();
}

int TOrvZipBase::Count() const {
    const ZipReader* arc = archive();
    return arc ? static_cast<int>(arc->entries().size()) : 0;
}

const ZipEntry* TOrvZipBase::getDirEntry(int pIdx) const {
    const ZipReader* arc = archive();
    // With no archive this returns null. An index outside the entries throws instead.
    if (!arc) return nullptr;
    if (pIdx < 0 || pIdx >= Count()) throw std::out_of_range("List index out of bounds (" + std::to_string(pIdx) + ")");
    return &arc->entries()[static_cast<std::size_t>(pIdx)];
}

TZipEnumerator TOrvZipBase::GetEnumerator() { return TZipEnumerator(this); }

void TOrvZipBase::SetPassword(const std::string& value) {
    FPassword = value;
    // The reader that is already open gets the new value at once. A reader opened later gets it
    // from FPassword.
    if (FArc) FArc->setPassword(value);
}

void TOrvZipBase::SetZipFileName(const std::string& value) { FZipFileName = value; }

void TOrvZipBase::SetLimits(const ZipLimits& value) {
    FLimits = value;
    // Same as the password: the open reader is updated at once, and a lazily reopened one takes
    // FLimits.
    if (FArc) FArc->setLimits(value);
}

void TOrvZipBase::SetMainThreadInvoker(std::shared_ptr<IMainThreadInvoker> invoker) {
    FMainThreadInvoker = std::move(invoker);
}

void TOrvZipBase::reportProgress(std::int64_t Value, std::int64_t MaxValue) {
    if (!OnProgress) return;
    const auto scaled = scaleZipProgress(Value, MaxValue);
    // With no invoker, progress is reported only on the process's main thread. Calls from any
    // other thread are dropped.
    if (!FMainThreadInvoker) {
        if (std::this_thread::get_id() == kProcessMainThread) OnProgress(this, scaled.first, scaled.second);
        return;
    }
    if (FMainThreadInvoker->isMainThread()) {
        OnProgress(this, scaled.first, scaled.second);
        return;
    }
    // Calls from worker threads are posted to the main thread, and a position equal to the last
    // one posted is skipped.
    if (scaled == FLastPosted) return; // the main thread needs each position once
    FLastPosted = scaled;
    // The handler is copied, so a later change to OnProgress does not affect reports already
    // posted. The weak_ptr to FAlive expires when the component is destroyed, and the handler is
    // then skipped.
    FMainThreadInvoker->post([handler = OnProgress, alive = std::weak_ptr<int>(FAlive), self = this, scaled] {
        if (alive.lock()) handler(self, scaled.first, scaled.second);
    });
}

bool TZipEnumerator::MoveNext() {
    // Count() is read again on each call. This returns false once FIndex reaches the last entry,
    // and for an archive with no entries.
    if (FIndex >= FOwner->Count() - 1) return false;
    ++FIndex;
    return true;
}

// -------------------------------------------------------------------------- reader

TOrvUnZip::TOrvUnZip() = default;

TOrvUnZip::~TOrvUnZip() { closeArchive(); }

void TOrvUnZip::closeArchive() {
    // The index holds pointers into the reader's entries, so it is dropped first.
    FHash.reset();
    FArc.reset();
    FArcToOpen.clear();
}

std::string TOrvUnZip::archivePath() const { return platform::resolveCaseInsensitive(FZipFileName); }

void TOrvUnZip::openArchive(const std::function<std::unique_ptr<ZipReader>()>& open) {
    try {
        // If the open or a setter throws, FArc is null afterwards; the failure is logged and
        // rethrown.
        FArc = open();
        FArc->setPassword(FPassword);
        FArc->setLimits(FLimits);
    } catch (...) {
        FArc.reset();
        appLog("ZIP: Error processing " + FZipFileName, TOutputMsgType::omtError);
        throw;
    }
}

void TOrvUnZip::SetZipFileName(const std::string& value) {
    // Setting the same name again keeps the open archive. A new name that is missing or a
    // directory leaves the component with no archive, without an error.
    if (value == FZipFileName) return;
    TOrvZipBase::SetZipFileName(value);
    closeArchive();
    const std::string path = archivePath();
    std::error_code ec;
    if (fs::exists(path, ec) && !fs::is_directory(path, ec)) openArchive([&] { return ZipReader::openFile(path); });
}

void TOrvUnZip::setZipStream(std::istream& pStream) {
    closeArchive();
    openArchive([&] { return ZipReader::openStream(pStream); });
}

// Only EZipError is caught. It is logged, and if OnRetryOnException is set, the handler runs and
// the attempt is tried once more. A second failure, or any other exception, goes to the caller.
void TOrvUnZip::withRetry(const std::function<void()>& attempt) {
    try {
        attempt();
        return;
    } catch (const EZipError& e) {
        appLog("ZIP: Error extracting " + FZipFileName + ": " + e.what(), TOutputMsgType::omtError);
        if (!OnRetryOnException) return;
    }
    OnRetryOnException(this);
    attempt();
}

ZipArchiveCheck TOrvUnZip::checkArchive() { return archive() ? FArc->check() : ZipArchiveCheck{}; }

bool TOrvUnZip::acceptedByCheck() {
    const ZipArchiveCheck verdict = checkArchive();
    if (!verdict.ok()) appLog("ZIP: Archive refused: " + FZipFileName + ": " + verdict.reason, TOutputMsgType::omtError);
    return verdict.ok();
}

int TOrvUnZip::extract(const std::string& pDestinationDir) {
    // The result is 0 in every case that returns. Failures come out as exceptions from withRetry.
    if (!archive() || !acceptedByCheck()) return 0;
    ProgressForwarder progress([this](std::int64_t v, std::int64_t m) { reportProgress(v, m); });
    withRetry([&] {
        const ZipRunReport report = FArc->run(ZipRunMode::extract, pDestinationDir, &progress);
        for (const auto& failure : report.failures) {
            // Only these failures are rethrown, so refused entries never trigger the retry
            // handler.
            if (failure.result != ZipResult::unsafeEntry) // refused entries stay refused
                throw EZipError(failure.result, failure.message);
        }
    });
    return 0;
}

const ZipEntry* TOrvUnZip::find(const std::string& pFileSpec) {
    if (!archive()) return nullptr;
    // The index is built on first use and discarded by closeArchive.
    if (!FHash) {
        FHash = std::make_unique<TGenericStringHash<const ZipEntry>>(false);
        for (const ZipEntry& entry : FArc->entries()) FHash->Add(indexKey(entry.name), &entry); // later wins
    }
    return FHash->get(indexKey(pFileSpec));
}

bool TOrvUnZip::extractEntry(const std::string& name,
                             const std::function<ZipResult(const ZipEntry&, std::string&)>& write) {
    const ZipEntry* entry = find(name);
    // A name that is not in the archive returns false before the archive check runs.
    if (!entry || !acceptedByCheck()) return false;
    bool written = false;
    withRetry([&] {
        std::string message;
        const ZipResult result = write(*entry, message);
        // Set on every attempt, so after a retry the second attempt's result decides the return
        // value.
        written = result == ZipResult::ok;
        if (!written) throw EZipError(result, message);
    });
    return written;
}

bool TOrvUnZip::extractToFile(const std::string& pArchivedFileName, const std::string& pDestFileName) {
    try {
        return extractEntry(pArchivedFileName, [&](const ZipEntry& entry, std::string& message) {
            ProgressForwarder progress([this](std::int64_t v, std::int64_t m) { reportProgress(v, m); }, entry.size);
            return FArc->extractEntryToFile(entry, pDestFileName, &progress, &message);
        });
    } catch (...) {
        handleFileException(std::current_exception(), true); // raises anything but file errors
        return false;
    }
}

// The stream handed out is the member FMS. It stays valid until the next call or until the
// component is destroyed, and it is emptied if the extraction fails.
bool TOrvUnZip::extractToStream(const std::string& pFileName, std::stringstream*& pStrm) {
    pStrm = nullptr;
    auto clear = [this] {
        FMS.str({});
        FMS.clear();
    };
    clear();
    const bool written = extractEntry(pFileName, [&](const ZipEntry& entry, std::string& message) {
        // Emptied again inside the attempt, because a retry must not append to a partial first
        // write.
        clear();
        if (entry.size == 0) return ZipResult::ok;
        ProgressForwarder progress([this](std::int64_t v, std::int64_t m) { reportProgress(v, m); }, entry.size);
        return FArc->readEntry(
            entry,
            [this](const char* data, std::size_t size) {
                return static_cast<bool>(FMS.write(data, static_cast<std::streamsize>(size)));
            },
            &progress, &message);
    });
    if (!written) {
        clear();
        return false;
    }
    // Both positions go back to the start so the caller reads from the first byte.
    FMS.seekg(0);
    FMS.seekp(0);
    pStrm = &FMS;
    return true;
}

// -------------------------------------------------------------------------- writer

TOrvZip::TOrvZip() = default;

bool TOrvZip::writeArchive(const std::function<bool(ZipWriter&)>& fill, bool writeEvenIfRefused) {
    // The reader is closed before the file is rewritten. Reopen's destructor runs even when the
    // fill or the commit throws, and it makes the next archive() call reopen the file.
    closeArchive();
    const std::string path = archivePath();
    // Afterwards the component shows the archive as it is on disk, written or not.
    struct Reopen {
        TOrvZip& self;
        std::string path;
        ~Reopen() { self.FArcToOpen = path; }
    } reopen{*this, path};

    ZipWriter writer(path);
    writer.setCompressionLevel(FCompressionLevel);
    writer.setPassword(FPassword);
    const bool accepted = fill(writer);
    // With writeEvenIfRefused, a refused fill is still committed, but the result still reports the
    // refusal.
    if (accepted || writeEvenIfRefused) {
        writer.commit([this](std::uint64_t done, std::uint64_t total) {
            reportProgress(static_cast<std::int64_t>(done), static_cast<std::int64_t>(total));
        });
    }
    return accepted;
}

bool TOrvZip::add(const std::string& pSrcFileName, const std::string& pNameInArchive) {
    return writeArchive([&](ZipWriter& writer) {
        // With no name given, the entry is stored under the source file's bare name.
        const std::string name = pNameInArchive.empty() ? bareFileName(pSrcFileName) : pNameInArchive;
        return writer.addFile(pSrcFileName, platform::toForwardSlashes(name));
    });
}

static bool addFolderTree(ZipWriter& writer, const std::string& folder, const std::string& prefix) {
    // Linked folders are left out: one may lead back up, and the tree would never end.
    const platform::FolderListing listing = platform::listFolderByKind(folder);
    // Files come before subfolders, and each subfolder gets a folder entry before its content. The
    // first failure stops the walk and returns false.
    for (const std::string& file : listing.files)
        if (!writer.addFile(folder + "/" + file, prefix + file)) return false;
    for (const std::string& sub : listing.folders)
        if (!writer.addFolder(prefix + sub) || !addFolderTree(writer, folder + "/" + sub, prefix + sub + "/"))
            return false;
    return true;
}

static void requireFolder(const std::string& folder) {
    std::error_code ec;
    // Runs before writeArchive, so a missing folder throws while the current archive is still
    // open.
    if (!fs::is_directory(folder, ec)) throw EDirectoryNotFoundException("Folder not found: \"" + folder + "\"");
}

bool TOrvZip::addDirectory(const std::string& pFolder, const std::string& pNameInArchive) {
    requireFolder(pFolder);
    return writeArchive([&](ZipWriter& writer) {
        const std::string name = platform::toForwardSlashes(pNameInArchive);
        // An empty name puts the folder's content at the archive root, with no entry for the
        // folder itself.
        if (name.empty()) return addFolderTree(writer, pFolder, {});
        const std::string prefix = platform::withTrailingSeparator(name);
        return writer.addFolder(prefix) && addFolderTree(writer, pFolder, prefix);
    });
}

bool TOrvZip::addDirectoryContent(const std::string& pFolder) {
    requireFolder(pFolder);
    return writeArchive([&](ZipWriter& writer) {
        // Only the files directly in the folder are added, under their own names; subfolders are
        // not included.
        for (const std::string& file : platform::listFolder(pFolder, platform::EntryKinds::Files, "*"))
            if (!writer.addFile(pFolder + "/" + file, file)) return false;
        return true;
    });
}

bool TOrvZip::addStream(std::istream& pSrc, const std::string& pNameInArchive) {
    return writeArchive(
        [&](ZipWriter& writer) { return writer.addStream(pSrc, platform::toForwardSlashes(pNameInArchive)); });
}

bool TOrvZip::multiAdd(const std::vector<std::pair<std::string, std::string>>& pFiles) {
    return writeArchive([&](ZipWriter& writer) {
        for (const auto& [source, name] : pFiles)
            if (!writer.addFile(source, platform::toForwardSlashes(name.empty() ? bareFileName(source) : name)))
                return false;
        return true;
    });
}

bool TOrvZip::addToArchive(const std::string& pSrcFileName, const std::string& pArchiveName) {
    // The archive name is set first. The file is then added under its bare name and written even
    // if the add is refused.
    SetZipFileName(pArchiveName);
    return writeArchive([&](ZipWriter& writer) { return writer.addFile(pSrcFileName, bareFileName(pSrcFileName)); },
                        true);
}

} // namespace orv
