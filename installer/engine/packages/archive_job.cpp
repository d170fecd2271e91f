// Archive jobs of the package engine (see archive_job.h).
#include "installer/engine/packages/archive_job.h"

#include <climits>
#include <filesystem>
#include <optional>
#include <system_error>

#include "foundation/zip/zip_entry_path.h"
#include "foundation/zip/zip_reader.h"
#include "installer/engine/base/edit_lock.h"
#include "installer/engine/base/engine_log.h"
#include "installer/engine/base/install_lock.h"
#include "installer/engine/base/library_state.h"
#include "installer/engine/base/package_names.h"
#include "platform/core/files.h"
#include "platform/core/input_file.h"
#include "platform/core/writers_lock.h"

namespace fs = std::filesystem;

namespace orv::installer {

namespace {

using Wide = unsigned __int128; // products of 64-bit sizes never overflow

int errorCodeOf(ZipResult result) {
    switch (result) {
    case ZipResult::ok: return kArchiveOk;
    case ZipResult::notZip: return kArchiveNotZip;
    case ZipResult::damagedEntry: return kArchiveDamaged;
    case ZipResult::unsafeEntry: return kArchiveUnsafeEntry;
    case ZipResult::writeFailed: return kArchiveWriteFailed;
    case ZipResult::refused: return kArchiveRefused;
    }
    return kArchiveFailed;
}

std::int32_t percentOf(std::uint64_t done, std::uint64_t total) {
    if (total == 0 || done >= total) return 100;
    return static_cast<std::int32_t>(Wide{done} * 100 / total);
}

// The events of one run turned into the job's error code and the progress values.
class ArchiveJob final : public ZipProgressListener {
public:
    explicit ArchiveJob(ArchiveJobKind kind) : publishing_(kind != ArchiveJobKind::scriptTest) {}

    int errorCode() const { return errorCode_; }

    void totalSize(std::uint64_t bytes) override {
        total_ = bytes;
        totalDone_ = 0;
        fileSize_ = bytes;
        fileDone_ = 0;
        if (!publishing_) return;
        progress().ZipTotalSize = static_cast<std::uint32_t>(bytes);
        progress().ZipProgress = 0;
    }
    void entryStarted(const ZipEntry& entry) override {
        fileSize_ = entry.size;
        fileDone_ = 0;
    }
    void bytesProcessed(std::uint64_t bytes) override {
        fileDone_ = saturatingAdd(fileDone_, bytes);
        totalDone_ = saturatingAdd(totalDone_, bytes);
        if (!publishing_ || fileSize_ == 0) return;
        progress().ZipProgress = progressPosition(fileDone_, fileSize_);
        if (orvdlProgressPublished) orvdlProgressPublished();
    }
    void entryFinished(const ZipEntry&, ZipResult result, const std::string&) override {
        if (result != ZipResult::ok) errorCode_ = errorCodeOf(result); // a later error replaces an earlier one
        if (!publishing_) return;
        progress().ZipTotalSize = static_cast<std::uint32_t>(total_);
        progress().ZipProgress = percentOf(totalDone_, total_);
    }
    void batchEnded() override {
        if (publishing_) progress().ZipProgress = 0;
    }

private:
    static ZipProgressValues& progress() { return libraryState().Progress; }

