#pragma once
// TAppRegistry: an application's per-user settings below HKEY_CURRENT_USER.
//
// Everything hangs below the identification key "Software\<Company>\<Application>\<Version>"
// (without "\<Version>" when it is empty):
//   Settings\<setup>        text settings, one value per name ("Settings" itself for the
//                           empty setup name); a setup name "..\X" means the key X
//                           directly below the identification key
//   OSDialog\<dialog>       "InitialDir" (text) and "FilterIndex" (DWORD) of a file dialog
//   <FormsKeyName>\<form>   window placement and per-form values
//
// Text writes happen only when the value changes and are followed by a change
// notification through SettingsChanged_DP (parameter: the settings object). Placement
// writes, dialog state, multi-strings and deletions send none. Errors are shown with
// showErrorMsg, caption "TAppRegistry". One object serves one thread at a time.
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/core/dispatcher.h"
#include "foundation/settings/open_dialog.h"
#include "platform/registry/registry.h"

namespace orv {

struct TOSDialogKey {
    bool Valid = false; // the other fields mean something only when true
    std::string InitialDir;
    std::int32_t FilterIndex = 0;
};

// Bytes with a current position, as the binary settings are read into and written from.
struct TMemoryStream {
    std::string Bytes;
    std::size_t Position = 0;
};

class TAppRegistry {
public:
    TAppRegistry();
    TAppRegistry(const TAppRegistry&) = delete;
    TAppRegistry& operator=(const TAppRegistry&) = delete;

    const std::string& Company() const { return FCompany; }
    void setCompany(const std::string& value);
    const std::string& Application() const { return FApplication; }
    void setApplication(const std::string& value);
    const std::string& Version() const { return FVersion; }
    void setVersion(const std::string& value);
    const std::string& FormsKeyName() const { return FFormsKeyName; }
    void setFormsKeyName(const std::string& value) { FFormsKeyName = value; }
    platform::Registry& Registry() { return FRegistry; }
    TDispatcher<void*>& SettingsChanged_DP() { return FSettingsChanged_DP; }

    // "Software\" + Company + "\" + Application [+ "\" + Version when pVersionized].
    std::string getKeyPath(bool pVersionized) const;
    // Closes the current key and opens (creating) the identification key; on failure
    // shows the error and returns false.
    bool openIdentKey();

    void setSettingKey(const std::string& pSetup, const std::string& pKey, const std::string& pValue);
    std::string getSettingKey(const std::string& pSetup, const std::string& pKey);
    std::string getSettingKeyDef(const std::string& pSetup, const std::string& pKey, const std::string& pDef);
    bool hasSettingKey(const std::string& pKey);
    bool hasSettingValue(const std::string& pKey, const std::string& pValue);
    bool deleteSettingsKey(const std::string& pKey);
    bool deleteSettingsValue(const std::string& pKey, const std::string& pValue);
    // Deletes a key below the identification key; never the identification key itself
    // (an empty key or "\" alone gives false).
    bool eraseKey(const std::string& pKey);
    bool resetAll();
    static bool deleteKey(platform::RootKey pRoot, const std::string& pKey);
    // Value names (getSettingKeys) or subkey names (getSettingNames) of "Settings\" + pSetup;
    // the list stays as it was when that key doesn't exist.
    void getSettingKeys(const std::string& pSetup, std::vector<std::string>& pStrgs);
    void getSettingNames(const std::string& pSetup, std::vector<std::string>& pStrgs);

    void setBooleanKey(const std::string& pSetup, const std::string& pKey, bool pValue);
    bool getBooleanKey(const std::string& pSetup, const std::string& pKey);
    bool getBooleanKeyDef(const std::string& pSetup, const std::string& pKey, bool pDef);
    void setIntegerKey(const std::string& pSetup, const std::string& pKey, std::int32_t pValue);
    std::int32_t getIntegerKey(const std::string& pSetup, const std::string& pKey);
    std::int32_t getIntegerKeyDef(const std::string& pSetup, const std::string& pKey, std::int32_t pDef);
    void setFloatKey(const std::string& pSetup, const std::string& pKey, double pValue);
    double getFloatKey(const std::string& pSetup, const std::string& pKey);
    double getFloatKeyDef(const std::string& pSetup, const std::string& pKey, double pDef);

