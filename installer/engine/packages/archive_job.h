#pragma once
// One archive job of the package engine: the whole-archive check with the installer's
// limits, then a test run, or for an extraction one run that writes every entry or none. Three instances exist, each with its own error code: the
// extraction of install archives, the test of archives named by a command script, and
// the test behind checkData. The extraction and the checkData test publish their
// progress to `progress`.
//
// Events of a run and what they write (the order in which they arrive):
//   totalSize       total-size kind: file size := total, done := 0; then total progress:
//                   ZipTotalSize := low 32 bits of the total, ZipProgress := 0
//   entryStarted    new file: file size := entry size, done := 0
//   bytesProcessed  progress update: done += bytes; ZipProgress := position(done, size)
//                   when the size is not 0
//   entryFinished   an entry's failure becomes the job's error code; then total
//                   progress: ZipProgress := percent of all bytes done
//   batchEnded      end of batch: ZipProgress := 0
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/zip/zip_archive_check.h"
#include "foundation/zip/zip_types.h"

namespace orv {
class ZipReader;
}

namespace orv::installer {

enum class ArchiveJobKind {
    install,    // extracts install archives; reports progress
    scriptTest, // tests the archives of a command script; no progress
    dataTest,   // tests the archive given to checkData; reports progress
};

// A job's error code: 0 when nothing went wrong, else the kind of the last failure.
enum ArchiveError : int {
    kArchiveOk = 0,
    kArchiveCannotOpen = 1,  // missing or unreadable file
    kArchiveNotZip = 2,      // not a ZIP archive at all
    kArchiveDamaged = 3,     // an entry's data is broken (CRC, size, decompression)
    kArchiveUnsafeEntry = 4, // an entry would leave the target or is a link
    kArchiveWriteFailed = 5, // the target or an entry couldn't be written
    kArchiveRefused = 6,     // the whole-archive check refused it
    kArchiveNoSpace = 7,     // its declared size exceeds the data folder's free space
    kArchiveFailed = 8,      // anything else raised during the job
};

// Limits for data packages, far larger than material packages: at most 65,535 entries
// (what an archive holds without the 64-bit extension), 64 GiB declared in all, and
// 200:1 for any entry above 1 MiB. The lock files of the installations (install_lock.h)
// and of the edits in profiles/ and registry/ (edit_lock.h) are no entry's to replace.
ZipLimits installerZipLimits();

// The bar position of the current file: done × 10000 / size rounded half to even, plus
// 1, never above 10001. size must not be 0.
std::int32_t progressPosition(std::uint64_t done, std::uint64_t size);

// Why a run failed, in one line: its first failure in archive order (an entry's message
// names the entry), or a failure of the run as a whole that names no entry.
std::string runFailureReason(const ZipRunReport& report);

// Runs the job over an opened archive: check (and free space of the default data folder
// when one is set), then a test, or for install the extraction into targetFolder (all
// entries or none; what killed installations left there is the installation's to finish
// before, not the extraction's) with the stored entry names appended to names once it succeeded
// (archive order, '\' as '/'). When it fails, reason (when given) tells why in one line:
// the check's refusal, the first failing entry's message in archive order (it names the
// entry) or the failure that ended the run. Never raises.
int runArchiveJob(ZipReader& reader, ArchiveJobKind kind, const std::string& targetFolder = {},
                  std::vector<std::string>* names = nullptr, std::string* reason = nullptr);

// The same over an archive file; one that can't be opened gives kArchiveCannotOpen or
// kArchiveNotZip.
int runArchiveJob(const std::string& archivePath, ArchiveJobKind kind, const std::string& targetFolder = {},
                  std::vector<std::string>* names = nullptr, std::string* reason = nullptr);

} // namespace orv::installer
