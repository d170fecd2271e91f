#pragma once
// Test support: a Windows machine as the installer library sees it, built in temporary
// folders. One object per concern, each writing real files:
//
//   MachineHive     HKEY_LOCAL_MACHINE as $ORV_REGISTRY_DIR/machine.reg (REGEDIT4), with
//                   access markers where a test needs a refusal. HKEY_CLASSES_ROOT is its
//                   SOFTWARE\Classes (classesRoot()).
//   AppInstall      an application's install folder: main files (optionally carrying a
//                   version resource), etc/prog.ini and friends, etc/startup/default.cfg
//                   of generation 1.0 or 1.1, manufacturer profile files in etc/data/.
//   DataFolder      an OFML data folder: registry/*.cfg series files, profiles/ with
//                   manufacturer profile files and the registration file
//                   default.profiles, tvr/, install.db.
//   HiCadFolder     a HiCAD folder with its hcsys.ini (section PFADE).
//   RunningProcesses the process list the library sees ($ORV_PROCESS_LIST_FILE).
//
// Every path handed out uses '/'; folders end in '/'. Registry key paths use '\'.
// Typical use:
//
//   TempDir dir;
//   AppInstall ld(dir / "LD");
//   ld.file("bin/tablo.exe", "6.1.0.12").progIni("6.1").web10("abc;def", "");
//   MachineHive hive;
//   hive.text(makerKey("Lumo.tablo"), "Path", ld.folder()).save();
//   ScopedEnv hicad("HICAD", nullptr);
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/registry/reg_tree.h"
#include "testing/temp_dir.h"

namespace orv::testing {

// "SOFTWARE\Orvelin\Install\" + name: the maker's install key of an application.
std::string makerKey(std::string_view name);
// "SOFTWARE\hi-cad / HAAS" (+ "\" + name when given).
std::string hiCadKey(std::string_view name = {});
// "SOFTWARE\Classes\" + path: where HKEY_CLASSES_ROOT keys lie in the machine hive.
std::string classesRoot(std::string_view path);

// --- Version resources -------------------------------------------------------------

// A version resource's fixed part (52 bytes, signature 0xFEEF04BD little-endian) for
// "a.b.c.d" as file version.
std::string fixedFileInfo(std::string_view version);
// Bytes of a small program file: some filler, then the fixed part at a 4-byte aligned
// offset, then a tail. An empty version gives a file without any resource.
std::string programBytes(std::string_view version);
void writeProgramFile(const std::filesystem::path& file, std::string_view version = {});

// --- Registry ----------------------------------------------------------------------

class MachineHive {
public:
    // Keys are created as needed; name "" is the key's default (unnamed) value.
    MachineHive& key(const std::string& keyPath);
    MachineHive& text(const std::string& keyPath, const std::string& name, const std::string& value);
    MachineHive& dword(const std::string& keyPath, const std::string& name, std::uint32_t value);
    // Marks the key deny-write (reads work) or deny-all (it can't be opened).
    MachineHive& access(const std::string& keyPath, platform::KeyAccess access);

    // The REGEDIT4 text of the hive.
    std::string script() const;
    // Writes $ORV_REGISTRY_DIR/machine.reg (replacing it); readOnly clears its write
    // bits, so the hive is read-only even for root.
    void save(bool readOnly = false) const;

private:
    platform::RegKey root_;
};

// What machine.reg holds now, parsed (for checking what the library wrote).
std::string machineHiveText();
// A text value of HKLM as stored in machine.reg; "" when key or value is missing.
std::string machineText(const std::string& keyPath, const std::string& name);

// --- Files of applications and data ------------------------------------------------

// Lines joined with CR LF, the last one too (the configuration files' line ends).
std::string crlfLines(const std::vector<std::string>& lines);

class AppInstall {
public:
    explicit AppInstall(const std::filesystem::path& folder); // creates the folder
    // The install folder with a trailing '/'.
    std::string folder() const;
    std::string operator/(const std::string& relative) const;

    // A program file below the folder ("bin/tablo.exe"), with a version resource when
    // a version is given.
    AppInstall& file(const std::string& relative, std::string_view version = {});
    // etc/<ini>: section "init", key "ReleaseVersion" (aprog.ini, xprog.ini likewise).
    AppInstall& progIni(const std::string& releaseVersion, const std::string& ini = "prog.ini");
    // etc/startup/default.cfg with exactly these lines.
    AppInstall& defaultCfg(const std::vector<std::string>& lines);
    // Generation 1.0: default.cfg lists the manufacturers and the profile folders.
    AppInstall& web10(const std::string& manufacturers, const std::string& profilePaths);
    // Generation 1.1: default.cfg names the registration file.
    AppInstall& web11(const std::string& registrationFile, const std::string& profilePaths = {});
    // etc/data/<manufacturer>.cfg naming the manufacturer's data folder.
    AppInstall& dataProfile(const std::string& manufacturer, const std::string& dataFolder);

    std::string defaultCfgPath() const;

private:
    std::filesystem::path folder_;
};

class DataFolder {
public:
    explicit DataFolder(const std::filesystem::path& folder); // creates the folder
    std::string folder() const;
    std::string operator/(const std::string& relative) const;

    // registry/<name>.cfg: the folder then counts as holding data.
    DataFolder& series(const std::string& name);
    // profiles/<manufacturer>.cfg: section "config", key "path" = dataFolder.
    DataFolder& profile(const std::string& manufacturer, const std::string& dataFolder);
    // profiles/default.profiles listing the manufacturers (generation 1.1).
    DataFolder& registration(const std::string& manufacturers);
    DataFolder& profilesFolder();
    DataFolder& tvr();
    DataFolder& installDb();

    std::string registrationPath() const;

private:
    std::filesystem::path folder_;
};

// A profile (INI) file "<folder>/<manufacturer>.cfg" with [config] path=dataFolder.
void writeManufacturerProfile(const std::filesystem::path& file, const std::string& dataFolder);

class HiCadFolder {
public:
    explicit HiCadFolder(const std::filesystem::path& folder); // creates folder and hcsys.ini
    std::string folder() const;
    // hcsys.ini, section PFADE: "/HICAD/<code>/" = value.
    HiCadFolder& path(const std::string& code, const std::string& value);

private:
    std::filesystem::path folder_;
    std::vector<std::string> lines_;
};

// The processes the library sees as running: program paths written to a list file and
// $ORV_PROCESS_LIST_FILE pointing at it for the object's life.
class RunningProcesses {
public:
    RunningProcesses(const std::filesystem::path& listFile, const std::vector<std::string>& programs);

private:
    ScopedEnv env_;
};

} // namespace orv::testing
