#pragma once
// Validation of a command script: every line is checked (command name, parameter words,
// archives present and sound) before any of them runs.
#include <string>
#include <vector>

#include "installer/engine/packages/command_script.h"

namespace orv::installer {

// Tests an archive without writing anything: 0 when it is sound, else why in reason.
using ArchiveTest = int (*)(const std::string& archivePath, std::string* reason);

// The archive of an "init": <folder><package>.zip when that file exists, else
// <folder><package>. Names are found ignoring case.
std::string initArchive(const std::string& packageFolder, const std::string& package);
// The archive of an "update": <folder><package>.zip with two arguments, the file named
// by the second argument with three.
std::string updateArchive(const std::string& packageFolder, const std::vector<std::string>& arguments);

// Validates the lines in order and stops at the first that fails, after logging its
// lines: -3 (unknown command), -4 (a wrong parameter word; a manufacturer or package
// word that would leave its folder; an unexpected error), -10 (archive missing), -11
// (archive not sound). 0 when every line passed.
int validateCommandList(const std::vector<std::string>& lines, const std::string& packageFolder,
                        ArchiveTest testArchive);

} // namespace orv::installer