    void setOSDialogKey(const std::string& pDialog, const std::string& pInitialDir, std::int32_t pFilterIndex);
    void setOSDialogKey(const std::string& pDialogKey, const IOpenFileDialog& pDialog);
    TOSDialogKey getOSDialogKey(const std::string& pDialog);
    bool getOSDialogKey(const std::string& pDialogKey, IOpenFileDialog& pDialog);

    // Binary value pKey of the key pPath (below the identification key unless it starts
    // with '\'): the whole stream, whatever its position. An empty stream writes nothing.
    bool writeStream(const std::string& pPath, const std::string& pKey, const TMemoryStream& pStrm);
    // Places the value's bytes at the stream's position (the stream ends behind them);
    // the position stays.
    bool readStream(const std::string& pPath, const std::string& pKey, TMemoryStream& pStrm);
    // Multi-string values of any key below HKEY_CURRENT_USER (pFullPath from the root).
    bool readMultiSz(const std::string& pFullPath, const std::string& pKey, std::vector<std::string>& pStrings);
    bool writeMultiSz(const std::string& pFullPath, const std::string& pKey, const std::vector<std::string>& pStrings);

    // Per-form values, in FormsKeyName + "\" + the form's class name.
    std::string getFormSettingKey(const std::string& pFormClass, const std::string& pKey);
    std::string getFormSettingKeyDef(const std::string& pFormClass, const std::string& pKey, const std::string& pDef);
    void setFormSettingKey(const std::string& pFormClass, const std::string& pKey, const std::string& pValue);
    std::int32_t getFormIntegerKey(const std::string& pFormClass, const std::string& pKey);
    std::int32_t getFormIntegerKeyDef(const std::string& pFormClass, const std::string& pKey, std::int32_t pDef);
    void setFormIntegerKey(const std::string& pFormClass, const std::string& pKey, std::int32_t pVal);
    bool getFormBooleanKey(const std::string& pFormClass, const std::string& pKey);
    bool getFormBooleanKeyDef(const std::string& pFormClass, const std::string& pKey, bool pDef);
    void setFormBooleanKey(const std::string& pFormClass, const std::string& pKey, bool pVal);

    // Writes the key pRegRoot below pRoot with everything below it as a REGEDIT4 script
    // (Windows-1252, CR LF). Uses its own access object. Failures raise (a read-only
    // file: EFCreateError, the file untouched); true otherwise.
    static bool exportRegistryBranch(platform::RootKey pRoot, const std::string& pRegRoot,
                                     const std::string& pFileName);

    // For the writers of window placement: the error box for a key that can't be written
    // (naming the key open now) and the change notification.
    void showSetDataError();
    void notifySettingsChanged();

private:
    // Writes the value through write() unless sameAsStored() finds it unchanged; then
    // notifies. Setup keys of "..\" names fail silently (reportOpenFailure false).
    template <class SameAsStored, class Write>
    void setIfChanged(const std::string& path, bool reportOpenFailure, SameAsStored sameAsStored, Write write);
    // Opens path (without creating it) below the identification key and returns read()'s
    // result, or def when either key is missing.
    template <class Result, class Read>
    Result readFrom(const std::string& path, Result def, Read read);

    platform::Registry FRegistry;
    std::string FCompany = "Orvelin";
    std::string FApplication;
    std::string FVersion = "1.0";
    std::string FFormsKeyName = "Forms";
    TDispatcher<void*> FSettingsChanged_DP;
};

} // namespace orv
