// Readers and editors of configuration files (see config_editors.h). Lines are built
// in the file's 8-bit text; log lines go to the engine log as UTF-8.
#include "installer/engine/config_files/config_editors.h"

#include <charconv>
#include <exception>
#include <functional>

#include "foundation/core/exceptions.h"
#include "installer/engine/config_files/config_file.h"
#include "installer/engine/config_files/config_text.h"
#include "installer/engine/base/edit_lock.h"
#include "installer/engine/base/engine_log.h"
#include "platform/core/encoding.h"
#include "platform/core/files.h"
#include "platform/core/profile_file.h"
#include "platform/core/text_case.h"

namespace orv::installer {

namespace {

using platform::asciiLower;
using platform::asciiUpper;

std::string to8Bit(const std::string& utf8) {
    return platform::utf8ToCp1252(utf8);
}

// A text that goes into a line of the file: a line break would add an entry of its own.
std::string lineText(const std::string& utf8) {
    if (utf8.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos)
        throw EConvertError("\"" + utf8.substr(0, utf8.find_first_of("\r\n")) + "...\" holds a line break");
    return to8Bit(utf8);
}

// A log line built from 8-bit parts.
void log8Bit(const std::string& bytes) {
    WriteEngineLog(platform::cp1252ToUtf8(bytes));
}

std::string readValue(const std::string& cfgFile, const std::string& key, bool removeBlanks) {
    try {
        return platform::cp1252ToUtf8(findConfigValue(ConfigFile(cfgFile).lines(), key, removeBlanks));
    } catch (const std::exception&) {
        return {};
    }
}

std::string errorMessage(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "Unknown error";
    }
}

// The editors' common frame: the file's folder is locked for the edit, so another
// process or thread can't change the file between reading and saving; any error is
// logged with prefix and gives False.
bool guardedEdit(const char* prefix, const std::string& cfgFile, const std::function<bool()>& edit) {
    try {
        const EditLock lock(cfgFile);
        return edit();
    } catch (...) {
        WriteEngineLog(prefix + errorMessage(std::current_exception()));
        return false;
    }
}

// Replaces the entry line when the whole-line lookup finds it and saves; a line that
// isn't found (missing, or blanks around "=") leaves the file as it is: false.
bool replaceEntryLine(ConfigFile& file, const std::string& entryLine, std::string newLine) {
    const auto index = file.find(entryLine);
    if (!index) return false;
    file.replace(*index, std::move(newLine));
    file.save();
    return true;
}

// replaceEntryLine for an editor whose entry must be added: a line it can't find to
// change is its failure, since nothing was written. Logs "updated" once the file was.
void addToEntryLine(ConfigFile& file, const std::string& entryLine, std::string newLine, bool logUpdated) {
    if (!replaceEntryLine(file, entryLine, std::move(newLine)))
        throw EInOutError("The line \"" + platform::cp1252ToUtf8(entryLine) + "\" was not found in \"" + file.path() +
                          "\"; nothing was written");
    if (logUpdated) log8Bit("   -> " + entryLine + " updated");
}

// Replaces the entry line, or appends the new line when the lookup fails, and saves.
void replaceOrAppendEntryLine(ConfigFile& file, const std::string& entryLine, std::string newLine) {
    if (const auto index = file.find(entryLine)) file.replace(*index, std::move(newLine));
    else file.append(std::move(newLine));
    file.save();
}

std::string keyed(const char* key, const std::string& value) {
    return std::string(key) + "=" + value;
}

// A folder as the path lists hold it: '/' separators, one trailing '/'.
std::string asFolder(std::string_view path) {
    return platform::withTrailingSeparator(platform::toForwardSlashes(path));
}

// An empty folder counts as present, so it is never written.
bool holdsFolder(const std::string& list, const std::string& folder) {
    if (folder.empty()) return true;
    for (const std::string& item : listItems(list))
        if (platform::equalsIgnoreCase(asFolder(trimmed(item)), folder)) return true;
    return false;
}

bool isIdPresent(const std::string& value, const std::string& token) {
    // An empty id is never written into the list.
    return trimmed(token).empty() || findListItem(listItems(value), token) >= 0;
}

} // namespace

std::string ReadCfgValue(const std::string& cfgFile, const std::string& key) {
    return readValue(cfgFile, key, true);
}

std::string ReadCfgValueRaw(const std::string& cfgFile, const std::string& key) {
    return readValue(cfgFile, key, false);
}

bool AddToken(const std::string& cfgFile, const std::string& token) {
    return guardedEdit("| *** ERROR! ", cfgFile, [&] {
        ConfigFile file(cfgFile);
        const std::string value = findConfigValue(file.lines(), kProfileKey, true);
        const std::string entry = keyed(kProfileKey, value);
        const std::string id = asciiUpper(lineText(token));
        if (isIdPresent(value, id)) {
            WriteEngineLog("   -> No need to update");
            return true;
        }
        addToEntryLine(file, entry, value.empty() ? entry + id : entry + ";" + id, true);
        return true;
    });
}

bool AddTokenToRegistration(const std::string& cfgFile, const std::string& token) {
    return guardedEdit("| *** ERROR! ", cfgFile, [&] {
        ConfigFile file(cfgFile);
        const std::string raw = findConfigValue(file.lines(), kProfileKey, false);
        const std::string value = findConfigValue(file.lines(), kProfileKey, true);
        const std::string entry = keyed(kProfileKey, raw);
        const std::string id = asciiUpper(lineText(token));
        if (isIdPresent(value, id)) {
            WriteEngineLog("   -> No need to update");
            return true;
        }
        addToEntryLine(file, entry, keyed(kProfileKey, value.empty() ? id : value + ";" + id), true);
        return true;
    });
}

