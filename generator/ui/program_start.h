#pragma once
// The main unit's start of teskgen, before any form exists: the settings object's
// identity, the program and application folders and the working folders.
#include <string>

#include "foundation/settings/app_registry.h"

namespace orv {

// Company, application and version of the settings: Software\Orvelin\ORV-TeskGenerator\1.1.
void initSettingsObject(TAppRegistry& registry);

// Switches off, exeFolder from the program's path, appDataFolder (created when missing;
// a failure is ignored), the working folders claimed and their leftovers deleted, the
// template scale factors at "1".
void initMainUnit(const std::string& programPath);

} // namespace orv
