#pragma once
// Detection of the maker's applications: one TORVModule per row of the application
// table, filled from the maker's install keys, HiCAD's configuration, the Halden keys
// or the COM server registration. Every step goes to the detection log. Registry keys
// are only read here, so a user without write rights still sees what is installed.
#include <string>
#include <utility>

#include "installer/engine/base/app_module.h"

namespace orv::installer {

// Detects the module's application (module.Code): the frame lines of the detection
// log around DetectModule and AssignDisplayName. Raises what the platform raises (a
// registry value of the wrong type).
void Detect(TORVModule& module);
void DetectModule(TORVModule& module);
void AssignDisplayName(TORVModule& module);
void SetReported(TORVModule& module);

// Both main-file candidates below folder for the code; the same file twice when the
// table names one. An empty folder gives two empty candidates: it is never probed.
std::pair<std::string, std::string> GetExePaths(const std::string& folder, const std::string& code);

// One pass: every module replaced by a new one and detected, in table order.
void runDetectionPass();

// The path as it exists on disk (names matched ignoring case), "" when it doesn't.
std::string GetLongPath(const std::string& path);

// The file version of the file's version resource, "0.0.0.0" without one.
std::string GetFileVersionString(const std::string& path);

// The program of a server command line: a quoted first part, else the text up to the
// first blank. '\' becomes '/'.
std::string commandLineProgram(const std::string& commandLine);

} // namespace orv::installer