bool AddTokenList(const std::string& cfgFile, const std::string& tokenList) {
    return guardedEdit("| *** ERROR! ", cfgFile, [&] {
        ConfigFile file(cfgFile);
        const std::string value = findConfigValue(file.lines(), kProfileKey, true);
        const std::string entry = keyed(kProfileKey, value);
        const std::string ids = asciiLower(lineText(tokenList));
        if (containsItemRun(listItems(value), listItems(ids))) return true;
        addToEntryLine(file, entry, value.empty() ? entry + ids : entry + ";" + ids, false);
        return true;
    });
}

void RemoveToken(const std::string& cfgFile, const std::string& token) {
    const EditLock lock(cfgFile);
    ConfigFile file(cfgFile);
    const std::string raw = findConfigValue(file.lines(), kProfileKey, false);
    const std::string value = findConfigValue(file.lines(), kProfileKey, true);
    const std::string entry = keyed(kProfileKey, raw);
    const std::string id = asciiUpper(to8Bit(token));
    std::vector<std::string> items = listItems(value);
    const int found = trimmed(id).empty() ? -1 : findListItem(items, id);
    if (found < 0) {
        log8Bit("*  <" + id + "> was not found in <" + entry + ">");
        WriteEngineLog("   -> No need to update");
        return;
    }
    log8Bit("*  <" + id + "> was found in <" + entry + ">");
    items.erase(items.begin() + found);
    std::string rest;
    for (std::size_t i = 0; i < items.size(); ++i) rest += (i ? ";" : "") + items[i];
    if (rest.ends_with(';')) rest.pop_back();
    if (replaceEntryLine(file, entry, asciiLower(keyed(kProfileKey, rest)))) log8Bit("   -> " + entry + " updated");
}

bool AddProfilePath(const std::string& cfgFile, const std::string& profileFolder) {
    return guardedEdit("| *** ERROR! ", cfgFile, [&] {
        ConfigFile file(cfgFile);
        const std::string value = findConfigValue(file.lines(), kProfilePathKey, true);
        const std::string folder = asFolder(lineText(profileFolder));
        if (holdsFolder(value, folder)) return true;
        replaceOrAppendEntryLine(file, keyed(kProfilePathKey, value), keyed(kProfilePathKey, folder));
        return true;
    });
}

bool SetProfileRegistration(const std::string& cfgFile, const std::string& registrationFile) {
    return guardedEdit("| *** ERROR! ", cfgFile, [&] {
        ConfigFile file(cfgFile);
        const std::string value = findConfigValue(file.lines(), kProfileRegistrationKey, true);
        const std::string entry = keyed(kProfileRegistrationKey, value);
        std::string path = asFolder(lineText(registrationFile));
        if (holdsFolder(value, path)) {
            WriteEngineLog("   -> No need to update");
            return true;
        }
        path.pop_back();
        replaceOrAppendEntryLine(file, entry, keyed(kProfileRegistrationKey, path));
        log8Bit("   -> " + entry + " updated");
        return true;
    });
}

bool GetProfileRegistration(const std::string& cfgFile, std::string& registrationFile) {
    registrationFile.clear();
    return guardedEdit("*** ERROR! ", cfgFile, [&] {
        const ConfigFile file(cfgFile);
        const std::string value = findConfigValue(file.lines(), kProfileRegistrationKey, true);
        log8Bit(" szLine= <" + keyed(kProfileRegistrationKey, value) + ">");
        const std::string where = "<" + to8Bit(cfgFile) + ">";
        if (value.empty()) {
            log8Bit("  app.qz.data.profile.registration key was not found in " + where);
            return false;
        }
        log8Bit("  app.qz.data.profile.registration key was found in " + where);
        log8Bit("  app.qz.data.profile.registration key value = " + value);
        registrationFile = platform::toForwardSlashes(platform::cp1252ToUtf8(value));
        return true;
    });
}

bool GetOfmlDataVersion(const std::string& dataPath, std::string& dataVersion) {
    WriteEngineLog("  -> Get OFML data version:");
    WriteEngineLog("     Path: " + dataPath);
    long long highest = 0;
    for (const std::string& name : platform::listFolder(dataPath, platform::EntryKinds::Folders)) {
        const char* first = name.data();
        if (*first == '+') ++first; // a sign is part of a number, as on Windows
        std::int32_t number = 0;
        const auto [end, error] = std::from_chars(first, name.data() + name.size(), number);
        if (error == std::errc() && end == name.data() + name.size() && first != end && number > highest)
            highest = number;
    }
    if (highest > 0) {
        dataVersion = std::to_string(highest);
        WriteEngineLog("  -> Version: " + dataVersion);
        return true;
    }
    WriteEngineLog("  -> No Version found");
    dataVersion.clear();
    return false;
}

void ClearReadOnly(const std::string& targetFile) {
    const std::string path = platform::resolveCaseInsensitive(targetFile);
    if (platform::isReadOnly(path)) platform::setReadOnly(path, false);
}

bool WriteProfileValue(const std::string& file, const std::string& section, const std::string& key,
                       const std::string& value) {
    if (file.empty()) return false;
    const EditLock lock(file);
    ClearReadOnly(file);
    return platform::ProfileFile(file).writeString(section, key, value);
}

} // namespace orv::installer
