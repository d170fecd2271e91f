// The web-enabled generation (see web_enabled.h).
#include "installer/engine/registration/web_enabled.h"

#include <filesystem>
#include <set>
#include <vector>

#include "foundation/core/delimited_text.h"
#include "foundation/core/exceptions.h"
#include "installer/engine/config_files/config_editors.h"
#include "installer/engine/detection/data_folders.h"
#include "installer/engine/base/edit_lock.h"
#include "installer/engine/base/engine_log.h"
#include "installer/engine/detection/installed_applications.h"
#include "installer/engine/base/library_state.h"
#include "platform/core/files.h"
#include "installer/engine/base/install_lock.h"
#include "platform/core/text_case.h"

namespace orv::installer {

namespace {

using ManufacturerSet = std::set<std::string, platform::LessIgnoreCase>;

// Joins the set in its case-insensitive order with ';' for log lines only, e.g. {"Xyz", "abc"}
// gives "abc;Xyz".
std::string joined(const ManufacturerSet& list) { return joinDelimitedText({list.begin(), list.end()}, ';'); }

// The manufacturers a configuration file lists, without the built-in ids.
ManufacturerSet registeredIn(const std::string& cfg) {
    // The set compares ignoring case, so "ABC" and "abc" in one list become a single entry,
    // spelled as first inserted.
    ManufacturerSet manufacturers;
    for (std::string& id : splitDelimitedText(ReadCfgValue(cfg, kProfileKey), ';'))
        if (!id.empty() && !isBuiltInManufacturer(id)) manufacturers.insert(std::move(id));
    return manufacturers;
}

// run() goes through its steps in a fixed order: list applications, create profiles/, take the
// install lock, prepare the registration file, register the collected manufacturers, then rewrite
// each application. The first failing step returns its own code (-1 to -6) through fail(), and
// changes made by earlier steps stay in place.
class Conversion {
public:
    explicit Conversion(const std::string& root)
        : given_(platform::toForwardSlashes(root)), root_(platform::withTrailingSeparator(given_)) {}

    std::int32_t run() {
        WriteEngineLog("Enter function convertWebEnabledSystem(" + given_ + ")");
        std::vector<ReportedApplication> applications;
        if (installedApplications(applications) != 0)
            return fail(-1, "error getting installed applications");
        // An empty root would be the current folder: nothing is created there.
        if (root_.empty() || !createProfilesFolder()) return fail(-2, "can not create " + root_ + "profiles/ folder");
        // Not beside an installation into the same data folder, whichever process runs it.
        const InstallLock lock(root_);
        const std::string registration = root_ + "profiles/default.profiles";
        if (!prepareRegistrationFile(registration)) return fail(-3, "error creating file: " + registration);

        // Collected before any application file is touched, because rewrite() later removes these
        // manufacturers from each application's own list.
        const ManufacturerSet toMove = collectManufacturers(applications, registration);
        // Every manufacturer is added to the registration file before any application list is
        // emptied. A failure here returns -4 while every application still lists its
        // manufacturers, so none is listed nowhere.
        for (const std::string& manufacturer : toMove)
            if (!AddTokenList(registration, manufacturer))
                return fail(-4, "error adding manufacturers to file: " + registration);

        // Applications are skipped by the same test collectManufacturers uses. The first failing
        // rewrite stops the loop, so applications before it are converted and those after it are
        // not.
        for (const ReportedApplication& app : applications) {
            const std::string cfg = platform::withTrailingSeparator(app.AppPath) + "etc/startup/default.cfg";
            if (app.AppPath.empty() || !platform::fileExists(cfg)) continue;
            if (const std::int32_t code = rewrite(app, cfg, registration); code != 0) return code;
        }
        WriteEngineLog("Exit function convertWebEnabledSystem()");
        return 0;
    }

private:
    // Also writes the exit line, so every early return closes its log section the same way the
    // success path does.
    std::int32_t fail(std::int32_t code, const std::string& text) {
        WriteEngineLog("*** ERROR! (" + std::to_string(code) + ") - " + text);
        WriteEngineLog("Exit function convertWebEnabledSystem()");
        return code;
    }

    // Success is judged by the folder existing afterwards, so an existing profiles folder counts
    // as success and the error code from create_directories is not examined.
    bool createProfilesFolder() {
        std::error_code ec;
        const std::string folder = platform::resolveCaseInsensitive(root_ + "profiles");
        std::filesystem::create_directories(folder, ec);
        return platform::folderExists(folder);
    }

    // An existing registration file is kept unchanged and its manufacturers are only logged. A
    // missing one is written with an empty profile key line. Any exception from that write gives
    // false, which run() turns into -3.
    bool prepareRegistrationFile(const std::string& registration) {
        // An installation into another data folder may create it as well.
        const EditLock lock(registration);
        if (platform::fileExists(registration)) {
            WriteEngineLog("* file " + registration + " exist.");
            WriteEngineLog("* following manufacturers are already registered: " + ReadCfgValue(registration, kProfileKey));
            return true;
        }
        try {
            platform::writeFileAtomic(platform::resolveCaseInsensitive(registration), "app.qz.data.profile=\r\n");
        } catch (const std::exception&) {
            return false;
        }
        WriteEngineLog("* file " + registration + " does not exist. created");
        return true;
    }

