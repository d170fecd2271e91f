// Installed-application registry entries (see installed_entries.h).
#include "installer/engine/detection/installed_entries.h"

#include "foundation/core/exceptions.h"
#include "installer/engine/base/engine_log.h"
#include "platform/registry/registry.h"

namespace orv::installer {

namespace {

// The log line follows the write, so a write that throws leaves no line for that value.
void writeValue(platform::Registry& reg, const std::string& appName, const char* name, const std::string& value) {
    reg.writeString(name, value);
    WriteEngineLog("+ Write Registry key " + appName + "\\" + name + " = " + value);
}

// False after any error; the values written before it stay.
bool writeEntries(const std::string& baseKey, const std::string& appName, const std::string& appVersion,
                  const std::optional<std::string>& appPath, const std::optional<std::string>& lang) {
    try {
        // A name beginning with '\' starts at the root and would write outside the base key.
        if (appName.starts_with('\\')) throw ERegistryException(appName + " lies outside " + baseKey);
        platform::Registry reg(platform::RootKey::LocalMachine);
        if (!reg.openKey(baseKey, true)) throw ERegistryException("can not open " + baseKey);
        // An empty name writes the values directly into the base key.
        if (!appName.empty() && !reg.openKey(appName, true))
            throw ERegistryException("can not open " + baseKey + "\\" + appName);
        writeValue(reg, appName, "Version", appVersion);
        // An absent path or language writes nothing; a value already stored there is left as it
        // is.
        if (appPath) writeValue(reg, appName, "Path", *appPath);
        if (lang) writeValue(reg, appName, "Language", *lang);
        return true;
    } catch (const std::exception&) {
        WriteEngineLog("+ Error writing Registry key Application = " + appName);
        return false;
    }
}

} // namespace

std::int32_t writeInstalledApplication(const std::string& appName, const std::string& appVersion,
                                       const std::optional<std::string>& appPath,
                                       const std::optional<std::string>& lang) {
    WriteEngineLog("Enter function setInstalledApplication()");
    WriteEngineLog("parameters:");
    WriteEngineLog("  * pAppName = " + appName);
    WriteEngineLog("  * pAppVersion = " + appVersion);
    // An absent value is logged as empty, the same as an empty one.
    WriteEngineLog("  * pAppPath = " + appPath.value_or(""));
    WriteEngineLog("  * pLang = " + lang.value_or(""));
    std::int32_t result = 0;
    // Both keys are always tried, and a failure in the first doesn't stop the second. The result
    // is -1 when either failed, otherwise 0.
    for (const char* key : {"SOFTWARE\\hi-cad / HAAS", "SOFTWARE\\Orvelin\\Install"})
        if (!writeEntries(key, appName, appVersion, appPath, lang)) result = -1;
    return result;
}

} // namespace orv::installer
