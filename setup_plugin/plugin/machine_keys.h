#pragma once
// Keys of HKEY_LOCAL_MACHINE that the plug-in only reads: opened read-only, so a user who
// can't write the machine hive still sees what is installed.
#include <optional>
#include <string>
#include <vector>

namespace orv::setup {

// The subkey names of the key (absolute path); nullopt when it can't be opened, missing
// or refused.
std::optional<std::vector<std::string>> machineSubkeys(const std::string& path);

} // namespace orv::setup
