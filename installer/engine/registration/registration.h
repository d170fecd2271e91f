#pragma once
// Registration of a manufacturer with the reported applications (and HiCAD) after its
// data was unpacked, and its deregistration with the removal of its recorded files.
#include <string>
#include <string_view>
#include <vector>

namespace orv::installer {

// Records each manufacturer's data folder in the registry (and HCSYS.INI with HiCAD)
// and registers it with every reported application; without HiCAD the report is made
// anew first, with HiCAD the surfaces are copied. 0, or the first negative code of the
// applications in registration order. Raises when a registration file can't be created.
int RegisterDataPackages(const std::vector<std::string>& manufacturers);

// Registers the manufacturer with the application installed in appFolder, in the
// layout its default.cfg uses, and writes the data root into the profile file.
// 0; -20 no profile file; -21 the id, -22 the profiles folder not added to default.cfg;
// -23 the profile file not written (the last failure decides).
int RegisterOfmlData(const std::string& appFolder, std::string_view manufacturer, const std::string& manufacturerFolder);

// Removes the manufacturer from every reported application (but Shaper Suite) and from
// the default profile list, deletes its recorded files and tells the host. Raises when a
// configuration file can't be read or written (an application without default.cfg is
// skipped).
void DeregisterManufacturer(std::string_view manufacturer);

// Deletes the files the host recorded for the manufacturer, only strictly inside the data
// root, then the bookkeeping folders left empty.
void DeleteManufacturerFiles(std::string_view manufacturer);

// True when the folder exists and holds nothing.
bool IsFolderEmpty(const std::string& folder);

} // namespace orv::installer
