#pragma once
// Unpacking and testing of package archives, with their engine log lines: the extraction
// of "init" and "update" archives into the default data folder (reporting an init's
// entry names to the host), the test of archives named by command scripts, and the
// package test behind the export checkData.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "installer/engine/packages/archive_job.h"

namespace orv::installer {

// The default data folder as it is on disk: the folder named ignoring ASCII case, so that
// the installations' lock, the recovery of a killed one and the extraction all work in
// the one folder, however the host spelt it.
std::string dataFolderAsFound();

// Extracts the archive into targetFolder (created when missing) after it passed the
// check and the test, appending its stored entry names to names. The install job's
// error code (see archive_job.h), 0 when all went well; reason (when given) tells why not.
int ExtractZipArchive(const std::string& archivePath, const std::string& targetFolder,
                      std::vector<std::string>& names, std::string* reason = nullptr);

// Tests the archive with the given job and returns that job's error code, 0 when the
// archive is sound; reason (when given) tells why not. Writes nothing.
int TestZipArchive(const std::string& archivePath, ArchiveJobKind job, std::string* reason = nullptr);
// The same with the job of the command scripts' validation.
int TestZipArchive(const std::string& archivePath, std::string* reason = nullptr);

// The engine log line that follows the three error lines of an archive refused (-11) or
// not extracted (-12), in the same block: why, in the ZIP layer's words.
std::string archiveFailureReasonLine(int code, const std::string& reason);

struct PackageTestResult {
    bool passed = false;
    std::int32_t code = 0; // 0 or -1
};

// The package test of checkData, with its log lines.
PackageTestResult TestPackage(const std::string& archivePath);

// The export checkData: the package path without ".zip"; 0, or -1 when the archive is
// missing or not a sound archive.
std::int32_t checkData(std::string_view package);

// For the commands "init" and "update": extracts the archive into the default data
// folder; "init" reports the entry names to the host under the manufacturer id taken
// from the archive's file name, or scriptManufacturer when that gives none. 0, or -12
// when the archive couldn't be extracted. Any other command does nothing and gives 0.
int UnzipZOPRAPackages(std::string_view command, const std::string& archivePath,
                       std::string_view scriptManufacturer = {});

// The manufacturer id of an archive's file name: the text before the first ".zip" and
// of that the text before the first "_"; "" when either is missing.
std::string manufacturerOfArchiveName(std::string_view fileName);

} // namespace orv::installer
