// The settings store over the registry stand-in.
#include "foundation/settings/app_registry.h"

#include <algorithm>
#include <cstdio>

#include "foundation/core/dialogs.h"
#include "foundation/core/log_slot.h"
#include "foundation/core/number_text.h"
#include "foundation/core/options.h"
#include "platform/core/encoding.h"
#include "platform/core/files.h"
#include "platform/registry/hive_file.h"

namespace orv {

namespace {

// Caption of every error box raised from this file.
constexpr const char* kCaption = "TAppRegistry";
// A setup name starting with this prefix addresses a key directly below the identification key
// instead of one below "Settings".
constexpr std::string_view kDirectSetupPrefix = "..\\";

void showError(const std::string& text) { showErrorMsg(text, 0, kCaption); }

bool isDirectSetup(const std::string& pSetup) { return pSetup.starts_with(kDirectSetupPrefix); }

// The key of a setup name, relative to the identification key.
std::string setupKeyPath(const std::string& pSetup) {
    // "..\Tools" becomes "Tools" and "Main" becomes "Settings\Main"; the result is resolved
    // relative to the identification key that openIdentKey leaves open.
    return isDirectSetup(pSetup) ? pSetup.substr(kDirectSetupPrefix.size()) : "Settings\\" + pSetup;
}

// Unlike setupKeyPath this ignores the "..\" prefix, so the deleting and listing methods that use
// it always work below "Settings".
std::string settingsKeyPath(const std::string& pSetup) { return "Settings\\" + pSetup; }

// A stored integer as a Boolean: only its lowest byte counts, so "256" reads as false.
bool intToBool(std::int32_t value) { return (value & 0xFF) != 0; }

// Hive problems (an unreadable file moved aside, a failed save) go to the program's log,
// and to stderr as long as there is no logger.
void routeHiveErrorsToLog() {
    platform::setHiveErrorLog([](const std::string& message) {
        // The logger is checked for each message, so messages logged after a logger appears go to
        // the log, and earlier ones go to stderr.
        if (hasAppLogger()) appLog(message, TOutputMsgType::omtError, "Registry");
        else std::fprintf(stderr, "%s\n", message.c_str());
    });
}

} // namespace

// All keys of this object are resolved from HKEY_CURRENT_USER, and each construction installs the
// hive error route again.
TAppRegistry::TAppRegistry() : FRegistry(platform::RootKey::CurrentUser) { routeHiveErrorsToLog(); }

void TAppRegistry::setCompany(const std::string& value) {
    // The setters only store the value; no key is touched until the next openIdentKey, which
    // rebuilds the path from the current fields.
    if (FCompany != value) FCompany = value;
}
void TAppRegistry::setApplication(const std::string& value) {
    if (FApplication != value) FApplication = value;
}
void TAppRegistry::setVersion(const std::string& value) {
    if (FVersion != value) FVersion = value;
}

std::string TAppRegistry::getKeyPath(bool pVersionized) const {
    // With Company "Orvelin", Application "Demo" and Version "1.0" this gives
    // "Software\Orvelin\Demo\1.0"; an empty Version drops the last part even when pVersionized is
    // true.
    std::string path = "Software\\" + FCompany + "\\" + FApplication;
    if (pVersionized && !FVersion.empty()) path += "\\" + FVersion;
    return path;
}

bool TAppRegistry::openIdentKey() {
    // Version may be empty, but an empty Company or Application would put settings directly below
    // "Software".
    if (FCompany.empty() || FApplication.empty()) {
        showError("IdentKeys not complete.");
        return false;
    }
    // Closing first makes the path resolve from the root rather than relative to whatever key an
    // earlier call left open.
    FRegistry.closeKey();
    // The true argument creates the key, so even a read creates the identification key.
    if (!FRegistry.openKey(getKeyPath(true), true)) {
        showError("Open IdentKey failed.");
        return false;
    }
    return true;
}

void TAppRegistry::showSetDataError() {
    showError("Fehler beim Setzen der Daten f\xC3\xBCr '" + FRegistry.currentPath() + "'");
}

// Subscribers receive this settings object as an untyped pointer.
void TAppRegistry::notifySettingsChanged() { FSettingsChanged_DP.callDispProcs(static_cast<void*>(this)); }

template <class SameAsStored, class Write>
void TAppRegistry::setIfChanged(const std::string& path, bool reportOpenFailure, SameAsStored sameAsStored,
                                Write write) {
    if (!openIdentKey()) return;
    // The path is relative to the identification key and is created when missing.
    if (FRegistry.openKey(path, true)) {
        if (sameAsStored()) {
            FRegistry.closeKey();
            return; // unchanged: no write, no notification
        }
        write();
    } else if (reportOpenFailure) {
        showSetDataError();
    }
    FRegistry.closeKey();
    notifySettingsChanged();
}

template <class Result, class Read>
Result TAppRegistry::readFrom(const std::string& path, Result def, Read read) {
    // The result is def when the identification key fails or the path is missing; only when read()
    // runs does its value replace def.
    Result result = std::move(def);
    if (!openIdentKey()) return result;
    // Opening without creating means reads never add setup keys, though openIdentKey may add the
    // identification key.
    if (FRegistry.openKey(path, false)) result = read();
    FRegistry.closeKey();
    return result;
}

// ---- text settings ----

void TAppRegistry::setSettingKey(const std::string& pSetup, const std::string& pKey, const std::string& pValue) {
    // Open failures are reported only for keys below "Settings"; a "..\" setup fails without an
    // error box.
    setIfChanged(
        setupKeyPath(pSetup), !isDirectSetup(pSetup),
        [&] { return FRegistry.valueExists(pKey) && FRegistry.readString(pKey) == pValue; },
        [&] { FRegistry.writeString(pKey, pValue); });
}

std::string TAppRegistry::getSettingKey(const std::string& pSetup, const std::string& pKey) {
    // With an empty default, a missing value and an empty stored value give the same result.
    return getSettingKeyDef(pSetup, pKey, {});
}

std::string TAppRegistry::getSettingKeyDef(const std::string& pSetup, const std::string& pKey,
                                           const std::string& pDef) {
    return readFrom(setupKeyPath(pSetup), pDef,
                    [&] { return FRegistry.valueExists(pKey) ? FRegistry.readString(pKey) : pDef; });
}

bool TAppRegistry::hasSettingKey(const std::string& pKey) {
    // True exactly when the key opens, because the lambda runs only after a successful open; pKey
    // is a setup name, so "..\" is honoured.
    return readFrom(setupKeyPath(pKey), false, [] { return true; });
}

bool TAppRegistry::hasSettingValue(const std::string& pKey, const std::string& pValue) {
    // pValue is a value name inside the setup key; its content is not read.
    return readFrom(setupKeyPath(pKey), false, [&] { return FRegistry.valueExists(pValue); });
}

bool TAppRegistry::deleteSettingsKey(const std::string& pKey) {
    if (!openIdentKey()) return false;
    const bool deleted = FRegistry.deleteKey(settingsKeyPath(pKey));
    FRegistry.closeKey();
    return deleted;
}

bool TAppRegistry::deleteSettingsValue(const std::string& pKey, const std::string& pValue) {
    if (!openIdentKey()) return false;
    // Nothing to delete when the setup's key doesn't exist: that counts as success.
    const bool deleted =
        FRegistry.openKey(settingsKeyPath(pKey), false) ? FRegistry.deleteValue(pValue) : true;
    FRegistry.closeKey();
    return deleted;
}

bool TAppRegistry::eraseKey(const std::string& pKey) {
    if (!openIdentKey()) return false;
    // The access object refuses an empty path, which would be the identification key.
    const bool deleted = FRegistry.deleteKey(pKey);
    FRegistry.closeKey();
    return deleted;
}

bool TAppRegistry::resetAll() {
    if (!openIdentKey()) return false;
    // The key is closed so the absolute path below resolves from the root; only the versioned key
    // is deleted, or the whole application key when Version is empty.
    FRegistry.closeKey();
    return FRegistry.deleteKey(getKeyPath(true));
}

bool TAppRegistry::deleteKey(platform::RootKey pRoot, const std::string& pKey) {
    // A separate access object, so this works without Company or Application, and pKey is taken
    // from pRoot.
    platform::Registry registry(pRoot);
    return registry.deleteKey(pKey);
}

void TAppRegistry::getSettingKeys(const std::string& pSetup, std::vector<std::string>& pStrgs) {
    // Passing the current list as default leaves it unchanged when the key is missing; otherwise
    // it is replaced, not appended to.
    pStrgs = readFrom(settingsKeyPath(pSetup), pStrgs, [&] { return FRegistry.getValueNames(); });
}

void TAppRegistry::getSettingNames(const std::string& pSetup, std::vector<std::string>& pStrgs) {
    pStrgs = readFrom(settingsKeyPath(pSetup), pStrgs, [&] { return FRegistry.getKeyNames(); });
}

// ---- typed settings, stored as text ----

void TAppRegistry::setBooleanKey(const std::string& pSetup, const std::string& pKey, bool pValue) {
    // Booleans are stored as the texts "1" and "0".
    setSettingKey(pSetup, pKey, pValue ? "1" : "0");
}

bool TAppRegistry::getBooleanKey(const std::string& pSetup, const std::string& pKey) {
    // A missing or unparsable value falls back to 0 and reads as false.
    return intToBool(strToIntDef(getSettingKey(pSetup, pKey), 0));
}

bool TAppRegistry::getBooleanKeyDef(const std::string& pSetup, const std::string& pKey, bool pDef) {
    // The default serves twice: as text when the value is missing, and as the number when the
    // stored text doesn't parse.
    return intToBool(strToIntDef(getSettingKeyDef(pSetup, pKey, pDef ? "1" : "0"), pDef ? 1 : 0));
}

void TAppRegistry::setIntegerKey(const std::string& pSetup, const std::string& pKey, std::int32_t pValue) {
    setSettingKey(pSetup, pKey, std::to_string(pValue));
}

std::int32_t TAppRegistry::getIntegerKey(const std::string& pSetup, const std::string& pKey) {
    return strToIntDef(getSettingKey(pSetup, pKey), 0);
}

std::int32_t TAppRegistry::getIntegerKeyDef(const std::string& pSetup, const std::string& pKey, std::int32_t pDef) {
    // Same double default: the text of pDef when the value is missing, pDef itself when the stored
    // text isn't a number.
    return strToIntDef(getSettingKeyDef(pSetup, pKey, std::to_string(pDef)), pDef);
}

void TAppRegistry::setFloatKey(const std::string& pSetup, const std::string& pKey, double pValue) {
    setSettingKey(pSetup, pKey, floatToStr(pValue));
}

double TAppRegistry::getFloatKey(const std::string& pSetup, const std::string& pKey) {
    return getFloatKeyDef(pSetup, pKey, 0);
}

double TAppRegistry::getFloatKeyDef(const std::string& pSetup, const std::string& pKey, double pDef) {
    double result = pDef;
    // The decimal separator is forced to '.', so the stored value is parsed the same way whatever
    // the process's format settings are; result starts as pDef and is returned as is when the
    // parse leaves it untouched.
    TFormatSettings settings = processFormatSettings();
    settings.DecimalSeparator = '.';
    tryStrToFloatAny(getSettingKeyDef(pSetup, pKey, floatToStr(pDef)), result, settings);
    return result;
}

// ---- file dialogs ----

void TAppRegistry::setOSDialogKey(const std::string& pDialog, const std::string& pInitialDir,
                                  std::int32_t pFilterIndex) {
    // Unlike the text settings, both values are always written, with no change check and no
    // notification.
    if (!openIdentKey()) return;
    if (FRegistry.openKey("OSDialog\\" + pDialog, true)) {
        FRegistry.writeString("InitialDir", pInitialDir);
        FRegistry.writeInteger("FilterIndex", pFilterIndex);
    } else {
        showSetDataError();
    }
    FRegistry.closeKey();
}

void TAppRegistry::setOSDialogKey(const std::string& pDialogKey, const IOpenFileDialog& pDialog) {
    // The folder of the chosen file without its last '/', except that the root keeps it.
    setOSDialogKey(pDialogKey, platform::withoutTrailingSeparator(platform::folderOf(pDialog.fileName())),
                   pDialog.filterIndex());
}

TOSDialogKey TAppRegistry::getOSDialogKey(const std::string& pDialog) {
    TOSDialogKey key;
    // readString and readInteger can throw; the exception leaves readFrom before its closeKey, so
    // the handler closes the key itself.
    try {
        readFrom("OSDialog\\" + pDialog, false, [&] {
            key.InitialDir = FRegistry.readString("InitialDir");
            key.FilterIndex = FRegistry.readInteger("FilterIndex");
            key.Valid = true;
            return true;
        });
    } catch (const ERegistryException&) {
        // Valid also stays false when the dialog's key doesn't exist, because the lambda never
        // runs.
        key.Valid = false;
        FRegistry.closeKey();
    }
    return key;
}

bool TAppRegistry::getOSDialogKey(const std::string& pDialogKey, IOpenFileDialog& pDialog) {
    try {
        // Returns false when the key is missing; if FilterIndex fails after InitialDir was read,
        // the dialog already holds the new initial folder.
        return readFrom("OSDialog\\" + pDialogKey, false, [&] {
            pDialog.setInitialDir(FRegistry.readString("InitialDir"));
            pDialog.setFilterIndex(FRegistry.readInteger("FilterIndex"));
            return true;
        });
    } catch (const ERegistryException&) {
        FRegistry.closeKey();
        return false;
    }
}

// ---- binary and multi-string values ----

bool TAppRegistry::writeStream(const std::string& pPath, const std::string& pKey, const TMemoryStream& pStrm) {
    if (!openIdentKey()) return false;
    bool written = false;
    // The key is created when missing; the path is resolved relative to the identification key
    // just opened.
    if (!FRegistry.openKey(pPath, true)) {
        showSetDataError();
    } else if (!pStrm.Bytes.empty()) {
        FRegistry.writeBinaryData(pKey, pStrm.Bytes);
        written = true;
    }
    FRegistry.closeKey();
    // The notification goes out whether or not anything was written.
    notifySettingsChanged();
    return written;
}

bool TAppRegistry::readStream(const std::string& pPath, const std::string& pKey, TMemoryStream& pStrm) {
    return readFrom(pPath, false, [&] {
        const auto info = FRegistry.getDataInfo(pKey);
        // Only a non-empty binary value is taken; otherwise the stream is left untouched and the
        // result is false.
        if (!info || info->type != platform::ValueType::Binary || info->size == 0) return false;
        const std::string bytes = FRegistry.readBinaryData(pKey);
        // Resizing cuts off anything after the new bytes: at Position 4 with 10 bytes read, the
        // stream ends up 14 bytes long.
        pStrm.Bytes.resize(pStrm.Position + bytes.size());
        std::copy(bytes.begin(), bytes.end(), pStrm.Bytes.begin() + static_cast<std::ptrdiff_t>(pStrm.Position));
        return true;
    });
}

bool TAppRegistry::readMultiSz(const std::string& pFullPath, const std::string& pKey,
                               std::vector<std::string>& pStrings) {
    // Closing first resolves pFullPath from HKEY_CURRENT_USER; the identification key isn't used,
    // so Company and Application need not be set.
    FRegistry.closeKey();
    if (!FRegistry.openKey(pFullPath, false)) return false;
    const auto info = FRegistry.getDataInfo(pKey);
    // The value's type isn't checked; any non-empty value is decoded as UTF-16 text.
    if (!info || info->size == 0) {
        FRegistry.closeKey();
        return false;
    }
    const std::string bytes = FRegistry.readBinaryData(pKey);
    // 16-bit characters; each NUL ends a string, empty strings are skipped and whatever
    // follows the last NUL is dropped.
    std::string current;
    // A trailing odd byte is ignored; the bytes "a",0,"b",0,0,0,0,0 yield the single string "ab".
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        if (bytes[i] == 0 && bytes[i + 1] == 0) {
            // New strings are appended to whatever pStrings already holds.
            if (!current.empty()) pStrings.push_back(platform::utf16leToUtf8(current));
            current.clear();
        } else {
            current.append(bytes, i, 2);
        }
    }
    FRegistry.closeKey();
    return true;
}

