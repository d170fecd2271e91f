#pragma once
// The ZIP component: TOrvUnZip reads archives (extract all entries, one entry to a file
// or a memory stream, find an entry by name), TOrvZip writes them (add a file, a folder,
// a folder's files, a stream or a list of files; the archive file is rewritten after
// every add). Built on ZipReader and ZipWriter.
#include "foundation/core/dialogs.h"
#include "foundation/dictionary/generic_string_hash.h"
#include "foundation/zip/zip_reader.h"
#include "foundation/zip/zip_types.h"
#include "foundation/zip/zip_writer.h"

#include <cstdint>
#include <functional>
#include <istream>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace orv {

class TOrvZipBase;
class TZipEnumerator;

// Progress of the running operation; MaxValue never exceeds 255.
using TZipProgressEvent = std::function<void(TOrvZipBase* Sender, std::int64_t Value, std::int64_t MaxValue)>;
using TZipNotifyEvent = std::function<void(TOrvZipBase* Sender)>;

// The library's report (Value, MaxValue) scaled as OnProgress receives it: both shifted
// right by 8 bits until MaxValue is at most 255.
std::pair<std::int64_t, std::int64_t> scaleZipProgress(std::int64_t Value, std::int64_t MaxValue);

class TOrvZipBase {
public:
    TOrvZipBase();
    virtual ~TOrvZipBase();
    TOrvZipBase(const TOrvZipBase&) = delete;
    TOrvZipBase& operator=(const TOrvZipBase&) = delete;

    // Entries of the current archive object; 0 without one.
    int Count() const;
    // The entry at pIdx, nullptr without an archive object; std::out_of_range for an
    // index outside 0 to Count() - 1. Valid until the archive object changes.
    const ZipEntry* getDirEntry(int pIdx) const;
    TZipEnumerator GetEnumerator();

    const std::string& Password() const { return FPassword; }
    void SetPassword(const std::string& value);
    const std::string& ZipFileName() const { return FZipFileName; }
    virtual void SetZipFileName(const std::string& value);
    // The archive check's limits; copied into every archive object like the password.
    const ZipLimits& Limits() const { return FLimits; }
    void SetLimits(const ZipLimits& value);

    // Called on the main thread only (see SetMainThreadInvoker).
    TZipProgressEvent OnProgress;
    // Called once before a failed extraction is tried a second time.
    TZipNotifyEvent OnRetryOnException;

    // Progress reports made on the invoker's main thread reach OnProgress at once; those
    // made on other threads are posted to it. Without an invoker, only reports made on the
    // process's main thread reach OnProgress and others are dropped.
    void SetMainThreadInvoker(std::shared_ptr<IMainThreadInvoker> invoker);

protected:
    // Forwards a report of the archive layer to OnProgress (scaled, main thread only).
    void reportProgress(std::int64_t Value, std::int64_t MaxValue);

    // The current archive object, opened first from FArcToOpen when that is set.
    ZipReader* archive() const;

    std::string FPassword;
    std::string FZipFileName;
    ZipLimits FLimits;
    mutable std::unique_ptr<ZipReader> FArc; // the current archive object
    // An archive file written here, opened when the component first needs it: many
    // writers never look at the archive again, and opening a large one costs.
    mutable std::string FArcToOpen;

private:
    std::shared_ptr<IMainThreadInvoker> FMainThreadInvoker;
    std::shared_ptr<int> FAlive; // posted reports run only while the component lives
    std::pair<std::int64_t, std::int64_t> FLastPosted{-1, -1};
};

// Enumerates the entries of a component: MoveNext, then Current.
class TZipEnumerator {
public:
    explicit TZipEnumerator(TOrvZipBase* pMaster) : FOwner(pMaster) {}
    bool MoveNext();
    const ZipEntry* Current() const { return FOwner->getDirEntry(FIndex); }

private:
    int FIndex = -1;
    TOrvZipBase* FOwner;
};

class TOrvUnZip : public TOrvZipBase {
public:
    TOrvUnZip();
    ~TOrvUnZip() override;

