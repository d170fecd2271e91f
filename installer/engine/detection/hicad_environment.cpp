// HiCAD's environment (see hicad_environment.h).
#include "installer/engine/detection/hicad_environment.h"

#include <cstdlib>

#include "foundation/core/exceptions.h"
#include "installer/engine/base/detect_log.h"
#include "installer/engine/base/library_state.h"
#include "platform/core/files.h"
#include "platform/registry/registry.h"

namespace orv::installer {

namespace {

// The key that both getRegKey and getDefaultPaths read from HKLM.
constexpr const char* kHiCADDefaultKey = "SOFTWARE\\hi-cad / HAAS\\Default";
constexpr const char* kRegistryReadError = "Error registry reading";

// A folder named in the registry or the environment, with '/' separators.
std::string folderText(const std::string& text) { return platform::toForwardSlashes(text); }

// Written after either branch of InitHiCADEnvironment, so the log always shows the values in use.
void logEnvironment(const HiCADEnvironment& hicad) {
    WriteDetectLog("HICAD=" + hicad.HiCADFolder);
    WriteDetectLog("NETWORK=" + hicad.HiCADNetworkFolder);
    WriteDetectLog("HCSYS.INI=" + hicad.HcsysIniPath);
}

// An empty folder has no hcsys.ini: a bare "hcsys.ini" would name one in the current folder.
std::string hcsysIniPath(const std::string& hicadFolder) {
    if (hicadFolder.empty()) return {};
    // For example "C:/HiCAD" becomes "C:/HiCAD/hcsys.ini".
    return platform::withTrailingSeparator(hicadFolder) + "hcsys.ini";
}

} // namespace

std::string getBootDrive() {
    platform::Registry reg(platform::RootKey::LocalMachine);
    // A key that doesn't open is logged with the generic read error and gives "" without throwing.
    if (!reg.openKeyReadOnly("Software\\Microsoft\\Windows\\CurrentVersion\\Setup")) {
        WriteDetectLog(" ERROR (getBootDrive)");
        WriteDetectLog(std::string(" ERROR : ") + kRegistryReadError);
        return {};
    }
    // A read error, such as a value of the wrong type, is logged with its own message and also
    // gives "".
    try {
        return folderText(reg.readString("BootDir"));
    } catch (const std::exception& e) {
        WriteDetectLog(" ERROR (getBootDrive)");
        WriteDetectLog(std::string(" ERROR : ") + e.what());
        return {};
    }
}

std::string getRegKey(const std::string& valueName) {
    try {
        platform::Registry reg(platform::RootKey::LocalMachine);
        // A missing key is turned into an exception so that it and a read error both go through
        // the one catch, which logs and returns "".
        if (!reg.openKeyReadOnly(kHiCADDefaultKey)) throw ERegistryException(kRegistryReadError);
        return folderText(reg.readString(valueName));
    } catch (const std::exception& e) {
        WriteDetectLog(" ERROR (getRegKey)");
        WriteDetectLog(std::string(" ERROR : ") + e.what());
        return {};
    }
}

HiCADDefaultPaths getDefaultPaths() {
    try {
        platform::Registry reg(platform::RootKey::LocalMachine);
        if (!reg.openKeyReadOnly(kHiCADDefaultKey)) throw ERegistryException(kRegistryReadError);
        HiCADDefaultPaths paths{folderText(reg.readString("HICAD")), folderText(reg.readString("STD_NETWORK"))};
        // Example: HICAD set, STD_NETWORK empty, BootDir "C:\": boot becomes "C:/", and only the
        // network folder gets "C:/Orvelin/".
        if (paths.HiCADFolder.empty() || paths.NetworkFolder.empty()) {
            // An unknown boot folder gives no default rather than a relative "Orvelin/".
            const std::string boot = getBootDrive();
            const std::string fallback = boot.empty() ? std::string() : platform::withTrailingSeparator(boot) + "Orvelin/";
            if (paths.HiCADFolder.empty()) paths.HiCADFolder = fallback;
            if (paths.NetworkFolder.empty()) paths.NetworkFolder = fallback;
        }
        return paths;
    } catch (const std::exception&) {
        WriteDetectLog(" ERROR (getDefaultPaths)");
        WriteDetectLog(std::string(" ERROR : ") + kRegistryReadError);
        return {};
    }
}

void InitHiCADEnvironment() {
    HiCADEnvironment& hicad = libraryState().HiCAD;
    const char* variable = std::getenv("HICAD");
    // An empty variable counts as absent, and the registry defaults are used.
    if (variable && *variable) {
        hicad.HiCADPresent = true;
        hicad.HiCADFolder = folderText(variable);
        hicad.HcsysIniPath = hcsysIniPath(hicad.HiCADFolder);
        const std::string network = getRegKey("STD_NETWORK");
        // The network folder comes from the registry's STD_NETWORK, else from the variable's
        // folder, and always ends in '/'. The HiCAD folder keeps the variable's form.
        hicad.HiCADNetworkFolder = platform::withTrailingSeparator(network.empty() ? hicad.HiCADFolder : network);
        WriteDetectLog("HICAD environment variable found");
        logEnvironment(hicad);
        return;
    }
    // The folders here are taken as getDefaultPaths gives them; no trailing separator is added.
    hicad.HiCADPresent = false;
    const HiCADDefaultPaths defaults = getDefaultPaths();
    hicad.HiCADFolder = defaults.HiCADFolder;
    hicad.HiCADNetworkFolder = defaults.NetworkFolder;
    hicad.HcsysIniPath = hcsysIniPath(hicad.HiCADFolder);
    WriteDetectLog("HICAD environment variable not found!");
    WriteDetectLog("Use defaults:");
    logEnvironment(hicad);
}

} // namespace orv::installer
