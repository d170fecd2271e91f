// Unpacking and testing of package archives (see package_archives.h).
#include "installer/engine/packages/package_archives.h"

#include <filesystem>
#include <system_error>

#include "installer/engine/base/engine_log.h"
#include "installer/engine/base/host_callbacks.h"
#include "installer/engine/base/host_messages.h"
#include "installer/engine/base/package_names.h"
#include "platform/core/files.h"

namespace fs = std::filesystem;

namespace orv::installer {

namespace {

// The archive's file name; the host may write its path with '\'.
std::string archiveFileName(std::string_view path) { return platform::fileNameOf(platform::toForwardSlashes(path)); }

// The default data folder, created with its parents; "" and why when none is set or it
// can't be made.
std::string createdTargetFolder(std::string& why) {
    // Resolving ignoring case reuses an existing folder spelt differently instead of creating a
    // second one.
    const std::string folder = dataFolderAsFound();
    if (folder.empty()) {
        why = "no default data folder is set";
        return {};
    }
    std::error_code created, seen;
    // Success is judged only by whether a folder exists afterwards, so an existing folder is not
    // an error. The message gives the creation error, or "Not a folder" when creation reported
    // none.
    fs::create_directories(folder, created);
    if (fs::is_directory(folder, seen)) return folder;
    why = "Cannot create folder \"" + folder + "\". " + (created ? created.message() : "Not a folder");
    return {};
}

// The three lines hosts read as one block, then why, written together.
void logExtractionError(const std::string& archive, const std::string& target, const std::string& reason) {
    // All four lines go out in one write, so the hosts read them as one block.
    WriteEngineLogBlock({"*** ERROR! (-12) - ZIP install archive: Error while extracting file",
                         "*** ERROR! (-12) - archive file: " + archive, "*** ERROR! (-12) - output dir: " + target,
                         archiveFailureReasonLine(-12, reason)});
}

// The entry names of an init archive go to the host, which records them for the manufacturer.
void reportInitFiles(const std::string& manufacturer, const std::vector<std::string>& names) {
    WriteEngineLog("* Files from init packet:");
    for (const std::string& name : names) WriteEngineLog("* -> " + name);
    const std::string count = std::to_string(names.size());
    WriteEngineLog("* End of list (" + count + ")");
    WriteEngineLog("* Calling callback function setManuPkgFileList");
    // When the host call fails, the closing lines are skipped; the call has already logged its
    // error.
    if (!callSetManuPkgFileList(manufacturer, names)) return; // its error line is written
    // An empty list is still sent to the host, and the log says all the manufacturer's files are
    // removed from the list.
    if (names.empty())
        WriteEngineLog("* List is empty -> all files for manufact " + manufacturer + " will be deleted from list");
    else
        WriteEngineLog("* -> Function returns true -> all files (" + count + ") were written in database");
}

// The manufacturer's own log, which an archive may bring along, doesn't belong in the data folder.
void deleteManufacturerLog(const std::string& target, const std::string& manufacturer) {
    // Without a manufacturer there is no log name to look for.
    if (manufacturer.empty()) return;
    const std::string log = platform::resolveCaseInsensitive(target + manufacturer + ".log");
    std::error_code ec;
    // symlink_status does not follow links, so only a regular file with that name is deleted,
    // never a link or a folder.
    if (fs::is_regular_file(fs::symlink_status(log, ec))) platform::deleteFile(log);
}

int unpack(std::string_view command, const std::string& archive, std::string_view scriptManufacturer) {
    // The id from the archive's file name wins; the script's manufacturer is used only when the
    // name gives none.
    std::string manufacturer = manufacturerOfArchiveName(archiveFileName(archive));
    if (manufacturer.empty()) manufacturer = scriptManufacturer;
    std::string reason;
    const std::string target = createdTargetFolder(reason);
    // Without a target nothing is extracted, and the log names the folder as the host set it.
    if (target.empty()) {
        logExtractionError(archive, GetDefaultFolder(), reason);
        return -12;
    }
    WriteEngineLog("Unpack:" + archive);
    int result = 0;
    try {
        std::vector<std::string> names;
        // reason is shared with createdTargetFolder, but that call succeeded here, so whatever the
        // ZIP layer writes into it is what gets logged.
        if (ExtractZipArchive(archive, target, names, &reason) != kArchiveOk) {
            logExtractionError(archive, target, reason);
            result = -12;
        } else {
            WriteEngineLog("  -> Success");
            if (command == "init") reportInitFiles(manufacturer, names);
        }
    } catch (...) {
        WriteEngineLog("  -> Unpack command can not be executed");
    }
    // Host messages run and the manufacturer's log is removed whether or not extraction succeeded.
    processHostMessages();
    deleteManufacturerLog(target, manufacturer);
    return result;
}

} // namespace

std::string dataFolderAsFound() { return platform::resolveCaseInsensitive(GetDefaultFolder()); }

std::string manufacturerOfArchiveName(std::string_view fileName) {
    // The first ".zip" cuts the name, so "acme_base.zip" passes "acme_base" to GetPkgID. A name
    // without ".zip" gives "".
    const std::size_t zip = fileName.find(".zip");
    if (zip == std::string_view::npos) return {};
    return GetPkgID(fileName.substr(0, zip));
}

int ExtractZipArchive(const std::string& archivePath, const std::string& targetFolder,
                      std::vector<std::string>& names, std::string* reason) {
    // Extraction and tests share runArchiveJob and differ only in job kind, target and names list.
    return runArchiveJob(archivePath, ArchiveJobKind::install, targetFolder, &names, reason);
}

int TestZipArchive(const std::string& archivePath, ArchiveJobKind job, std::string* reason) {
    // With no target and no names list, a test job has nowhere to write.
    return runArchiveJob(archivePath, job, {}, nullptr, reason);
}

int TestZipArchive(const std::string& archivePath, std::string* reason) {
    // Script validation uses the scriptTest job; checkData's package test uses dataTest.
    return TestZipArchive(archivePath, ArchiveJobKind::scriptTest, reason);
}

std::string archiveFailureReasonLine(int code, const std::string& reason) {
    return "*** ERROR! (" + std::to_string(code) + ") - reason: " + reason;
}

PackageTestResult TestPackage(const std::string& archivePath) {
    const std::string name = archiveFileName(archivePath);
    WriteEngineLog("  - Test package " + name);
    // Presence is checked first, so a missing file never reaches the test; both failures give -1.
    const bool present = platform::fileExists(archivePath);
    if (!present || TestZipArchive(archivePath, ArchiveJobKind::dataTest) != kArchiveOk) {
        WriteEngineLog("   -> Package " + name + " is invalid!");
        return {false, -1};
    }
    // Host messages run only after a test that passed.
    processHostMessages();
    WriteEngineLog("   -> Ok");
    return {true, 0};
}

std::int32_t checkData(std::string_view package) {
    // The host passes the path without ".zip". For example, "C:/pkgs/acme" is tested as
    // "C:/pkgs/acme.zip".
    const std::string archive = std::string(package) + ".zip";
    WriteEngineLog("+ check data " + archive);
    const PackageTestResult result = TestPackage(archive);
    if (!result.passed) WriteEngineLog("   -> ErrorCode = " + std::to_string(result.code));
    return result.code;
}

int UnzipZOPRAPackages(std::string_view command, const std::string& archivePath,
                       std::string_view scriptManufacturer) {
    // The same call text opens and closes the function's log lines, so they can be matched up.
    const std::string call = "UnzipZOPRAPackages(" + std::string(command) + ", " + archivePath + ")";
    WriteEngineLog("Enter function " + call);
    WriteEngineLog("*");
    WriteEngineLog("***");
    const int result =
        command == "update" || command == "init" ? unpack(command, archivePath, scriptManufacturer) : 0;
    WriteEngineLog("Exit function " + call);
    return result;
}

} // namespace orv::installer