    // Builds the union of every application's registered manufacturers. An application without a
    // startup file, or listing only built-in ids, adds nothing but a log line. Duplicates across
    // applications merge ignoring case: "ABC" in the first and "abc" in the second give one entry
    // "ABC".
    ManufacturerSet collectManufacturers(const std::vector<ReportedApplication>& applications,
                                         const std::string& registration) {
        std::vector<std::string> collection;
        for (const ReportedApplication& app : applications) {
            const std::string cfg = platform::withTrailingSeparator(app.AppPath) + "etc/startup/default.cfg";
            const ManufacturerSet own =
                !app.AppPath.empty() && platform::fileExists(cfg) ? registeredIn(cfg) : ManufacturerSet{};
            if (own.empty()) {
                WriteEngineLog("* " + app.AppName + ": no registered manufacturers");
                continue;
            }
            WriteEngineLog("* " + app.AppName + ": registered manufacturers (" + joined(own) + ")");
            collection.insert(collection.end(), own.begin(), own.end());
        }
        WriteEngineLog("");
        const ManufacturerSet toMove(collection.begin(), collection.end());
        if (toMove.empty()) {
            WriteEngineLog("* no manufacturers will be added to " + registration + " file");
        } else {
            WriteEngineLog("* following manufacturers will be added to " + registration + " file");
            WriteEngineLog("* manufacturers list: " + joined(toMove));
        }
        WriteEngineLog("");
        return toMove;
    }

    // A failed backup copy only logs a warning and the conversion goes on. A failure to set the
    // profile path gives -5, while a failure to set the registration path or remove a manufacturer
    // gives -6.
    std::int32_t rewrite(const ReportedApplication& app, const std::string& cfg, const std::string& registration) {
        const std::string backup = platform::withTrailingSeparator(app.AppPath) + "etc/startup/default_web_enabled_10.cfg";
        if (!platform::copyFile(platform::resolveCaseInsensitive(cfg), platform::resolveCaseInsensitive(backup)))
            WriteEngineLog("*** WARNING! - error creating backup file: " + backup);
        WriteEngineLog("* # add profile path to " + app.AppName);
        if (!AddProfilePath(cfg, root_ + "profiles")) return fail(-5, "error adding profile path to file: " + cfg);
        WriteEngineLog("* # add profile registration path to " + app.AppName);
        if (!SetProfileRegistration(cfg, registration))
            return fail(-6, "error adding profile registration path to file: " + cfg);
        // Read again after the two edits, so the removal works on the file as it now stands. A
        // file with no non-built-in manufacturers left needs no further change.
        const ManufacturerSet left = registeredIn(cfg);
        if (left.empty()) return 0;
        WriteEngineLog("* # remove manufacturers from " + app.AppName);
        try {
            for (const std::string& manufacturer : left) RemoveToken(cfg, manufacturer);
        } catch (const std::exception& e) {
            return fail(-6, e.what());
        }
        return 0;
    }

    std::string given_;
    std::string root_; // with a trailing '/'; "" for an empty root
};

void logWebEnabledExit() { WriteEngineLog("Exit function getWebEnabledVersion()"); }

} // namespace

// Exactly one data folder must be found, but the folder then reported and checked is the library
// state's DefaultDataFolder. It is joined with "profiles/" directly, so it has to end with a
// separator.
WebEnabledAnswer determineWebEnabledVersion() {
    WriteEngineLog("Enter function getWebEnabledVersion()");
    WebEnabledAnswer answer;
    std::vector<FoundDataFolder> folders;
    dataFolders(folders);
    if (folders.size() != 1) {
        answer.result = folders.empty() ? -1 : -2;
        WriteEngineLog(folders.empty() ? " *** ERROR! (-1) - no OFML data folders detected"
                                       : " *** ERROR! (-2) - more than 1 folder detected");
        logWebEnabledExit();
        return answer;
    }
    LibraryState& state = libraryState();
    const std::string folder = state.DefaultDataFolder;
    answer.dataFolder = folder;
    const std::string registration = folder + "profiles/default.profiles";
    WriteEngineLog(" OFML data folder is <" + folder + ">");
    WriteEngineLog(" Exists " + registration + " file?");
    // The registration file decides 1.1 on its own. Without it, both profiles/ and tvr/ must exist
    // for 1.0; otherwise the answer is -3 and the state is left unchanged.
    if (platform::fileExists(registration)) {
        WriteEngineLog(" -> Yes (WEB-ENABLED 1.1)");
        answer.version = "1.1";
    } else if (platform::folderExists(folder + "profiles/") && platform::folderExists(folder + "tvr/")) {
        WriteEngineLog(" -> No (WEB-ENABLED 1.0)");
        answer.version = "1.0";
    } else {
        WriteEngineLog(" *** ERROR! (-3) - non Web-Enabled system");
        answer.result = -3;
        logWebEnabledExit();
        return answer;
    }
    // Both branches reaching this line set version, so the dereference holds. Only a successful
    // answer is stored in the library state.
    state.WebEnabledVersion = *answer.version;
    logWebEnabledExit();
    return answer;
}

// A fresh Conversion is built for each call, so nothing carries over between conversions.
std::int32_t convertToWebEnabled(const std::string& dataRoot) { return Conversion(dataRoot).run(); }

} // namespace orv::installer
