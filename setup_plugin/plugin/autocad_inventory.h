#pragma once
// The inventory of installed AutoCAD products, written into an INI file: one numbered
// section per product with a name and an install folder, then the section
// "AutoCADVersions" with the count and the three values of all products as lists.
#include <cstdint>
#include <string>

namespace orv::setup {

// The export's work: 0, or 1 after an error (a value of another type, a refused INI
// write), which ends the call at once without its result lines; the sections written
// before stay.
std::int32_t getAllAutocadVersions(const std::string& pIniFile, const std::string& pLogFile);

} // namespace orv::setup
