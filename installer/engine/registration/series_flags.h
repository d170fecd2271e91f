#pragma once
// The series flags of a manufacturer's profile file ("profiles/<M>.cfg" in the data
// root): which of its series the applications load. An "init" keeps the user's flags
// across the new profile file (backup before the extraction, restore after it);
// "removePckg" switches a series off, "addPckg" enters one. Lib sections are those
// whose name holds "lib:", libdef sections those holding "libdef:" (case counts).
#include <string>
#include <string_view>
#include <vector>

namespace orv::installer {

// Remembers the section names and entries of the lib and libdef sections. The lists
// of an earlier backup are dropped first, so no manufacturer's series reach another's file.
void BackupRegisteredSeries(std::string_view manufacturer);

// Writes the remembered flags into the new profile file: an entry present in both keeps
// its old value, a remembered one the file lacks goes into every section of its kind,
// entries holding "#" are left alone. Empties the entry lists.
void RestoreRegisteredSeries(std::string_view manufacturer);

// Sets each series to "false" in every lib and libdef section where it has a value.
// Errors are logged; always 0.
int LockSeries(std::string_view manufacturer, const std::vector<std::string>& series);

// Renames every lib header ("libdef:" for mode "autoload", else "lib:") to the
// manufacturer's own and enters series="true" there. Errors are logged.
void RegisterAddedSeries(std::string_view manufacturer, std::string_view series, std::string_view mode);

} // namespace orv::installer