bool TAppRegistry::writeMultiSz(const std::string& pFullPath, const std::string& pKey,
                                const std::vector<std::string>& pStrings) {
    FRegistry.closeKey();
    // The key is opened without being created, so writing to a key that doesn't exist yet returns
    // false.
    if (!FRegistry.openKey(pFullPath, false)) return false;
    // Two zero bytes form one UTF-16 NUL.
    static const std::string nul(2, '\0');
    std::string data;
    for (const std::string& text : pStrings) data += platform::utf8ToUtf16le(text) + nul;
    // The extra NUL ends the list; an empty vector gives just this one terminator.
    data += nul;
    bool written = true;
    // A write failure becomes false instead of an exception, so the key is still closed below.
    try {
        FRegistry.writeMultiString(pKey, data);
    } catch (const ERegistryException&) {
        written = false;
    }
    FRegistry.closeKey();
    return written;
}

// ---- per-form values ----

std::string TAppRegistry::getFormSettingKey(const std::string& pFormClass, const std::string& pKey) {
    return getFormSettingKeyDef(pFormClass, pKey, {});
}

std::string TAppRegistry::getFormSettingKeyDef(const std::string& pFormClass, const std::string& pKey,
                                               const std::string& pDef) {
    // Form keys sit below FormsKeyName, which defaults to "Forms".
    return readFrom(FFormsKeyName + "\\" + pFormClass, pDef,
                    [&] { return FRegistry.valueExists(pKey) ? FRegistry.readString(pKey) : pDef; });
}

