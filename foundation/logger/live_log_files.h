#pragma once
// The process-wide list of the file names of all live loggers (one entry per logger, so a
// name shows up as often as loggers write to it).
#include <string>
#include <vector>

namespace orv {

void addLiveLogFile(const std::string& pFileName);
// Removes one entry of the name; the list is freed when it becomes empty.
void removeLiveLogFile(const std::string& pFileName);
std::vector<std::string> liveLogFiles();

} // namespace orv
