// Application detection (see detection.h).
#include "installer/engine/detection/detection.h"

#include <sys/stat.h>

#include <optional>

#include "installer/engine/detection/app_table.h"
#include "installer/engine/config_files/config_file.h"
#include "installer/engine/base/detect_log.h"
#include "installer/engine/base/library_state.h"
#include "platform/core/files.h"
#include "platform/core/input_file.h"
#include "platform/core/profile_file.h"
#include "platform/core/text_case.h"
#include "platform/core/version_resource.h"
#include "platform/registry/registry.h"

namespace orv::installer {

namespace {

// kMakerKey has no leading '\', unlike kInstallKey and kHaldenKey; each is opened on LocalMachine
// with the table row's keyName appended.
constexpr const char* kMakerKey = "SOFTWARE\\Orvelin\\Install\\";
constexpr const char* kInstallKey = "\\Software\\Orvelin\\Install\\";
constexpr const char* kHaldenKey = "\\Software\\Halden\\";
// Holds the HICAD_<code>_DIR values that detectThroughHiCAD falls back to when hcsys.ini names no
// usable folder.
constexpr const char* kHiCADKey = "SOFTWARE\\hi-cad / HAAS";
constexpr const char* kComServer = "CrtServer.Application";
// Shown in the versions line in place of an empty registry or prog.ini version.
constexpr const char* kNoVersion = "-.-.-.-";

using platform::Registry;
using platform::RootKey;

// Throws instead of returning null, so DetectModule and AssignDisplayName can hold the row by
// reference.
const ApplicationRow& rowOf(const TORVModule& module) {
    const ApplicationRow* row = findApplication(module.Code);
    if (!row) throw Exception("unknown application code " + module.Code);
    return *row;
}

// HiCAD's hcsys.ini, read once per detection pass; outside a pass it is read for the call.
const platform::ProfileSnapshot* passHcsysIni = nullptr;

// Scope guard for one pass: while it lives, passHcsysIni points at its snapshot, so every
// hiCadPathOf call in the pass reads the same parsed file. Copying is deleted so that exactly one
// object owns the snapshot the pointer refers to.
class HcsysIniForPass {
public:
    explicit HcsysIniForPass(const std::string& ini) {
        // No HiCAD ini known: no snapshot and the pointer stays null; hiCadPathOf returns "" on
        // its own in that case.
        if (ini.empty()) return;
        snapshot_.emplace(ini);
        // A file over the size limit is only logged; the snapshot is still installed for the pass.
        if (snapshot_->outcome() == platform::InputOutcome::TooLarge)
            logFileTooLarge(ini, platform::kMaxSettingsFileBytes);
        // The pointer refers into snapshot_, so it is valid exactly as long as this object; the
        // destructor resets it.
        passHcsysIni = &*snapshot_;
    }
    ~HcsysIniForPass() { passHcsysIni = nullptr; }
    HcsysIniForPass(const HcsysIniForPass&) = delete;
    HcsysIniForPass& operator=(const HcsysIniForPass&) = delete;

private:
    std::optional<platform::ProfileSnapshot> snapshot_;
};

// The folder hcsys.ini names for an application code ("" when none).
std::string hiCadPathOf(const std::string& code) {
    // Checked before the pointer, so outside a pass with no HiCAD ini no file is opened at all.
    const std::string& ini = libraryState().HiCAD.HcsysIniPath;
    if (ini.empty()) return {};
    // For the code "LC" the key is "/HICAD/LC/" in section PFADE.
    const std::string key = "/HICAD/" + code + "/";
    return passHcsysIni ? passHcsysIni->readString("PFADE", key) : platform::ProfileSnapshot(ini).readString("PFADE", key);
}

// A folder from the registry or an INI file, with '/' separators and a trailing '/'.
std::string folderValue(const std::string& text) {
    // For example "C:\OFML\data" becomes "C:/OFML/data/".
    return platform::withTrailingSeparator(platform::toForwardSlashes(text));
}

// The main file below folder: the first candidate when it exists, else the second;
// "" when neither exists.
std::string chooseMainFile(const std::string& folder, const std::string& code) {
    const auto [first, second] = GetExePaths(folder, code);
    if (platform::fileExists(first)) return first;
    if (platform::fileExists(second)) return second;
    return {};
}

// Expects installPath to end in '/', as folderValue makes it: "C:/App/" reads [init]
// ReleaseVersion from "C:/App/etc/prog.ini". An empty path is never turned into a relative "etc/"
// path.
std::string iniReleaseVersion(const std::string& installPath, const char* ini) {
    if (installPath.empty()) return {};
    return platform::ProfileFile(installPath + "etc/" + ini).readString("init", "ReleaseVersion");
}

std::string progIniReleaseVersion(const TORVModule& module) {
    return iniReleaseVersion(module.InstallPath, "prog.ini");
}

std::string orNoVersion(const std::string& text) { return text.empty() ? kNoVersion : text; }

void writeInstalledLines(const TORVModule& module) {
    const std::string& c = module.Code;
    WriteDetectLog("| " + c + " path = " + module.InstallPath);
    WriteDetectLog("| " + c + " exe = " + module.ExePath);
    WriteDetectLog("| " + c + " version = " + module.Version);
}

// Puts the three version sources side by side; the main file's version comes from its version
// resource and so is never shown as kNoVersion.
void writeVersionsLine(const TORVModule& module, const std::string& registryVersion) {
    WriteDetectLog("| " + module.Code + " (registry / prog.ini / exe) = " + orNoVersion(registryVersion) + " / " +
                   orNoVersion(progIniReleaseVersion(module)) + " / " + GetFileVersionString(module.ExePath));
}

void writeNotInstalled(const std::string& code) {
    WriteDetectLog("| " + code + " module is NOT installed");
    WriteDetectLog("| Stop.");
}

void writePathNotFound(const std::string& code) {
    WriteDetectLog("| " + code + " path not found in registry.");
    writeNotInstalled(code);
}

void writeExecutableNotFound(const std::string& code) {
    WriteDetectLog("|  executable file not found");
    writeNotInstalled(code);
}

// An application found through HiCAD: its version is prog.ini's, else the main file's.
void installFromHiCAD(TORVModule& module, const std::string& folder, const std::string& exe, const char* lastLine) {
    module.InstallPath = folder;
    module.ExePath = exe;
    module.Version = progIniReleaseVersion(module);
    if (module.Version.empty()) module.Version = GetFileVersionString(exe);
    module.Installed = true;
    writeInstalledLines(module);
    WriteDetectLog("| " + module.Code + lastLine);
}

// Tries hcsys.ini first, then HKLM's HiCAD key; a module is filled only when a main file exists
// below the folder found.
void detectThroughHiCAD(TORVModule& module) {
    const std::string& c = module.Code;
    // "" when no ini is known or it has no such key; the empty folder then yields no main file.
    const std::string value = hiCadPathOf(c);
    WriteDetectLog("| Search for " + c + " path in HCSYS.INI");
    if (!value.empty()) WriteDetectLog("| /HICAD/" + c + "/=" + value);
    const std::string folder = folderValue(value);
    if (const std::string exe = chooseMainFile(folder, c); !exe.empty())
        return installFromHiCAD(module, folder, exe, " is installed");
    // "executable file not found" is logged only when the ini actually named a folder.
    if (!value.empty()) WriteDetectLog("| executable file not found");
    WriteDetectLog("| Not found.");
    WriteDetectLog("| Try to get from registry");

    Registry reg(RootKey::LocalMachine);
    // The HiCAD key missing ends detection silently: the module stays not installed and no "NOT
    // installed" lines are written.
    if (!reg.openKeyReadOnly(kHiCADKey)) return;
    // For the code "LC" the value read is "HICAD_LC_DIR".
    const std::string dirName = "HICAD_" + c + "_DIR";
    const std::string dir = reg.readString(dirName);
    if (dir.empty()) return writePathNotFound(c);
    WriteDetectLog("| " + c + " path found in registry");
    WriteDetectLog("| " + dirName + "=" + dir);
    const std::string dirFolder = folderValue(dir);
    const std::string exe = chooseMainFile(dirFolder, c);
    if (exe.empty()) return writeExecutableNotFound(c);
    installFromHiCAD(module, dirFolder, exe, " module is installed");
}

// Used for MakerKey rows. The HiCAD route is taken only when the maker key itself is absent. An
// open key with an empty Path or no main file ends as not installed.
void detectThroughMakerKey(TORVModule& module, const ApplicationRow& row) {
    const std::string& c = module.Code;
    Registry reg(RootKey::LocalMachine);
    if (!reg.openKeyReadOnly(std::string(kMakerKey) + std::string(row.keyName))) return detectThroughHiCAD(module);

    const std::string pathValue = reg.readString("Path");
    if (pathValue.empty()) return writePathNotFound(c);
    const std::string path = folderValue(pathValue);
    WriteDetectLog("| " + c + " path found in registry");
    WriteDetectLog("| Path = " + path);
    const std::string exe = chooseMainFile(path, c);
    if (exe.empty()) return writeExecutableNotFound(c);

    // XDC needs a main file and Standalone = "1". ExePath and Version stay unset; the key's
    // version is only logged.
    if (c == "XDC") {
        const std::string standalone = reg.readString("Standalone");
        const std::string version = reg.readString("Version");
        if (standalone != "1") {
            WriteDetectLog("|  registry key missing");
            return writeNotInstalled(c);
        }
        module.InstallPath = path;
        module.Installed = true;
        WriteDetectLog("| " + c + " path = " + path);
        WriteDetectLog("| " + c + " version = " + version);
        WriteDetectLog("| " + c + " module is installed");
        return;
    }

    const std::string keyVersion = reg.readString("Version");
    module.InstallPath = path;
    module.ExePath = exe;
    // The key's Version comes first, then prog.ini's ReleaseVersion.
    module.Version = keyVersion.empty() ? progIniReleaseVersion(module) : keyVersion;
    module.Installed = true;
    // ADRW and XDRW take the ReleaseVersion of aprog.ini or xprog.ini instead of the version
    // chosen above. When that is empty they take the key's Version, which may also be empty.
    if (c == "ADRW" || c == "XDRW") {
        module.Version = iniReleaseVersion(module.InstallPath, c == "ADRW" ? "aprog.ini" : "xprog.ini");
        if (module.Version.empty()) module.Version = keyVersion;
    }
    writeInstalledLines(module);
    writeVersionsLine(module, keyVersion);
    WriteDetectLog("| " + c + " module is installed");
}

// Fills the module from an install key's path; false when the path is empty or no
// main file lies below it (the detection then ends without further lines).
bool detectFromInstallKey(TORVModule& module, Registry& reg, const std::string& pathValue,
                          const std::string& foundLine) {
    // Returns before logging anything, so an empty Path leaves no trace in the log beyond the
    // frame lines.
    if (pathValue.empty()) return false;
    const std::string& c = module.Code;
    const std::string path = folderValue(pathValue);
    WriteDetectLog(foundLine);
    WriteDetectLog("| Path = " + path);
    const std::string exe = chooseMainFile(path, c);
    // The found and Path lines are already logged; no "NOT installed" line follows. Callers ignore
    // the result.
    if (exe.empty()) return false;
    const std::string keyVersion = reg.readString("Version");
    module.InstallPath = path;
    module.ExePath = exe;
    // Fallback order: the key's Version, then prog.ini's ReleaseVersion, then the main file's
    // version resource.
    module.Version = keyVersion;
    if (module.Version.empty()) module.Version = progIniReleaseVersion(module);
    if (module.Version.empty()) module.Version = GetFileVersionString(exe);
    module.Installed = true;
    writeInstalledLines(module);
    writeVersionsLine(module, keyVersion);
    WriteDetectLog("| " + c + " module is installed");
    return true;
}

// A default (unnamed) value of HKEY_CLASSES_ROOT; "" when the key doesn't open.
std::string classesDefaultValue(const std::string& key) {
    Registry reg(RootKey::ClassesRoot);
    if (!reg.openKeyReadOnly(key)) return {};
    return reg.readString("");
}

// Without the last '/': a program right below the root gives "", not "/".
std::string parentFolder(const std::string& path) {
    std::string folder = platform::folderOf(path);
    // For example "C:/App/bin/cart.exe" gives "C:/App/bin".
    if (!folder.empty()) folder.pop_back();
    return folder;
}

// Follows CrtServer.Application's CLSID to its LocalServer32 command line and takes the install
// folder from the server program's location. The code decides the main file's name, whatever file
// the server itself names.
void detectThroughComServer(TORVModule& module, const ApplicationRow& row) {
    const std::string& c = module.Code;
    const std::string clsid = classesDefaultValue(std::string(kComServer) + "\\CLSID");
    // Without a CLSID the application counts as not installed.
    if (clsid.empty()) return writeNotInstalled(c);
    WriteDetectLog(c == "LC" ? "| Lumo.cart found in registry under HKEY_CLASSES_ROOT"
                             : "| OSS found in registry under HKEY_CLASSES_ROOT");
    WriteDetectLog("| CrtServer.Application/CurVer = " + classesDefaultValue(std::string(kComServer) + "\\CurVer"));
    WriteDetectLog("| CrtServer.Application/CLSID = " + clsid);
    const std::string commandLine = classesDefaultValue("CLSID\\" + clsid + "\\LocalServer32");
    // With a CLSID but no LocalServer32 entry it returns with the module untouched and no closing
    // lines.
    if (commandLine.empty()) return;

    const std::string exeName = c == "LC" ? "cart.exe" : "oss.exe";
    // Example: "\"C:\Prog\App\bin\cart.exe\" /auto" gives folder "C:/Prog/App/bin", base
    // "C:/Prog/App", suffix "/bin", so InstallPath is "C:/Prog/App/" and ExePath is
    // "C:/Prog/App/bin/cart.exe".
    const std::string folder = parentFolder(commandLineProgram(commandLine));
    // Only a final "bin" folder is cut; a server elsewhere keeps its own folder.
    const std::string base = parentFolder(folder);
    // base is a prefix of folder, so the suffix is folder's last component with its '/'; an empty
    // folder gives "" and so is not in bin.
    const bool inBin = platform::equalsIgnoreCase(folder.substr(base.size()), "/bin");
    module.InstallPath = platform::withTrailingSeparator(inBin ? base : folder);
    module.ExePath = folder.empty() ? std::string() : folder + "/" + exeName;

    std::string keyVersion;
    Registry install(RootKey::LocalMachine);
    // The version still comes from the Orvelin install key, although that key had no path in it.
    if (install.openKeyReadOnly(std::string(kInstallKey) + std::string(row.keyName)))
        keyVersion = install.readString("Version");
    module.Version = keyVersion;
    // prog.ini is looked up below InstallPath, that is, above bin when the server lies in bin.
    if (module.Version.empty()) module.Version = progIniReleaseVersion(module);
    if (module.Version.empty()) module.Version = GetFileVersionString(module.ExePath);

    // Installed only when the expected main file exists.
    if (platform::fileExists(module.ExePath)) {
        module.Installed = true;
        writeInstalledLines(module);
        writeVersionsLine(module, keyVersion);
        WriteDetectLog("| " + c + " is installed");
        return;
    }
    // On the missing-file path InstallPath and Version stay filled; only ExePath is cleared.
    module.ExePath.clear();
    module.Installed = false;
    WriteDetectLog("| file " + exeName + " is missing from bin directory !!!");
    writeNotInstalled(c);
}

// Order: the Orvelin install key, then the Halden key for Halden rows, then the COM server for
// every row that is not InstallKeyHalden.
void detectThroughInstallKeys(TORVModule& module, const ApplicationRow& row) {
    const std::string& c = module.Code;
    const std::string name(row.keyName);
    Registry reg(RootKey::LocalMachine);
    // Once this key opens, its outcome is final. An empty Path or a missing main file does not
    // lead on to the Halden key or the COM server.
    if (reg.openKeyReadOnly(kInstallKey + name)) {
        detectFromInstallKey(module, reg, reg.readString("Path"), "| " + c + " path found in registry");
        return;
    }
    const bool halden = row.source == InstallSource::InstallKeyHalden || row.source == InstallSource::InstallKeyHaldenCom;
    // The same Registry object tries the second key after the first failed to open.
    if (halden && reg.openKeyReadOnly(kHaldenKey + name)) {
        // The Halden key keeps its path in the default (unnamed) value.
        detectFromInstallKey(module, reg, reg.readString(""), "| " + c + " path found in registry (Halden\\" + name + ")");
        return;
    }
    if (row.source == InstallSource::InstallKeyHalden) return writeNotInstalled(c);
    detectThroughComServer(module, row);
}

} // namespace

// An unknown code also gives two empty candidates. The folder gets a trailing '/', so "C:/App" and
// "C:/App/" give the same paths.
std::pair<std::string, std::string> GetExePaths(const std::string& folder, const std::string& code) {
    if (folder.empty()) return {};
    const ApplicationRow* row = findApplication(code);
    if (!row) return {};
    const std::string base = platform::withTrailingSeparator(folder);
    const std::string first = base + std::string(row->mainFile);
    return {first, row->secondMainFile.empty() ? first : base + std::string(row->secondMainFile)};
}

void DetectModule(TORVModule& module) {
    const ApplicationRow& row = rowOf(module);
    if (row.source == InstallSource::MakerKey) detectThroughMakerKey(module, row);
    else detectThroughInstallKeys(module, row);
}

// The display name comes from the table whether or not the application was found.
void AssignDisplayName(TORVModule& module) { module.DisplayName = std::string(rowOf(module).displayName); }

void SetReported(TORVModule& module) { module.Reported = true; }

void Detect(TORVModule& module) {
    WriteDetectLog("|======== detect " + module.Code + " ========= ");
    DetectModule(module);
    AssignDisplayName(module);
    WriteDetectLog("|============================ ");
}

// Every module starts fresh with only its Code set, in table order, and is then detected in that
// order.
void runDetectionPass() {
    std::vector<TORVModule>& modules = libraryState().AppModules;
    // Nothing of an earlier pass survives, even when this one fails part way.
    modules.clear();
    for (const ApplicationRow& row : applicationTable()) {
        TORVModule module;
        module.Code = std::string(row.code);
        modules.push_back(std::move(module));
    }
    // Declared before the loop, so every Detect call sees the same ini. Being a local object, it
    // resets passHcsysIni even when a Detect call throws.
    const HcsysIniForPass hcsys(libraryState().HiCAD.HcsysIniPath);
    for (TORVModule& module : modules) Detect(module);
}

std::string GetLongPath(const std::string& path) {
    if (path.empty()) return {};
    // Matching names ignoring case lets a path from the registry or an ini find the file whatever
    // case it has on disk; stat then confirms it exists.
    const std::string resolved = platform::resolveCaseInsensitive(path);
    struct stat st;
    return ::stat(resolved.c_str(), &st) == 0 ? resolved : std::string();
}

std::string GetFileVersionString(const std::string& path) {
    // An empty path skips the lookup and formats an empty version.
    if (path.empty()) return platform::formatFileVersion({});
    return platform::fileVersionString(platform::resolveCaseInsensitive(path));
}

std::string commandLineProgram(const std::string& commandLine) {
    std::string_view text = commandLine;
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    std::string_view program;
    if (!text.empty() && text.front() == '"') {
        text.remove_prefix(1);
        // Without a closing quote find gives npos and the rest of the text is taken. For example "
        // \"C:\A B\x.exe\" -e" gives "C:/A B/x.exe".
        program = text.substr(0, text.find('"'));
    } else {
        // For example "C:\x.exe /y" gives "C:/x.exe"; a line without blanks is taken whole.
        program = text.substr(0, text.find_first_of(" \t"));
    }
    return platform::toForwardSlashes(program);
}

} // namespace orv::installer
