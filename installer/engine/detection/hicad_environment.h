#pragma once
// HiCAD's environment, read once at load: its folder (the variable "HICAD", else the
// defaults in the registry), its network folder and its "hcsys.ini". Every step writes
// to the detection log.
#include <string>

namespace orv::installer {

// Fills libraryState().HiCAD.
void InitHiCADEnvironment();

struct HiCADDefaultPaths {
    std::string HiCADFolder;
    std::string NetworkFolder;
};
// From HKLM "SOFTWARE\hi-cad / HAAS\Default", else the boot folder + "Orvelin/"; both
// empty after an error.
HiCADDefaultPaths getDefaultPaths();
// A text value of the HiCAD default key; "" after an error.
std::string getRegKey(const std::string& valueName);
// The system's boot folder ("BootDir"); "" after an error.
std::string getBootDrive();

} // namespace orv::installer
