#pragma once
// Which of the maker's applications are in use: a running process of the application's
// program, or its main file in use.
#include <string>
#include <string_view>
#include <vector>

namespace orv::installer {

// One program path per running process; a fresh list at every call.
std::vector<std::string> GetProcessList();

// True when a process's program matches name: with fullPath the whole path, else its
// file-name part (after the last '/', '\' or ':'); ASCII case ignored.
bool IsProcessRunning(std::string_view name, bool fullPath);

// The program name of an application code ("LD" -> "tablo.exe"), "" for a code
// without one. Codes compare exactly.
std::string_view executableNameOf(std::string_view code);

// True when a process with the code's program name runs; False for a code without one.
bool IsApplicationRunning(std::string_view code);

// True when the file exists and can't be had exclusively for reading and writing, whatever
// the reason (held by another process, read-only, missing write rights).
bool IsFileInUse(const std::string& path);
// "bin/shaper.exe" and "bin/adrw.arx" below an install folder; an empty folder is never
// probed.
bool IsShaperInUse(const std::string& installFolder);
bool IsAdrwInUse(const std::string& installFolder);

} // namespace orv::installer
