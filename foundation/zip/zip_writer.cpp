// The write side of the ZIP layer over libzip (see zip_writer.h).
#include "foundation/zip/zip_writer.h"

#include "foundation/core/exceptions.h"
#include "foundation/zip/libzip_support.h"
#include "foundation/zip/zip_file_deflater.h"
#include "foundation/zip/zip_types.h"
#include "platform/core/files.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <system_error>

#include <zip.h>

namespace fs = std::filesystem;

namespace orv {

namespace {

// The end-of-central-directory record alone: a ZIP archive without entries.
constexpr char kEmptyArchive[22] = {'P', 'K', 5, 6};

constexpr zip_flags_t kAddFlags = ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8;

// libzip's deflate packs at zlib's best level when no level is set.
constexpr int kDefaultLevel = 9;

} // namespace

// Called by libzip while zip_close writes: it maps libzip's fraction of the whole write onto the
// byte total that commit summed, so progress_ gets (done, total) with done never above total; for
// example, 0.25 of 400 bytes reports (100, 400).
void ZipWriter::reportProgress(zip_t*, double fraction, void* state) {
    auto& writer = *static_cast<ZipWriter*>(state);
    const double clamped = std::clamp(fraction, 0.0, 1.0);
    // A double can't hold every count: 1.0 * total may round past the largest one.
    const double done = clamped * static_cast<double>(writer.totalBytes_);
    // 0x1p64 is 2^64, where the cast to a 64-bit count would overflow, so any product at or past
    // it reports the total instead.
    writer.progress_(done >= 0x1p64 ? writer.totalBytes_ : std::min(static_cast<std::uint64_t>(done), writer.totalBytes_),
                     writer.totalBytes_);
}

// An existing file must pass refuseIfReadOnly and rejectEmptyArchiveFile, and must open for
// reading so that an unreadable file fails here with errno's text. A missing file is created with
// ZIP_CREATE | ZIP_EXCL, so a file that appears in between makes the open fail rather than be
// overwritten.
ZipWriter::ZipWriter(const std::string& path) : path_(path) {
    std::error_code ec;
    const bool exists = fs::exists(path, ec);
    if (exists) {
        platform::refuseIfReadOnly(path);
        rejectEmptyArchiveFile(path);
        if (!std::ifstream(path, std::ios::binary))
            throw EFOpenError("Cannot open file \"" + path + "\". " + std::generic_category().message(errno));
    }
    LibzipError error;
    archive_ = openLibzipArchive(path, exists ? 0 : ZIP_CREATE | ZIP_EXCL, error);
    if (!archive_) {
        const int code = error.code();
        // These libzip codes mean the content isn't a usable ZIP archive, so they become notZip;
        // any other failure is an open error.
        if (code == ZIP_ER_NOZIP || code == ZIP_ER_INCONS || code == ZIP_ER_MULTIDISK)
            throw EZipError(ZipResult::notZip, "\"" + path + "\" is not a readable ZIP archive: " + error.text());
        throw EFOpenError("Cannot open file \"" + path + "\". " + error.text());
    }
}

ZipWriter::~ZipWriter() {
    if (archive_) zip_discard(archive_); // frees the sources before the deflater they share
}

void ZipWriter::setPassword(const std::string& password) {
    password_ = password;
    // An empty password sets no default password rather than an empty one.
    zip_set_default_password(archive_, password.empty() ? nullptr : password.c_str());
}

// Every add ends here. A negative index means libzip failed: its error is cleared and false
// returned. Otherwise the level is applied (0 stores, above 0 deflates, capped at 9, negative
// keeps libzip's default), then PKWARE encryption when a password is set, whose failure throws.
bool ZipWriter::added(long long index, const std::string& name) {
    if (index < 0) {
        zip_error_clear(archive_);
        return false;
    }
    const auto entry = static_cast<zip_uint64_t>(index);
    if (compressionLevel_ == 0) {
        zip_set_file_compression(archive_, entry, ZIP_CM_STORE, 0);
    } else if (compressionLevel_ > 0) {
        zip_set_file_compression(archive_, entry, ZIP_CM_DEFLATE,
                                 static_cast<zip_uint32_t>(std::min(compressionLevel_, 9)));
    }
    if (!password_.empty() && zip_file_set_encryption(archive_, entry, ZIP_EM_TRAD_PKWARE, password_.c_str()) != 0)
        throw EZipError(ZipResult::writeFailed, "Cannot encrypt \"" + name + "\": " + zip_strerror(archive_));
    return true;
}

// Level for the deflater path: negative means libzip's default and so 9; 12 gives 9, and 0 gives
// 0, which sends addFile to zip_source_file.
int ZipWriter::deflateLevel() const {
    if (compressionLevel_ < 0) return kDefaultLevel;
    return std::min(compressionLevel_, 9);
}

bool ZipWriter::addFile(const std::string& sourceFile, const std::string& name) {
    // Fails here, not later when writing.
    const platform::FileFacts facts = platform::readableFileFacts(sourceFile);
    if (facts.error != 0)
        throw EFOpenError("Cannot open file \"" + sourceFile + "\". " + std::generic_category().message(facts.error));
    // A file that isn't regular, such as a folder or device, is skipped with false.
    if (!facts.regular) return false;

    zip_source_t* source = nullptr;
    ZipFileDeflater::Job* job = nullptr;
    const int level = deflateLevel();
    // Encrypted and stored entries, and files too large to hold, take libzip's own path.
    if (level > 0 && password_.empty() && ZipFileDeflater::packs(facts.size)) {
        if (!deflater_) deflater_ = std::make_unique<ZipFileDeflater>();
        // The job ties this source to the deflater's work, to be bound to its entry index once the
        // add succeeds.
        source = deflater_->createSource(sourceFile, facts, level, job, zip_get_error(archive_));
    } else {
        source = zip_source_file(archive_, sourceFile.c_str(), 0, -1 /* to the end */);
    }
    if (!source) return added(-1, name);
    const zip_int64_t index = zip_file_add(archive_, name.c_str(), source, kAddFlags);
    // libzip owns a source only after zip_file_add succeeds, so on failure it is freed here and no
    // job is placed.
    if (index < 0) zip_source_free(source);
    else if (job) deflater_->placed(job, static_cast<std::uint64_t>(index));
    return added(index, name);
}

bool ZipWriter::addStream(std::istream& stream, const std::string& name) {
    // A stream already in a failed state adds nothing.
    if (!stream) return false;
    zip_source_t* source = createStreamSource(stream, zip_get_error(archive_));
    if (!source) return added(-1, name);
    const zip_int64_t index = zip_file_add(archive_, name.c_str(), source, kAddFlags);
    if (index < 0) zip_source_free(source);
    return added(index, name);
}

bool ZipWriter::addFolder(const std::string& name) {
    std::string folderName = name;
    // Folder entries end in '/': "docs" becomes "docs/", and "" becomes "/".
    if (folderName.empty() || folderName.back() != '/') folderName += '/';
    const zip_int64_t existing = zip_name_locate(archive_, folderName.c_str(), 0);
    // A folder already listed counts as added, so adding it twice leaves one entry.
    if (existing >= 0) return true;
    return added(zip_dir_add(archive_, folderName.c_str(), ZIP_FL_ENC_UTF_8), folderName);
}

void ZipWriter::commit(const Progress& progress) {
    if (zip_get_num_entries(archive_, 0) == 0) {
        // libzip writes no file for an archive without entries; write the empty archive.
        zip_discard(archive_);
        archive_ = nullptr;
        try {
            platform::writeFileAtomic(path_, std::string_view(kEmptyArchive, sizeof kEmptyArchive));
        } catch (const Exception& e) {
            // Failures of the atomic write are reported as writeFailed, like a failed zip_close.
            throw EZipError(ZipResult::writeFailed, e.what());
        }
        return;
    }
    progress_ = progress;
    // Sizes libzip can't state are left out, and the sum saturates at UINT64_MAX; with 0.001,
    // libzip calls back about each 0.1% of the write.
    if (progress_) {
        const zip_int64_t count = zip_get_num_entries(archive_, 0);
        for (zip_int64_t i = 0; i < count; ++i) {
            zip_stat_t st;
            if (zip_stat_index(archive_, static_cast<zip_uint64_t>(i), 0, &st) == 0 && (st.valid & ZIP_STAT_SIZE))
                totalBytes_ = saturatingAdd(totalBytes_, st.size);
        }
        zip_register_progress_callback_with_state(archive_, 0.001, reportProgress, nullptr, this);
    }
    // Files are packed ahead on other threads while libzip writes.
    struct Packing {
        ZipFileDeflater* deflater;
        explicit Packing(ZipFileDeflater* d) : deflater(d) {
            if (deflater) deflater->start();
        }
        ~Packing() {
            if (deflater) deflater->stop();
        }
    } packing(deflater_.get());
    // libzip writes a temporary file beside the archive and renames it over the old one.
    if (zip_close(archive_) != 0) {
        // The archive stays set after a failed close, so the destructor discards it.
        const std::string reason = zip_strerror(archive_);
        throw EZipError(ZipResult::writeFailed, "Cannot write \"" + path_ + "\": " + reason);
    }
    // A successful zip_close frees the archive, so the pointer is cleared so that the destructor
    // won't discard it again.
    archive_ = nullptr;
}

} // namespace orv
