// The settings object as the main window's settings store.
#include "generator/ui/settings_store.h"

#include "generator/engine/base/run_log.h"

namespace orv {

namespace {
constexpr const char* kIdentKeyFailed = "Open IdentKey failed.";
} // namespace

bool TAppRegistrySettingsStore::identKeyOpens(const std::string& pSetup, const std::string& pKey) {
    if (!identKeyFailed_ && registry_.openIdentKey()) return true;
    identKeyFailed_ = true;
    noteError(pSetup, pKey, kIdentKeyFailed);
    return false;
}

std::string TAppRegistrySettingsStore::getSettingKey(const std::string& pSetup, const std::string& pKey) {
    if (!identKeyOpens(pSetup, pKey)) return {};
    try {
        return registry_.getSettingKey(pSetup, pKey);
    } catch (const ERegistryException& e) {
        noteError(pSetup, pKey, e.what());
        return {};
    }
}

void TAppRegistrySettingsStore::setSettingKey(const std::string& pSetup, const std::string& pKey,
                                              const std::string& pValue) {
    if (!identKeyOpens(pSetup, pKey)) return;
    try {
        registry_.setSettingKey(pSetup, pKey, pValue);
    } catch (const ERegistryException& e) {
        noteError(pSetup, pKey, e.what());
    }
}

bool TAppRegistrySettingsStore::writable() {
    if (!identKeyFailed_ && !registry_.openIdentKey()) identKeyFailed_ = true;
    return !identKeyFailed_;
}

void TAppRegistrySettingsStore::noteError(const std::string& pSetup, const std::string& pKey,
                                          const std::string& error) {
    errors_.push_back("  ERROR: setting " + pSetup + "\\" + pKey + ": " + error);
    if (!logFileName().empty()) flushErrorsToRunLog();
}

void TAppRegistrySettingsStore::flushErrorsToRunLog() {
    for (const std::string& line : errors_) writeLog(line);
    errors_.clear();
}

} // namespace orv