void TAppRegistry::setFormSettingKey(const std::string& pFormClass, const std::string& pKey,
                                     const std::string& pValue) {
    // For forms, a key that can't be opened is always reported.
    setIfChanged(
        FFormsKeyName + "\\" + pFormClass, true,
        [&] { return FRegistry.valueExists(pKey) && FRegistry.readString(pKey) == pValue; },
        [&] { FRegistry.writeString(pKey, pValue); });
}

std::int32_t TAppRegistry::getFormIntegerKey(const std::string& pFormClass, const std::string& pKey) {
    return getFormIntegerKeyDef(pFormClass, pKey, 0);
}

std::int32_t TAppRegistry::getFormIntegerKeyDef(const std::string& pFormClass, const std::string& pKey,
                                                 std::int32_t pDef) {
    return readFrom(FFormsKeyName + "\\" + pFormClass, pDef,
                    [&] { return FRegistry.valueExists(pKey) ? FRegistry.readInteger(pKey) : pDef; });
}

void TAppRegistry::setFormIntegerKey(const std::string& pFormClass, const std::string& pKey, std::int32_t pVal) {
    setIfChanged(
        FFormsKeyName + "\\" + pFormClass, true,
        [&] { return FRegistry.valueExists(pKey) && FRegistry.readInteger(pKey) == pVal; },
        [&] { FRegistry.writeInteger(pKey, pVal); });
}

bool TAppRegistry::getFormBooleanKey(const std::string& pFormClass, const std::string& pKey) {
    return getFormBooleanKeyDef(pFormClass, pKey, false);
}

bool TAppRegistry::getFormBooleanKeyDef(const std::string& pFormClass, const std::string& pKey, bool pDef) {
    // Any non-zero integer counts as true here, so a stored 256 reads as true, unlike the
    // lowest-byte rule of the text booleans.
    return getFormIntegerKeyDef(pFormClass, pKey, pDef ? 1 : 0) != 0;
}

void TAppRegistry::setFormBooleanKey(const std::string& pFormClass, const std::string& pKey, bool pVal) {
    setIfChanged(
        FFormsKeyName + "\\" + pFormClass, true,
        [&] { return FRegistry.valueExists(pKey) && (FRegistry.readInteger(pKey) != 0) == pVal; },
        [&] { FRegistry.writeInteger(pKey, pVal ? 1 : 0); });
}

} // namespace orv
