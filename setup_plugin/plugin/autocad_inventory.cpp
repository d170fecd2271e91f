// AutoCAD inventory (see autocad_inventory.h).
#include "setup_plugin/plugin/autocad_inventory.h"

#include <vector>

#include "foundation/core/delimited_text.h"
#include "platform/registry/key_presence.h"
#include "platform/registry/registry.h"
#include "setup_plugin/plugin/ini_output.h"
#include "setup_plugin/plugin/machine_keys.h"
#include "setup_plugin/plugin/setup_log.h"

namespace orv::setup {
namespace {

using platform::RootKey;

// Written without the leading backslash that Registry paths take; subkeys and openKeyReadOnly add
// it.
constexpr std::string_view kAutocadKey = "SOFTWARE\\Autodesk\\AutoCAD\\";
// The section that holds the totals.
constexpr std::string_view kSummary = "AutoCADVersions";

// Subkey names of a key; none when it can't be opened.
std::vector<std::string> subkeys(const std::string& key) {
    // A key that cannot be listed gives an empty list, so the loops skip it.
    return machineSubkeys("\\" + key).value_or(std::vector<std::string>{});
}

// Parallel lists with one entry per product written; an entry's index plus 1 is its section
// number.
struct Products {
    std::vector<std::string> names, locations, languages;
};

} // namespace

// Walks two levels below the AutoCAD key, releases then their products, and writes a numbered
// section for each product that has both a name and a location.
std::int32_t getAllAutocadVersions(const std::string& pIniFile, const std::string& pLogFile) {
    static constexpr std::string_view callLine = "plinset_GetAllAutocadVersions()";
    AppendLogLine(pLogFile, callLine);
    try {
        platform::ProfileFile ini = freshIniFile(pIniFile);
        AppendLogLine(pLogFile, "AutoCAD version will be written in " + pIniFile);
        Products found;
        const std::string root(kAutocadKey);
        // A refused root key is installed all the same; nothing can be read below it.
        if (!platform::keyPresent(RootKey::LocalMachine, root)) {
            AppendLogLine(pLogFile, "AutoCAD is not installed");
        } else {
            AppendLogLine(pLogFile, "AutoCAD is installed");
            for (const std::string& release : subkeys(root)) {
                AppendLogLine(pLogFile, "* key > " + root + release);
                for (const std::string& product : subkeys(root + release)) {
                    AppendLogLine(pLogFile, "* key >> " + root + release + product);
                    platform::Registry key(RootKey::LocalMachine);
                    // Only read; a key that can't be opened reads as empty values.
                    key.openKeyReadOnly("\\" + root + release + "\\" + product);
                    const std::string name = key.readString("ProductName");
                    const std::string location = key.readString("AcadLocation");
                    const std::string language = key.readString("Language");
                    AppendLogLine(pLogFile, "- ProductName = " + name);
                    AppendLogLine(pLogFile, "- AcadLocation = " + location);
                    AppendLogLine(pLogFile, "- Language = " + language);
                    // A product missing either value is logged but not numbered, so sections have
                    // no gaps: if the first product has no AcadLocation, the second becomes
                    // section 1.
                    if (name.empty() || location.empty()) continue;
                    // The number of products written so far plus 1.
                    const std::string section = std::to_string(found.names.size() + 1);
                    writeIniValue(ini, section, "ProductName", name);
                    writeIniValue(ini, section, "AcadLocation", location);
                    writeIniValue(ini, section, "Language", language);
                    found.names.push_back(name);
                    found.locations.push_back(location);
                    found.languages.push_back(language);
                }
            }
        }
        // Written even when nothing was found: Count 0 and empty lists.
        writeIniValue(ini, kSummary, "Count", std::to_string(found.names.size()));
        // The values are joined with ';', so two products give names like "A;B", in the order of
        // the numbered sections.
        writeIniValue(ini, kSummary, "ProductName", joinDelimitedText(found.names, ';'));
        writeIniValue(ini, kSummary, "AcadLocation", joinDelimitedText(found.locations, ';'));
        writeIniValue(ini, kSummary, "Language", joinDelimitedText(found.languages, ';'));
    } catch (const std::exception& e) {
        AppendLogLine(pLogFile, "ErrorCode : plinset_GetAllAutocadVersions");
        AppendLogLine(pLogFile, e.what());
        return 1;
    }
    // Result lines only on success, followed by the meanings of the codes 0 and 1.
    writeResultLines(pLogFile, 0, {"(0 = OK)", "(1 = error executing function)"}, callLine);
    return 0;
}

} // namespace orv::setup
