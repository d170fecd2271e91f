#pragma once
// The text settings the main window reads and writes, behind a small seam: the program
// uses the settings object, tests a recording store. A registry value of the wrong type
// never stops the window: the read gives the empty text (so the default applies), the
// write is dropped, and both are noted for the run log.
#include <string>
#include <vector>

#include "foundation/settings/app_registry.h"

namespace orv {

class ISettingsStore {
public:
    virtual ~ISettingsStore() = default;
    // The text value; "" when missing.
    virtual std::string getSettingKey(const std::string& pSetup, const std::string& pKey) = 0;
    virtual void setSettingKey(const std::string& pSetup, const std::string& pKey, const std::string& pValue) = 0;
};

class TAppRegistrySettingsStore : public ISettingsStore {
public:
    explicit TAppRegistrySettingsStore(TAppRegistry& registry) : registry_(registry) {}
    std::string getSettingKey(const std::string& pSetup, const std::string& pKey) override;
    void setSettingKey(const std::string& pSetup, const std::string& pKey, const std::string& pValue) override;

    // Writes the errors noted so far to the run log and forgets them (the settings are
    // read before the run log exists).
    void flushErrorsToRunLog();
    const std::vector<std::string>& pendingErrors() const { return errors_; }

private:
    void noteError(const std::string& pSetup, const std::string& pKey, const std::exception& error);

    TAppRegistry& registry_;
    std::vector<std::string> errors_;
};

} // namespace orv
