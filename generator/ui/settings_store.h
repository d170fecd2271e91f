#pragma once
// The text settings the main window reads and writes, behind a small seam: the program
// uses the settings object, tests a recording store. A registry value of the wrong type
// never stops the window: the read gives the empty text (so the default applies), the
// write is dropped, and both are noted for the run log. A settings key that can't be
// opened at all is reported once (the settings object's box); from then on every read
// gives the default and every write is dropped, each noted for the run log. A key that
// refuses writes is reported by the settings object's box once; every later refusal is
// only noted for the run log.
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "foundation/core/log_slot.h"
#include "foundation/settings/app_registry.h"

namespace orv {

class ISettingsStore {
public:
    virtual ~ISettingsStore() = default;
    // The text value; "" when missing.
    virtual std::string getSettingKey(const std::string& pSetup, const std::string& pKey) = 0;
    virtual void setSettingKey(const std::string& pSetup, const std::string& pKey, const std::string& pValue) = 0;
    // False when writes can't reach the settings (the window then saves nothing at close).
    virtual bool writable() { return true; }
    // How many writes were refused so far.
    virtual std::size_t refusedWrites() const { return 0; }
};

class TAppRegistrySettingsStore : public ISettingsStore {
public:
    explicit TAppRegistrySettingsStore(TAppRegistry& registry) : registry_(registry) {}
    std::string getSettingKey(const std::string& pSetup, const std::string& pKey) override;
    void setSettingKey(const std::string& pSetup, const std::string& pKey, const std::string& pValue) override;
    bool writable() override;
    std::size_t refusedWrites() const override { return refusedWrites_; }

    // Writes the errors noted so far to the run log and forgets them (the settings are
    // read before the run log exists); from then on each error goes there at once.
    void flushErrorsToRunLog();
    const std::vector<std::string>& pendingErrors() const { return errors_; }

private:
    // Whether the identification key opens; after its first failure (shown by the settings
    // object) no further attempt is made and the call is noted for the run log.
    bool identKeyOpens(const std::string& pSetup, const std::string& pKey);
    void noteError(const std::string& pSetup, const std::string& pKey, const std::string& error);
    // Dialog hook while a value is written: takes the settings object's box for a key that
    // refuses the write, and keeps every such box but the run's first off the screen.
    void onErrorBox(TMsgDlgRec* const& request, bool& handled);

    TAppRegistry& registry_;
    std::vector<std::string> errors_;
    bool identKeyFailed_ = false;
    bool runLogStarted_ = false;
    std::optional<std::string> refusal_; // the box text of the write in progress
    std::size_t refusedWrites_ = 0;
};

} // namespace orv
