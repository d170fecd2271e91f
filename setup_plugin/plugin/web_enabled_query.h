#pragma once
// The web-enabled generation of the OFML data folder, asked of liborvdl.so and written
// into an INI file (section "WebEnabled": "Version" and "OFMLDir").
#include <cstdint>
#include <string>

#include "installer/include/orvdl.h"

namespace orv::setup {

// liborvdl.so's getWebEnabledVersion: 0, -1, -2 or -3; on 0 both texts are set.
using WebEnabledQuery = decltype(&::getWebEnabledVersion);

// The export's work: the query's code. The INI file is deleted first and written only
// on 0; when that write fails the code stays and the failure is logged.
std::int32_t getWebEnabledVersion(const std::string& pIniFile, const std::string& pLogFile, WebEnabledQuery query);

} // namespace orv::setup
