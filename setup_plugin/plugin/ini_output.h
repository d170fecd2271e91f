#pragma once
// The INI files the exports write for the setup: started afresh, every write checked.
#include <string>
#include <string_view>

#include "platform/core/profile_file.h"

namespace orv::setup {

// The caller's INI file ('\' from the host as '/', found ignoring case), any file of that
// name deleted first so nothing of an earlier run survives.
platform::ProfileFile freshIniFile(const std::string& pIniFile);

// Writes the value; a write the file refuses raises EInOutError "Unable to write to ...".
void writeIniValue(platform::ProfileFile& ini, std::string_view section, std::string_view key,
                   std::string_view value);

} // namespace orv::setup
