// The data-folder search (see data_folders.h).
#include "installer/engine/detection/data_folders.h"

#include <algorithm>
#include <set>

#include "foundation/core/delimited_text.h"
#include "installer/engine/config_files/config_editors.h"
#include "installer/engine/config_files/config_file.h"
#include "installer/engine/config_files/config_text.h"
#include "installer/engine/base/detect_log.h"
#include "installer/engine/detection/installed_applications.h"
#include "installer/engine/base/library_state.h"
#include "installer/include/orvdl.h"
#include "platform/core/encoding.h"
#include "platform/core/files.h"
#include "platform/core/profile_file.h"
#include "platform/core/text_case.h"

namespace orv::installer {

namespace {

// Compared ignoring ASCII case; these ids are left out of every application's registered
// manufacturers.
constexpr std::string_view kBuiltInManufacturers[] = {"standard_DE_1_c", "standard_DE_1", "tolm_DE_1", "default",
                                                      "brandel"};

using Candidates = std::set<std::string, platform::LessIgnoreCase>;

// Backslashes become '/', and a trailing separator is added, so equal folders compare equal as set
// keys.
std::string folderValue(const std::string& text) {
    return platform::withTrailingSeparator(platform::toForwardSlashes(text));
}

// The data folder a manufacturer's profile file names ("" when none).
std::string profileDataFolder(const std::string& profileFile) {
    // The data folder is the "path" value of the profile file's [config] section.
    return platform::ProfileFile(profileFile).readString("config", "path");
}

// A value of a configuration file's lines, as ReadCfgValue gives it.
std::string cfgValue(const std::vector<std::string>& lines, std::string_view key) {
    // Blanks in the name are ignored and the value is trimmed, then converted from Windows-1252 to
    // UTF-8.
    return platform::cp1252ToUtf8(findConfigValue(lines, key, true));
}

// The profile folders of a configuration file, sorted ignoring case.
std::vector<std::string> profileFolders(const std::vector<std::string>& cfgLines) {
    const std::string value = cfgValue(cfgLines, kProfilePathKey);
    std::vector<std::string> folders = listItems(value);
    // "a;b;" gives items {"a", "b", ""} and the last one is dropped; ";" leaves one empty entry,
    // which later stands for the application's own etc/data folder.
    if (value.ends_with(';')) folders.pop_back(); // a final ";" adds no entry
    for (std::string& folder : folders) folder = platform::toForwardSlashes(folder);
    // The stable sort keeps entries that differ only in case in their written order.
    std::stable_sort(folders.begin(), folders.end(), platform::LessIgnoreCase{});
    return folders;
}

// The manufacturers an application registers: its own list and its registration
// file's, without the built-in ids; sorted, no duplicates.
std::set<std::string, platform::LessIgnoreCase> registeredManufacturers(const std::vector<std::string>& cfgLines) {
    std::string text = cfgValue(cfgLines, kProfileKey);
    const std::string registration = platform::toForwardSlashes(cfgValue(cfgLines, kProfileRegistrationKey));
    // The ";" keeps the last id of the own list from running into the first of the registration
    // file; that file is read anew and gives "" when unreadable.
    text += ";" + (registration.empty() ? std::string() : ReadCfgValue(registration, kProfileKey));
    std::set<std::string, platform::LessIgnoreCase> manufacturers;
    for (std::string& id : splitDelimitedText(text, ';'))
        if (!isBuiltInManufacturer(id)) manufacturers.insert(std::move(id));
    return manufacturers;
}

// The lines of an application's default.cfg, read once; none when it can't be read.
std::vector<std::string> cfgLinesOf(const std::string& cfg) {
    try {
        // Any read failure, including a file too large, gives no lines, so the application adds no
        // candidates.
        return ConfigFile(cfg).lines();
    } catch (const std::exception&) {
        return {};
    }
}

// Each entry of the profile path list is combined with each registered manufacturer; without
// profile folders or manufacturers no candidate is added.
void addCandidatesOf(const std::string& appPath, Candidates& candidates) {
    const std::string app = platform::withTrailingSeparator(appPath);
    if (app.empty()) return;
    const std::string cfg = app + "etc/startup/default.cfg";
    if (!platform::fileExists(cfg)) return;
    const std::vector<std::string> cfgLines = cfgLinesOf(cfg);
    const auto manufacturers = registeredManufacturers(cfgLines);
    for (const std::string& profiles : profileFolders(cfgLines)) {
        for (const std::string& manufacturer : manufacturers) {
            if (!profiles.empty()) {
                // An empty manufacturer id would name the file ".cfg", so it is skipped in named
                // profile folders.
                if (manufacturer.empty()) continue;
                const std::string data = profileDataFolder(folderValue(profiles) + manufacturer + ".cfg");
                if (!data.empty()) candidates.insert(folderValue(data));
            } else {
                // An empty profile-folder entry means the application's own etc/data; when its
                // profile file names no folder, the application's data folder is taken instead.
                const std::string data = profileDataFolder(app + "etc/data/" + manufacturer + ".cfg");
                candidates.insert(data.empty() ? app + "data/" : folderValue(data));
            }
        }
    }
}

bool holdsData(const std::string& folder) {
    // A folder holds data when its "registry" subfolder lists at least one "*.cfg" entry; folder
    // already ends with a separator.
    return !platform::listFolder(folder + "registry", platform::EntryKinds::All, "*.cfg").empty();
}

class FolderList {
public:
    explicit FolderList(const std::function<void(const FoundDataFolder&)>& add) : add_(add) {}

