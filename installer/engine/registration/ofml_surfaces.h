#pragma once
// HiCAD's copy of a manufacturer's surfaces: the pictures and the material library file
// of the newest data version below "BASICS" go to the "BC/08" folder that HCSYS.INI
// names (section "PFADE").
#include <string_view>

namespace orv::installer {

// Copies the surfaces when Lumo.shape is reported and HCSYS.INI names the manufacturer's
// data folder; sets the "BC/08" entry to the HiCAD folder's when it is missing. Every
// problem is logged, nothing fails.
void CopyOfmlSurfaces(std::string_view manufacturer);

} // namespace orv::installer
