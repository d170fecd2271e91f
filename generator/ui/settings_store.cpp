// The settings object as the main window's settings store.
#include "generator/ui/settings_store.h"

#include "foundation/core/dialogs.h"
#include "generator/engine/base/run_log.h"

namespace orv {

namespace {
constexpr const char* kIdentKeyFailed = "Open IdentKey failed.";
// The settings object's box for a key that can't be written (its caption and text start).
constexpr const char* kSettingsBoxCaption = "TAppRegistry";
constexpr std::string_view kWriteRefused = "Fehler beim Setzen der Daten";

// The dialog hook for the time of one call.
class DialogHookScope {
public:
    explicit DialogHookScope(const TDialogHook& hook) : hook_(hook) { addDialogHook(hook_); }
    ~DialogHookScope() { removeDialogHook(hook_); }
    DialogHookScope(const DialogHookScope&) = delete;
    DialogHookScope& operator=(const DialogHookScope&) = delete;

private:
    TDialogHook hook_;
};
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
    refusal_.reset();
    try {
        const DialogHookScope hook(TDialogHook::method<&TAppRegistrySettingsStore::onErrorBox>(this));
        registry_.setSettingKey(pSetup, pKey, pValue);
    } catch (const ERegistryException& e) {
        noteError(pSetup, pKey, e.what());
    }
    if (refusal_) {
        ++refusedWrites_;
        noteError(pSetup, pKey, *refusal_);
    }
}

void TAppRegistrySettingsStore::onErrorBox(TMsgDlgRec* const& request, bool& handled) {
    if (request->Caption != kSettingsBoxCaption || !request->Text.starts_with(kWriteRefused)) return;
    refusal_ = request->Text;
    if (refusedWrites_ == 0) return; // the run's first refusal is shown
    handled = true;
    request->Result = IDOK;
}

bool TAppRegistrySettingsStore::writable() {
    if (!identKeyFailed_ && !registry_.openIdentKey()) identKeyFailed_ = true;
    return !identKeyFailed_;
}

void TAppRegistrySettingsStore::noteError(const std::string& pSetup, const std::string& pKey,
                                          const std::string& error) {
    errors_.push_back("  ERROR: setting " + pSetup + "\\" + pKey + ": " + error);
    // Not by the log's file name: that may still be an earlier window's log.
    if (runLogStarted_) flushErrorsToRunLog();
}

void TAppRegistrySettingsStore::flushErrorsToRunLog() {
    runLogStarted_ = true;
    for (const std::string& line : errors_) writeLog(line);
    errors_.clear();
}

} // namespace orv