    // The same name again does nothing. Otherwise the archive object goes, and a file of
    // that name (found ignoring case) is opened; when it can't be read as a ZIP archive
    // "ZIP: Error processing " + name is logged and the error raised.
    void SetZipFileName(const std::string& value) override;
    // Reads the archive from a seekable stream, which stays the caller's and must outlive
    // the archive object.
    void setZipStream(std::istream& pStream);

    // The archive check of the open archive (accepted when there is none).
    ZipArchiveCheck checkArchive();
    // Extracts every entry below pDestinationDir, creating folders. An archive the check
    // refuses is logged and nothing of it written; entries below a link met in the folder
    // are logged and skipped, the rest extracted. A failed extraction is dropped, or with
    // OnRetryOnException set, the handler runs and a second failure raises EZipError.
    // Always 0; without an archive object nothing happens.
    int extract(const std::string& pDestinationDir);
    // The entry whose stored name equals pFileSpec ignoring the case of a to z ('\' counts
    // as '/'); of case-duplicates the later one; nullptr when none or no archive.
    const ZipEntry* find(const std::string& pFileSpec);
    // Writes the entry into pDestFileName through a temporary file: false when the entry
    // is missing or broken, the archive refused (the destination stays as it was) or the
    // file can't be created, a read-only file standing there included (logged, nothing
    // shown).
    bool extractToFile(const std::string& pArchivedFileName, const std::string& pDestFileName);
    // The entry in the component's memory stream, rewound to 0; pStrm points to it (valid
    // until the next call) or is nullptr on failure.
    bool extractToStream(const std::string& pFileName, std::stringstream*& pStrm);

protected:
    // Drops the archive object and the name index.
    void closeArchive();
    // The archive file as it exists on disk (name found ignoring case).
    std::string archivePath() const;

private:
    void openArchive(const std::function<std::unique_ptr<ZipReader>()>& open);
    // True when the archive check accepts the open archive; else logs the refusal.
    bool acceptedByCheck();
    // Runs attempt; a failure (EZipError) is logged and then dropped, or retried once
    // after OnRetryOnException.
    void withRetry(const std::function<void()>& attempt);
    bool extractEntry(const std::string& name, const std::function<ZipResult(const ZipEntry&, std::string&)>& write);

    std::stringstream FMS{std::ios::in | std::ios::out | std::ios::binary};
    std::unique_ptr<TGenericStringHash<const ZipEntry>> FHash; // name index, built on first use
};

class TOrvZip : public TOrvUnZip {
public:
    TOrvZip();

    // Negative: the library's default; 0: stored; 1 to 9: deflate level.
    int CompressionLevel() const { return FCompressionLevel; }
    void SetCompressionLevel(int value) { FCompressionLevel = value; }

    // Every add writes the whole archive (a new file replacing the old one in one step)
    // when its entries were accepted, and returns whether they were. A source that isn't a
    // regular file is not accepted; a missing source raises, and so does a read-only
    // archive file (EFCreateError, the file untouched). '\' in names becomes '/'.

    // Empty pNameInArchive: the source's bare file name.
    bool add(const std::string& pSrcFileName, const std::string& pNameInArchive = {});
    // The folder as entry pNameInArchive with everything below it.
    bool addDirectory(const std::string& pFolder, const std::string& pNameInArchive);
    // The files directly in the folder under their bare names; stops at the first one
    // not accepted without writing.
    bool addDirectoryContent(const std::string& pFolder);
    // The stream's whole content under pNameInArchive as given, even when empty.
    bool addStream(std::istream& pSrc, const std::string& pNameInArchive);
    // Pairs (source file, name in archive) in order; the archive is written once, and not
    // at all when one is not accepted or raises.
    bool multiAdd(const std::vector<std::pair<std::string, std::string>>& pFiles);
    // Sets ZipFileName to pArchiveName and adds the file under its bare name; the archive
    // is written in any case.
    bool addToArchive(const std::string& pSrcFileName, const std::string& pArchiveName);

private:
    bool writeArchive(const std::function<bool(ZipWriter&)>& fill, bool writeEvenIfRefused = false);

    int FCompressionLevel = -1;
};

} // namespace orv
