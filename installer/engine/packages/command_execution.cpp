// Execution of one command line (see command_execution.h).
#include "installer/engine/packages/command_execution.h"

#include <filesystem>

#include "installer/engine/packages/command_script.h"
#include "installer/engine/packages/command_validation.h"
#include "installer/engine/base/engine_log.h"
#include "installer/engine/base/host_messages.h"
#include "installer/engine/packages/package_archives.h"
#include "installer/engine/base/package_names.h"
#include "installer/engine/registration/registration.h"
#include "installer/engine/registration/series_flags.h"
#include "platform/core/files.h"

namespace orv::installer {

namespace {

// Deletes the folder with its content when it lies strictly inside base, reached through
// real folders only; files in use stay, and so the folder. Logs the outcome.
void deleteFolder(const std::string& folder, const std::string& base, bool hourglass) {
    const std::string path = platform::resolveCaseInsensitive(folder);
    if (!platform::folderExists(path)) {
        WriteEngineLog("  -> folder <" + path + "> does not exist");
        return;
    }
    showHourglassCursor(hourglass);
    processHostMessages();
    bool deleted = false;
    try {
        deleted = platform::deleteTree(path, base, platform::FilesInUse::Keep);
    } catch (const std::exception&) {
        // An error of the deletion counts as a failed deletion.
    }
    showHourglassCursor(false);
    processHostMessages();
    WriteEngineLog(deleted ? "  -> folder <" + path + "> deleted" : "  -> error deleting folder <" + path + ">");
}

// Deletes the file (itself, never what a link points to) when it lies inside base,
// reached through real folders only; logs the outcome.
void deleteFileInside(const std::string& file, const std::string& base) {
    const std::string path = platform::resolveCaseInsensitive(file);
    std::error_code error;
    if (!std::filesystem::exists(std::filesystem::symlink_status(path, error))) {
        WriteEngineLog("  -> file <" + path + "> does not exist");
        return;
    }
    const bool deleted = platform::deleteFileBelow(path, base);
    WriteEngineLog(deleted ? "  -> file <" + path + "> deleted" : "  -> error deleting file <" + path + ">");
}

// The series folder of the package below the manufacturer's folder and the series
// registry file in the data root.
void deleteSeries(std::string_view manufacturer, const std::string& package, bool logSeries) {
    const std::string series = GetSerie(package);
    if (logSeries) WriteEngineLog("  -> szSerie = " + series);
    if (series.empty()) return;
    const std::string manufacturerFolder = GetHerstPath(manufacturer);
    const std::string dataRoot = GetParentFolder(manufacturerFolder);
    // Judged from the data root: a manufacturer folder that is a link is never entered.
    deleteFolder(manufacturerFolder + series, dataRoot, true);
    deleteFileInside(dataRoot + "registry/" + package + ".cfg", dataRoot);
}

// The manufacturer's profile file as it was before an "init" replaced it, kept beside it
// until the init has written the user's series flags back: an init cut short (the host
// killed) is redone from the user's flags, not from those the new file brings.
std::string profileBeforeInit(const std::string& profile) {
    return platform::folderOf(profile) + "." + platform::fileNameOf(profile) + ".before-init";
}

std::string profileFile(const std::string& manufacturer) {
    return platform::resolveCaseInsensitive(GetDefaultFolder() + "profiles/" + manufacturer + ".cfg");
}

void keepProfileBeforeInit(const std::string& manufacturer) {
    const std::string profile = profileFile(manufacturer);
    const std::string kept = profileBeforeInit(profile);
    std::error_code error;
    if (std::filesystem::is_regular_file(kept, error))
        platform::copyFile(kept, profile); // an earlier init was cut short: start from its flags
    else if (std::filesystem::is_regular_file(profile, error))
        platform::copyFile(profile, kept);
}

void dropProfileBeforeInit(const std::string& manufacturer) {
    std::error_code error;
    std::filesystem::remove(profileBeforeInit(profileFile(manufacturer)), error);
}

} // namespace

int ExecuteZOPRACommand(std::string_view manufacturer, std::string_view command,
                        const std::vector<std::string>& args, const std::string& packageFolder) {
    const std::string items = std::string(manufacturer) + ", , " + std::string(command) + ", " + joinedArguments(args);
    WriteEngineLog("Enter function ExecuteZOPRACommand(" + items + ")");
    const std::string m(manufacturer);
    int code = 0;
    if (command == "init") {
        keepProfileBeforeInit(m);
        BackupRegisteredSeries(m);
        const int extracted = UnzipZOPRAPackages("init", initArchive(packageFolder, args.at(0)), m);
        RestoreRegisteredSeries(m);
        dropProfileBeforeInit(m);
        const int registered = RegisterDataPackages({m});
        // The registration's own failure counts first; a failed extraction still fails the command.
        code = registered < 0 ? registered : extracted;
    } else if (command == "update") {
        deleteSeries(m, args.at(0), true);
        code = UnzipZOPRAPackages("update", updateArchive(packageFolder, args));
    } else if (command == "removePckg") {
        const std::string& mode = args.at(1);
        if (mode == "deregister") {
            code = LockSeries(m, {args.at(0)});
        } else if (mode == "delete") {
            LockSeries(m, {args.at(0)});
            deleteSeries(m, args.at(0), false);
        }
    } else if (command == "exit") {
        const std::string& mode = args.at(0);
        if (mode == "deregister" || mode == "delete") DeregisterManufacturer(m);
        if (mode == "delete") {
            WriteEngineLog("  Delete manufacturer folder");
            const std::string manufacturerFolder = GetHerstPath(m);
            deleteFolder(manufacturerFolder, GetParentFolder(manufacturerFolder), false);
        }
    } else if (command == "addPckg") {
        RegisterAddedSeries(m, args.at(0), args.at(1));
    }
    WriteEngineLog("Exit function ExecuteZOPRACommand(" + items + ")");
    return code;
}

} // namespace orv::installer