    bool publishing_; // whether the events reach the progress values (a failure always counts)
    int errorCode_ = kArchiveOk;
    std::uint64_t total_ = 0;
    std::uint64_t totalDone_ = 0;
    std::uint64_t fileSize_ = 0;
    std::uint64_t fileDone_ = 0;
};

// Why the archive can't be unpacked when a default data folder is set and the volume it
// lies on (or would lie on) has less free space than the archive declares; nullopt when
// it fits. The engine log then says so.
std::optional<std::string> freeSpaceShortage(std::uint64_t declared) {
    fs::path folder = GetDefaultFolder();
    if (folder.empty()) return std::nullopt;
    std::error_code ec;
    while (!fs::exists(folder, ec) && folder.has_relative_path()) folder = folder.parent_path();
    const fs::space_info space = fs::space(folder, ec);
    if (ec || declared <= space.available) return std::nullopt;
    const std::string shortage = "Not enough free space in " + GetDefaultFolder() + ": " + std::to_string(declared) +
                                 " bytes needed, " + std::to_string(space.available) + " bytes available";
    WriteEngineLog("*** ERROR! - " + shortage);
    return shortage;
}

// The first entry whose path below target the file system can't hold (with room for the
// temporary an entry is written through), null when all fit; otherwise the extraction
// would stop half-way.
const ZipEntry* entryTooLong(const std::vector<ZipEntry>& entries, const std::string& target) {
    constexpr std::size_t kTemporaryRoom = 32;
    for (const ZipEntry& entry : entries) {
        const auto path = safeEntryPath(entry.name);
        if (!path) continue; // the archive check refused such names already, or skips them
        std::size_t length = target.size();
        bool fits = true;
        for (const std::string& component : *path) {
            fits = fits && component.size() <= NAME_MAX;
            length += 1 + component.size();
        }
        if (!fits || length + kTemporaryRoom >= PATH_MAX) return &entry;
    }
    return nullptr;
}

// A job's code, and why in reason when the caller asked for it.
int failed(int code, std::string why, std::string* reason) {
    if (reason) *reason = std::move(why);
    return code;
}

} // namespace

std::string runFailureReason(const ZipRunReport& report) {
    if (report.ok()) return {};
    const ZipRunReport::Failure& failure = report.failures.front();
    if (!failure.message.empty()) return failure.message;
    const std::string kind = zipResultText(failure.result);
    return failure.name.empty() ? kind : quotedEntryName(failure.name) + ": " + kind;
}

ZipLimits installerZipLimits() {
    ZipLimits limits;
    limits.maxEntries = 65535;
    limits.maxTotalSize = std::uint64_t{64} << 30;
    // The lock files where they lie, and the temporaries each is made under.
    for (const std::string& lockFile :
         {std::string(kInstallLockFile), std::string("profiles/") + kEditLockFile, std::string("registry/") + kEditLockFile})
        limits.reservedPaths.insert(limits.reservedPaths.end(), {lockFile, platform::temporariesPattern(lockFile)});
    return limits;
}

std::int32_t progressPosition(std::uint64_t done, std::uint64_t size) {
    const Wide scaled = Wide{done} * 10000;
    Wide position = scaled / size;
    const Wide twiceRest = scaled % size * 2;
    if (twiceRest > size || (twiceRest == size && (position & 1) != 0)) ++position;
    if (position > 10000) position = 10000;
    return static_cast<std::int32_t>(position) + 1;
}

int runArchiveJob(ZipReader& reader, ArchiveJobKind kind, const std::string& targetFolder,
                  std::vector<std::string>* names, std::string* reason) {
    ArchiveJob job(kind);
    try {
        reader.setLimits(installerZipLimits());
        const ZipArchiveCheck verdict = reader.check();
        if (!verdict.ok()) return failed(kArchiveRefused, verdict.reason, reason);
        if (const auto shortage = freeSpaceShortage(verdict.totalSize))
            return failed(kArchiveNoSpace, *shortage, reason);
        if (kind != ArchiveJobKind::install) {
            const ZipRunReport report = reader.run(ZipRunMode::test, {}, &job);
            return report.ok() ? kArchiveOk : failed(job.errorCode(), runFailureReason(report), reason);
        }
        if (const ZipEntry* entry = entryTooLong(reader.entries(), targetFolder))
            return failed(kArchiveRefused,
                          "entry " + quotedEntryName(entry->name) + ": its path is longer than the file system holds",
                          reason);
        // The installation finished what killed ones left in the data folder, under its
        // lock, before any command ran: once per installation.
        reader.setRecoversInterruptedRuns(false);
        // Every entry is inflated once, into a temporary beside its target, and put in
        // place only when all are sound: a failure leaves the data folder as it was.
        const ZipRunReport report = reader.run(ZipRunMode::extractAllOrNothing, targetFolder, &job);
        if (!report.ok())
            return failed(job.errorCode() != kArchiveOk ? job.errorCode() : errorCodeOf(report.lastError()),
                          runFailureReason(report), reason);
        if (names)
            for (const ZipEntry& entry : reader.entries()) names->push_back(platform::toForwardSlashes(entry.name));
        return kArchiveOk;
    } catch (const EZipError& error) {
        return failed(errorCodeOf(error.result()), error.what(), reason);
    } catch (const std::exception& error) {
        return failed(kArchiveFailed, error.what(), reason);
    } catch (...) {
        return failed(kArchiveFailed, "an unknown error", reason);
    }
}

int runArchiveJob(const std::string& archivePath, ArchiveJobKind kind, const std::string& targetFolder,
                  std::vector<std::string>* names, std::string* reason) {
    try {
        const std::string path = platform::resolveCaseInsensitive(archivePath);
        // Only a regular file is opened: a FIFO or device would block or never end.
        if (!platform::isRegularFile(path)) {
            std::error_code ec;
            return failed(kArchiveCannotOpen,
                          "Cannot open file \"" + path + "\". " +
                              (fs::exists(path, ec) ? "Not a regular file" : "No such file or directory"),
                          reason);
        }
        const auto reader = ZipReader::openFile(path);
        return runArchiveJob(*reader, kind, targetFolder, names, reason);
    } catch (const EFOpenError& error) {
        return failed(kArchiveCannotOpen, error.what(), reason);
    } catch (const EZipError& error) {
        return failed(errorCodeOf(error.result()), error.what(), reason);
    } catch (const std::exception& error) {
        return failed(kArchiveFailed, error.what(), reason);
    } catch (...) {
        return failed(kArchiveFailed, "an unknown error", reason);
    }
}

} // namespace orv::installer