    // A folder refused for lack of a slot or for length is only logged: it isn't passed on,
    // counted or made the default.
    void add(const std::string& candidate) {
        FoundDataFolder folder{platform::withTrailingSeparator(candidate), false};
        if (count_ == kDataFolderSlots) {
            WriteDetectLog("|    No free slot. Not added to folders list.");
            return;
        }
        // A path as long as the Path field or longer is refused.
        if (folder.Path.size() >= sizeof(TDataFolder{}.Path)) {
            WriteDetectLog("|    Path too long. Not added to folders list.");
            return;
        }
        folder.HasInstallDb = platform::fileExists(folder.Path + "install.db");
        add_(folder);
        // Each added folder becomes the default in turn, so without any "install.db" the last one
        // added stays the default.
        libraryState().DefaultDataFolder = folder.Path;
        ++count_;
        if (folder.HasInstallDb) lastWithInstallDb_ = folder.Path;
    }

    // The default is the last folder with "install.db", else the last one added.
    void chooseDefault() const {
        if (!lastWithInstallDb_.empty()) libraryState().DefaultDataFolder = lastWithInstallDb_;
    }

    std::int32_t count() const { return static_cast<std::int32_t>(count_); }

private:
    // A reference to the caller's function, so a FolderList must not outlive the function it was
    // built from.
    const std::function<void(const FoundDataFolder&)>& add_;
    std::size_t count_ = 0;
    std::string lastWithInstallDb_;
};

} // namespace

bool isBuiltInManufacturer(const std::string& id) {
    return std::any_of(std::begin(kBuiltInManufacturers), std::end(kBuiltInManufacturers),
                       [&](std::string_view builtIn) { return platform::equalsIgnoreCase(id, builtIn); });
}

// Candidates are the existing HiCAD folder and the folders of the installed applications'
// configurations. The HiCAD folder is added without a data check; any other candidate must exist
// and hold data. The return value is the number of folders passed to add.
std::int32_t findDataFolders(const std::function<void(const FoundDataFolder&)>& add) {
    FolderList records(add);
    try {
        const HiCADEnvironment hicad = libraryState().HiCAD;
        // An empty HiCAD folder is none: with a '/' it would be the root.
        const std::string hicadFolder = platform::withTrailingSeparator(hicad.HiCADFolder);
        Candidates candidates;
        // A HiCAD folder that is named but missing adds no candidate; only the log below records
        // it.
        if (platform::folderExists(hicadFolder)) candidates.insert(hicadFolder);
        if (hicad.HiCADPresent && candidates.empty()) {
            WriteDetectLog("|---- ERROR ---------------------------------------");
            WriteDetectLog("| HICAD environment variable was found,");
            WriteDetectLog("| HICAD = " + hicad.HiCADFolder);
            WriteDetectLog("| but windows report that folder does not exist.");
            WriteDetectLog("|--------------------------------------------------");
        }

        std::vector<ReportedApplication> applications;
        installedApplications(applications);
        for (const ReportedApplication& app : applications) addCandidatesOf(app.AppPath, candidates);

        WriteDetectLog("| Nr of folders found = " + std::to_string(candidates.size()));
        int number = 0;
        for (const std::string& candidate : candidates) {
            WriteDetectLog("| " + std::to_string(++number) + ". " + candidate);
            // The set already merges spellings that differ only in case, so the HiCAD folder is
            // found here even if an application spelled it differently.
            if (!hicadFolder.empty() && platform::asciiLower(candidate) == platform::asciiLower(hicadFolder)) {
                WriteDetectLog("|    Is ORV env folder. Add to folders list.");
                records.add(candidate);
                continue;
            }
            WriteDetectLog("|    Is DATA folder.");
            if (!platform::folderExists(candidate)) continue;
            if (!holdsData(candidate)) {
                WriteDetectLog("|    Folder is empty. Do not add to folders list.");
                continue;
            }
            WriteDetectLog("|    Folder contains data. Add to folders list.");
            records.add(candidate);
        }
        records.chooseDefault();
        // When nothing was added but HiCAD is present, its folder is added even though it doesn't
        // exist.
        if (records.count() == 0 && hicad.HiCADPresent && !hicadFolder.empty()) records.add(hicadFolder);
        WriteDetectLog("| Total nr of DATA folders is " + std::to_string(records.count()));
        WriteDetectLog("|==================================");
    } catch (const std::exception&) {
        // What was found so far stands.
    }
    // After an exception, the folders added before it stay reported and counted, though the
    // default may not have been chosen by install.db.
    return records.count();
}

std::int32_t dataFolders(std::vector<FoundDataFolder>& folders) {
    // Cleared first, so folders holds only this search's results, in the order they were added.
    folders.clear();
    return findDataFolders([&](const FoundDataFolder& folder) { folders.push_back(folder); });
}

std::int32_t setDefaultDataFolder(const std::string& folder) {
    // An empty folder is refused with -1 and the default stays as it was; any other is stored with
    // forward slashes and a trailing '/'.
    if (folder.empty()) return -1;
    libraryState().DefaultDataFolder = platform::withTrailingSeparator(platform::toForwardSlashes(folder));
    return 0;
}

} // namespace orv::installer
