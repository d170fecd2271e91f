// The settings object as the main window's settings store.
#include "generator/ui/settings_store.h"

#include "generator/engine/base/run_log.h"

namespace orv {

std::string TAppRegistrySettingsStore::getSettingKey(const std::string& pSetup, const std::string& pKey) {
    try {
        return registry_.getSettingKey(pSetup, pKey);
    } catch (const ERegistryException& e) {
        noteError(pSetup, pKey, e);
        return {};
    }
}

void TAppRegistrySettingsStore::setSettingKey(const std::string& pSetup, const std::string& pKey,
                                              const std::string& pValue) {
    try {
        registry_.setSettingKey(pSetup, pKey, pValue);
    } catch (const ERegistryException& e) {
        noteError(pSetup, pKey, e);
    }
}

void TAppRegistrySettingsStore::noteError(const std::string& pSetup, const std::string& pKey,
                                          const std::exception& error) {
    errors_.push_back("  ERROR: setting " + pSetup + "\\" + pKey + ": " + error.what());
    if (!logFileName().empty()) flushErrorsToRunLog();
}

void TAppRegistrySettingsStore::flushErrorsToRunLog() {
    for (const std::string& line : errors_) writeLog(line);
    errors_.clear();
}

} // namespace orv
