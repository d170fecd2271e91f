// Registration and deregistration of manufacturers (see registration.h).
#include "installer/engine/registration/registration.h"

#include <sys/stat.h>

#include <array>
#include <exception>
#include <filesystem>

#include "foundation/core/exceptions.h"
#include "foundation/core/step_hook.h"
#include "installer/engine/config_files/config_editors.h"
#include "installer/engine/base/edit_lock.h"
#include "installer/engine/base/engine_log.h"
#include "installer/engine/base/host_callbacks.h"
#include "installer/engine/base/host_messages.h"
#include "installer/engine/detection/installed_applications.h"
#include "installer/engine/base/library_state.h"
#include "installer/engine/registration/ofml_surfaces.h"
#include "installer/engine/base/package_names.h"
#include "platform/core/files.h"
#include "platform/core/running_processes.h"
#include "platform/core/text_case.h"
#include "platform/registry/registry.h"

namespace orv::installer {

namespace {

namespace fs = std::filesystem;

// code is matched against TORVModule::Code. The two names only complete the success and failure
// log lines.
struct RegisteredApplication {
    std::string_view code;
    std::string_view registerName; // "+ Register OFML data in " ...
    std::string_view failureName;  // "*** ERROR! - Failed to register OFML data in " ...
};

// In registration order; the first negative result in this order is the result.
constexpr std::array<RegisteredApplication, 12> kRegistrationOrder{{
    {"LD", "tablo", "tablo"},
    {"LDK6SE", "Lumo.tablo 6 SE", "Lumo.tablo 6 SE"},
    {"LDK6EXP", "Lumo.tablo 6 EXP", "Lumo.tablo 6 EXP"},
    {"LS", "shaper", "shaper"},
    {"LC", "cart", "cart"},
    {"XDRW", "xdraw", "xdraw"},
    {"ADRW", "Lumo.adraw", "Lumo.adraw"},
    {"XDC", "XDrawCart", "XDrawCart"},
    {"OSS", "Order Shaper Suite (OSS)", "OSS"},
    {"SHS", "Shaper Suite (SHS)", "SHS"},
    {"IDK", "Item Tablo (IDK)", "IDK"},
    {"INTERIO", "Norvik Interio (INTERIO)", "INTERIO"},
}};

// Shaper Suite keeps its manufacturers; the migration module has none.
constexpr std::array<std::pair<std::string_view, std::string_view>, 11> kDeregistrationOrder{{
    {"LD", "Lumo.tablo"},
    {"LDK6SE", "Lumo.tablo 6 SE"},
    {"LDK6EXP", "Lumo.tablo 6 EXP"},
    {"LS", "Lumo.shape"},
    {"LC", "Lumo.cart"},
    {"XDRW", "Lumo.xdraw"},
    {"OSS", "OSS"},
    {"IDK", "IDK"},
    {"ADRW", "ADRW"},
    {"XDC", "XDC"},
    {"INTERIO", "Norvik Interio"},
}};

// Each key under the local machine root receives its own DIR_DATA_<ID> value.
constexpr const char* kRegistryKeys[] = {"SOFTWARE\\hi-cad / HAAS", "SOFTWARE\\Orvelin\\Install"};

// The reported module of a code, or nullptr.
const TORVModule* reportedModule(std::string_view code) {
    // Only the first module with the code decides. When it isn't reported the result is nullptr,
    // even if a later module with that code is reported.
    for (const TORVModule& module : libraryState().AppModules)
        if (module.Code == code) return module.Reported ? &module : nullptr;
    return nullptr;
}

std::string joined(const std::vector<std::string>& items) {
    std::string text;
    // Items are joined with bare commas, e.g. {"a","b"} gives "a,b"; an empty list gives "".
    for (std::size_t i = 0; i < items.size(); ++i) text += (i ? "," : "") + items[i];
    return text;
}

// The relative path is appended directly, so appFolder must already end in a separator.
std::string defaultCfgOf(const std::string& appFolder) { return appFolder + "etc/startup/default.cfg"; }

// The data root's profiles folder, without a trailing '/'; "" without a data root.
std::string profilesFolderOf(const std::string& dataRoot) {
    // For example, "/data" gives "/data/profiles".
    return dataRoot.empty() ? std::string() : platform::withTrailingSeparator(dataRoot) + "profiles";
}

// The key is "/HICAD/<id>/" in section PFADE. A failed write is only logged.
void writeHcsysEntry(const std::string& id, const std::string& folder) {
    const std::string& ini = libraryState().HiCAD.HcsysIniPath;
    const std::string entry = "/HICAD/" + id + "/";
    const bool written = WriteProfileValue(ini, "PFADE", entry, folder);
    WriteEngineLog((written ? "+ Write HCSYS.INI " : "+ Error writing HCSYS.INI ") + entry + "=" + folder);
}

// Any exception from the registry is swallowed. Success is logged only when the key opened and
// writeString returned without throwing.
void writeRegistryValue(const char* key, const std::string& id, const std::string& folder) {
    bool written = false;
    try {
        platform::Registry registry(platform::RootKey::LocalMachine);
        if (registry.openKey(key, true)) {
            registry.writeString("DIR_DATA_" + id, folder);
            written = true;
        }
    } catch (const std::exception&) {
    }
    WriteEngineLog((written ? "+ Write Registry key DIR_DATA_" : "+ Error writing Registry key DIR_DATA_") + id + "=" +
                   folder);
}

// The registration file of a 1.1 application, created when missing. An id that couldn't
// be added fails as it does in a 1.0 application's default.cfg.
int registerInRegistrationFile(const std::string& registrationFile, const std::string& id) {
    WriteEngineLog(" -> Yes (WEB-ENABLED 1.1)");
    // Shared state: the application registered last decides the version recorded here.
    libraryState().WebEnabledVersion = "1.1";
    // Another installation must not create the file anew between this one's steps.
    const EditLock lock(registrationFile);
    reachedStep("registration file locked");
    WriteEngineLog(" -> Exists " + registrationFile + " file?");
    if (!platform::fileExists(registrationFile)) {
        WriteEngineLog(" -> No ... create it.");
        // A missing file is created, at the case-resolved path, with the single line
        // "app.qz.data.profile=" ended by CRLF, so the token can be added to it next.
        platform::writeFileAtomic(platform::resolveCaseInsensitive(registrationFile), "app.qz.data.profile=\r\n");
    } else {
        WriteEngineLog(" -> Yes");
    }
    WriteEngineLog(" -> add " + id + " to " + registrationFile + " file");
    if (AddTokenToRegistration(registrationFile, id)) return 0;
    WriteEngineLog("*** ERROR! (-21) - Failed to register manufacturer to registration file");
    WriteEngineLog("*** ERROR! (-21) - AddTokenToRegistration");
    WriteEngineLog("*** ERROR! (-21) - Manufacturer " + id + " was not added in " + registrationFile + " file");
    return -21;
}

// A 1.0 application's default.cfg; the last failure decides.
int registerInDefaultCfg(const std::string& cfg, const std::string& id, const std::string& profiles) {
    WriteEngineLog(" -> No (WEB-ENABLED 1.0)");
    libraryState().WebEnabledVersion = "1.0";
    int result = 0;
    // Both steps always run. When both fail, -22 overwrites -21.
    if (!AddToken(cfg, id)) {
        WriteEngineLog("*** ERROR! (-21) - Failed to register manufacturer to startup/default.cfg");
        WriteEngineLog("*** ERROR! (-21) - AddToken");
        WriteEngineLog("*** ERROR! (-21) - Manufacturer " + id + " was not added in " + cfg + " file");
        result = -21;
    }
    if (!AddProfilePath(cfg, profiles)) {
        WriteEngineLog("*** ERROR! (-22) - Failed to add package path to startup/default.cfg");
        WriteEngineLog("*** ERROR! (-22) - AddProfilePath");
        WriteEngineLog("*** ERROR! (-22) - Path " + profiles + " was not added in " + cfg + " file");
        result = -22;
    }
    return result;
}

// An entry of the host's list names a file below the data root: relative, no "..".
bool isRelativeName(const std::string& name) {
    // Empty names, names starting with '/' and drive forms such as "C:x" are rejected.
    if (name.empty() || name.front() == '/' || (name.size() > 1 && name[1] == ':')) return false;
    // The check is per path component: "a/../b" is rejected, while "a..b" passes.
    for (const auto& part : fs::path(name))
        if (part == "..") return false;
    return true;
}

bool isFileEntry(const std::string& path) {
    struct stat st;
    // Without following links, anything that exists and is not a folder counts, a link included.
    return ::lstat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

void deleteListedFile(const std::string& dataRoot, const std::string& name) {
    const std::string given = dataRoot + name;
    const std::string path = platform::resolveCaseInsensitive(given);
    // The checks apply to the listed name, not to the resolved path. Without a data root nothing
    // is deleted.
    if (dataRoot.empty() || !isRelativeName(name)) {
        WriteEngineLog("* -> error deleting file <" + given + ">");
        return;
    }
    if (!isFileEntry(path)) {
        WriteEngineLog("* -> file <" + given + "> does not exist");
        return;
    }
    // The deletion is bounded by the data root. Host messages are processed after each attempt,
    // before the result is logged.
    const bool deleted = platform::deleteFileBelow(path, dataRoot);
    processHostMessages();
    WriteEngineLog(deleted ? "* -> file <" + given + "> deleted" : "* -> error deleting file <" + given + ">");
}

// The lock file the edits in the folder left is no content of its own.
bool holdsOnlyEditLock(const std::string& folder) {
    std::error_code ec;
    fs::directory_iterator entries(folder, ec);
    // The answer is true only for exactly one entry with the lock file's name. A missing folder,
    // an iteration error, or any second entry gives false.
    if (ec || entries == fs::directory_iterator() || entries->path().filename() != kEditLockFile) return false;
    return entries.increment(ec) == fs::directory_iterator() && !ec;
}

} // namespace

int RegisterOfmlData(const std::string& appFolder, std::string_view manufacturer, const std::string& manufacturerFolder) {
    const std::string id(manufacturer);
    const std::string call = appFolder + ", " + id + ", " + manufacturerFolder + ")";
    WriteEngineLog("Enter function RegisterOfmlData(" + call);
    WriteEngineLog("  Program path " + appFolder);
    WriteEngineLog("  Manufacturer shortcut " + id);
    WriteEngineLog("  Package path " + manufacturerFolder);
    // For example, dataRoot "/d/ofml" makes the profile file "/d/ofml/profiles/<id>.cfg", with the
    // id in the case it was passed.
    const std::string dataRoot = GetParentFolder(manufacturerFolder);
    const std::string profiles = profilesFolderOf(dataRoot);
    const std::string profileFile = profiles.empty() ? std::string() : profiles + "/" + id + ".cfg";
    WriteEngineLog("  DSR file : " + profileFile);

    int result = 0;
    // A missing profile file stops here, before any default.cfg or registration file is touched.
    if (!platform::fileExists(profileFile)) {
        WriteEngineLog("*** ERROR! (-20) - Manufacturer file " + id + " does not exist");
        result = -20;
    } else {
        const std::string cfg = defaultCfgOf(appFolder);
        WriteEngineLog(" Exists key app.qz.data.profile.registration in " + cfg + " file?");
        std::string registrationFile;
        // The registration key in default.cfg selects the 1.1 layout and yields its file. Without
        // the key, the 1.0 layout edits default.cfg itself.
        if (GetProfileRegistration(cfg, registrationFile))
            result = registerInRegistrationFile(registrationFile, id);
        else
            result = registerInDefaultCfg(cfg, id, profiles);

        // The data root is written into the profile file whatever the registration result was. A
        // failure here overwrites any earlier code with -23.
        if (WriteProfileValue(profileFile, "config", "path", dataRoot)) {
            // The application doesn't know the manufacturer when its own file refused it.
            WriteEngineLog(result == 0 ? " -> Registered" : "  -> Not registered");
        } else {
            WriteEngineLog("  -> Not registered");
            WriteEngineLog("*** ERROR! (-23) - Failed to add package path to " + profileFile + " file");
            WriteEngineLog("*** ERROR! (-23) - Path " + dataRoot + " was not added in " + profileFile + " file");
            result = -23;
        }
    }
    WriteEngineLog("Exit function RegisterOfmlData(" + call);
    return result;
}

int RegisterDataPackages(const std::vector<std::string>& manufacturers) {
    const std::string list = joined(manufacturers);
    WriteEngineLog("Enter function RegisterDataPackages(" + list + ")");
    WriteEngineLog("Start registering data");
    // Slots are indexed by position in kRegistrationOrder and start at 0, so skipped applications
    // count as success. Each manufacturer overwrites the slots it reaches, so only the last
    // manufacturer's result per application survives.
    std::array<int, kRegistrationOrder.size()> results{};
    // HiCAD presence is read once and holds for every manufacturer in the list.
    const bool hicad = libraryState().HiCAD.HiCADPresent;
    for (const std::string& manufacturer : manufacturers) {
        WriteEngineLog("*** " + manufacturer + " ***");
        const std::string folder = GetHerstPath(manufacturer);
        WriteEngineLog("* default folder = " + GetDefaultFolder());
        // HCSYS.INI and the registry get the ASCII-uppercased id, while RegisterOfmlData and the
        // surface copy get the manufacturer as given.
        const std::string id = platform::asciiUpper(manufacturer);
        if (hicad) writeHcsysEntry(id, folder);
        for (const char* key : kRegistryKeys) writeRegistryValue(key, id, folder);
        if (!hicad) {
            // The report of what is installed now decides which applications are registered.
            std::vector<ReportedApplication> scratch;
            // Only the refreshed module state matters here; the filled list itself is dropped.
            installedApplications(scratch);
        }
        for (std::size_t i = 0; i < kRegistrationOrder.size(); ++i) {
            const TORVModule* module = reportedModule(kRegistrationOrder[i].code);
            if (!module) continue;
            WriteEngineLog("+ Register OFML data in " + std::string(kRegistrationOrder[i].registerName));
            results[i] = RegisterOfmlData(module->InstallPath, manufacturer, folder);
            if (results[i] < 0)
                WriteEngineLog("*** ERROR! - Failed to register OFML data in " +
                               std::string(kRegistrationOrder[i].failureName));
        }
        if (hicad) {
            WriteEngineLog("+ Copy OFML surfaces");
            CopyOfmlSurfaces(manufacturer);
        }
    }
    int result = 0;
    // The first negative slot in registration order wins, and only if its application is still
    // reported. For example, slots {0, -21, -23} give -21. An empty manufacturer list gives 0.
    for (std::size_t i = 0; i < kRegistrationOrder.size() && result == 0; ++i)
        if (results[i] < 0 && reportedModule(kRegistrationOrder[i].code)) result = results[i];
    WriteEngineLog("Exit function RegisterDataPackages(" + list + ")");
    return result;
}

void DeregisterManufacturer(std::string_view manufacturer) {
    const std::string id(manufacturer);
    WriteEngineLog("Enter function DeregisterManufacturer(" + id + ")");
    WriteEngineLog("  Get OFML data path ");
    // The profiles folder is derived from the manufacturer's data folder the same way
    // RegisterOfmlData derives it.
    const std::string profiles = profilesFolderOf(GetParentFolder(GetHerstPath(manufacturer)));
    WriteEngineLog("  DSR registration file : " + profiles + "/" + id + ".cfg");

    WriteEngineLog("case 1: WEB-ENABLED 1.0");
    // Each reported application's default.cfg loses the id after its read-only flag is cleared.
    // RemoveToken's result is not checked, and an application without the file is skipped.
    for (const auto& [code, name] : kDeregistrationOrder) {
        const TORVModule* module = reportedModule(code);
        if (!module) continue;
        WriteEngineLog("  + Deregister manufacturer from " + std::string(name));
        const std::string cfg = defaultCfgOf(module->InstallPath);
        if (!platform::fileExists(cfg)) {
            WriteEngineLog("  -> file <" + cfg + "> does not exist");
            continue;
        }
        ClearReadOnly(cfg);
        RemoveToken(cfg, id);
    }

    WriteEngineLog("Case 2: WEB-ENABLED 1.1");
    WriteEngineLog("  + Deregister manufacturer " + id);
    // Without a data root there is no path here, so the default profile list is left alone.
    const std::string defaultProfiles = profiles.empty() ? std::string() : profiles + "/default.profiles";
    if (platform::fileExists(defaultProfiles)) {
        ClearReadOnly(defaultProfiles);
        RemoveToken(defaultProfiles, id);
    }

    // Files are deleted only after every token has been removed, and the host is told last, with
    // no file list.
    DeleteManufacturerFiles(manufacturer);

    WriteEngineLog("* Calling callback function setManuPkgFileList");
    if (callSetManuPkgFileList(id, std::nullopt))
        WriteEngineLog("* -> Function returns true -> all files for manufacturer " + id + " were deleted from database");
    WriteEngineLog("Exit function DeregisterManufacturer(" + id + ")");
}

// The data root is derived the same way as for registration, so the listed names resolve against
// the same folder.
void DeleteManufacturerFiles(std::string_view manufacturer) {
    const std::string id(manufacturer);
    const std::string dataRoot = GetParentFolder(GetHerstPath(manufacturer));
    WriteEngineLog("* Calling callback function getManuPkgFileList");
    const std::vector<std::string> files = callGetManuPkgFileList(id);
    WriteEngineLog("* Files to delete for manufacturer " + id);
    try {
        // One look at the running processes serves every file of the list.
        const platform::RunningProcessSnapshot processes;
        std::size_t count = 0;
        for (const std::string& file : files) {
            WriteEngineLog("* # " + file);
            // Backslashes are turned forward before the checks, so "x\\..\\y" is rejected just
            // like "x/../y".
            deleteListedFile(dataRoot, platform::toForwardSlashes(file));
            // Every walked entry is counted, whether it was deleted, missing or refused.
            ++count;
        }
        WriteEngineLog("* End of list (" + std::to_string(count) + ")");
    } catch (const std::exception&) {
        // The walk ends; the bookkeeping folders are still looked at.
    }
    // Without a data root the bookkeeping folders are not looked at at all.
    if (dataRoot.empty()) return;
    for (const std::string& folder :
         {dataRoot + "registry/" + id, dataRoot + "registry", dataRoot + "profiles", dataRoot + "tvr"}) {
        const std::string path = platform::resolveCaseInsensitive(folder);
        // A folder is removed when it is empty or holds only the edit lock, and the removal is
        // bounded by the data root.
        if (IsFolderEmpty(path) || holdsOnlyEditLock(path)) platform::deleteTree(path, dataRoot);
    }
}

bool IsFolderEmpty(const std::string& folder) {
    // An empty name is false rather than the current folder. A missing folder fails to iterate and
    // is false too.
    if (folder.empty()) return false;
    std::error_code ec;
    fs::directory_iterator entries(platform::resolveCaseInsensitive(folder), ec);
    return !ec && entries == fs::directory_iterator();
}

} // namespace orv::installer
