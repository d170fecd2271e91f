// Installation of a package by its command script (see package_installation.h).
#include "installer/engine/packages/package_installation.h"

#include <algorithm>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "foundation/core/step_hook.h"
#include "foundation/zip/zip_staging_record.h"
#include "installer/engine/packages/command_execution.h"
#include "installer/engine/packages/command_script.h"
#include "installer/engine/packages/command_validation.h"
#include "installer/engine/base/engine_log.h"
#include "installer/engine/base/host_messages.h"
#include "installer/engine/base/install_lock.h"
#include "installer/engine/base/library_state.h"
#include "installer/engine/packages/package_archives.h"

namespace orv::installer {

namespace {

void logResult(int code) {
    WriteEngineLog("ZOPRA packages installation returned : " + std::to_string(code));
}

// Runs the lines in order; the first negative code ends the run and is the result.
int executeCommandList(const std::vector<std::string>& lines, const std::string& packageFolder) {
    int code = 0;
    try {
        for (const std::string& line : lines) {
            WriteEngineLog("Command: " + line);
            const ZOPRACommandLine split = splitCommandLine(line);
            WriteEngineLog("### debug -> ZOPRAArgList=" + joinedArguments(split.arguments));
            code = ExecuteZOPRACommand(split.manufacturer, split.command, split.arguments, packageFolder);
            logResult(code);
            if (code < 0) break;
        }
    } catch (const std::exception& error) {
        code = endedByUnexpectedError(error);
        logResult(code);
    }
    return code;
}

// Tells the engine log before the work on a killed installation's record starts, and the
// host through `progress` how far it has come (total progress: the percent of the
// record's changes settled), letting the host's messages run meanwhile.
class RecoveryReport final : public ZipRecoveryListener {
public:
    explicit RecoveryReport(std::string folder) : folder_(std::move(folder)) {}
    ~RecoveryReport() override {
        if (started_) progress().ZipProgress = 0; // as at the end of an extraction's batch
    }
    RecoveryReport(const RecoveryReport&) = delete;
    RecoveryReport& operator=(const RecoveryReport&) = delete;

    void recordStarted(const std::filesystem::path&, std::uint64_t items, bool allMoved) override {
        WriteEngineLog(std::string(allMoved ? "* Finishing" : "* Undoing") + " an interrupted installation in " +
                       folder_ + " (" + std::to_string(items) + " changes recorded) ...");
        started_ = true;
        percent_ = -1;
        progress().ZipTotalSize = static_cast<std::uint32_t>(std::max<std::uint64_t>(items, 1));
        recordProgressed(0, items);
    }
    void recordProgressed(std::uint64_t done, std::uint64_t items) override {
        const std::int32_t percent =
            items == 0 || done >= items ? 100 : static_cast<std::int32_t>(done * 100 / items);
        if (percent == percent_) return;
        percent_ = percent;
        progress().ZipProgress = percent;
        processHostMessages();
    }

private:
    static ZipProgressValues& progress() { return libraryState().Progress; }

    std::string folder_;
    bool started_ = false;
    std::int32_t percent_ = -1;
};

// What an installation killed in the data folder left: its extraction's journal is
// finished before anything else runs there, once per installation (the extraction
// doesn't look again). Never ends the installation: what can't be done is said in the
// log and left for a later one.
void removeLeftoversOfInterruptedInstallation() {
    const std::string folder = dataFolderAsFound();
    try {
        RecoveryReport report(folder);
        const ZipRecovery recovery = recoverInterruptedRuns(folder, ZipStagingRecord::kMostItems, &report);
        if (recovery.restored > 0)
            WriteEngineLog("* Restored " + std::to_string(recovery.restored) +
                           " files an interrupted installation had replaced or added");
        if (recovery.superseded > 0)
            WriteEngineLog("* Kept " + std::to_string(recovery.superseded) +
                           " files installed since an interrupted installation: their older copies were dropped");
        if (recovery.temporaries > 0)
            WriteEngineLog("* Removed " + std::to_string(recovery.temporaries) +
                           " temporary files left by an interrupted installation");
        for (const ZipRecovery::KeptRecord& kept : recovery.kept)
            WriteEngineLog("*** WARNING! - record of an interrupted installation left in place: " + kept.record +
                           ". " + kept.reason);
    } catch (const std::exception& error) {
        WriteEngineLog("*** WARNING! - what an interrupted installation left in " + folder +
                       " was not looked at: " + error.what());
    }
}

// A run that ends before any line ran.
int endedBeforeRunning(int code) {
    logResult(code);
    return code;
}

int validatedAndRun(const std::string& packagePath) {
    if (libraryState().DefaultDataFolder.empty()) {
        // Packages are unpacked into the default data folder: without it nothing may run.
        WriteEngineLog("*** ERROR! (-4) - no default data folder");
        return endedBeforeRunning(-4);
    }
    // One installation at a time in a data folder, whichever process runs it.
    const InstallLock lock(libraryState().DefaultDataFolder);
    reachedStep("installation locked");
    removeLeftoversOfInterruptedInstallation();
    WriteEngineLog("create commands list");
    CreateZOPRACommandsListFromPackage(packagePath);
    const std::vector<std::string> lines = libraryState().CommandList;
    if (lines.empty()) {
        WriteEngineLog("*** ERROR! (-1) - install script: file not found");
        WriteEngineLog("***********************");
        processHostMessages();
        return endedBeforeRunning(-1);
    }
    const std::string packageFolder = splitPackagePath(packagePath).folder;
    const int validated = validateCommandList(lines, packageFolder, TestZipArchive);
    if (validated < 0) return endedBeforeRunning(validated);
    return executeCommandList(lines, packageFolder);
}

} // namespace

int installPackage(const std::string& packagePath) {
    WriteEngineLog("Start ZOPRA packages installation");
    const int code = validatedAndRun(packagePath);
    processHostMessages();
    WriteEngineLog("Finish ZOPRA packages installation");
    WriteEngineLog("");
    return code;
}

} // namespace orv::installer
