// Series flags of the manufacturers' profile files (see series_flags.h).
#include "installer/engine/registration/series_flags.h"

#include <exception>
#include <utility>

#include "installer/engine/config_files/config_file.h"
#include "installer/engine/config_files/config_text.h"
#include "installer/engine/base/edit_lock.h"
#include "installer/engine/base/engine_log.h"
#include "installer/engine/base/library_state.h"
#include "installer/engine/base/package_names.h"
#include "platform/core/encoding.h"
#include "platform/core/exceptions.h"
#include "platform/core/files.h"
#include "platform/core/profile_file.h"
#include "platform/core/text_case.h"

namespace orv::installer {

namespace {

using platform::ProfileFile;

// These markers match anywhere in a section name. "libdef:" does not contain "lib:", so each kind
// gets its own sections.
constexpr std::string_view kLib = "lib:";
constexpr std::string_view kLibdef = "libdef:";

bool holds(std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
}

std::string joined(const std::vector<std::string>& items, std::string_view separator) {
    std::string text;
    for (std::size_t i = 0; i < items.size(); ++i) text += (i ? std::string(separator) : "") + items[i];
    return text;
}

// The profile file below the default data folder; "" without one, so nothing relative
// is ever read or written.
std::string profileFileOf(std::string_view manufacturer) {
    // The default folder is used with a trailing separator already in place.
    const std::string folder = GetDefaultFolder();
    return folder.empty() ? std::string() : folder + "profiles/" + std::string(manufacturer) + ".cfg";
}

// A section's entries as "name=value" texts, in file order.
std::vector<std::string> entriesOf(const ProfileFile& file, const std::string& section) {
    std::vector<std::string> entries;
    // Values are read key by key in the order keyNames gives.
    for (const std::string& key : file.keyNames(section)) entries.push_back(key + "=" + file.readString(section, key));
    return entries;
}

struct Entry {
    std::string name;
    std::string value;
};

// Name before the first "=", value after it; without "=" the name is empty.
Entry split(std::string_view text) {
    // Only the first '=' splits and both parts are trimmed: " a = b=c " gives "a" and "b=c". "abc"
    // gives an empty name and the value "abc".
    const std::size_t equals = text.find('=');
    if (equals == std::string_view::npos) return {std::string(), std::string(trimmed(text))};
    return {std::string(trimmed(text.substr(0, equals))), std::string(trimmed(text.substr(equals + 1)))};
}

// Fills the section lists from the file; the backup also logs " -> use it".
void collectSections(const ProfileFile& file, bool backup) {
    // The lists are only appended to, so callers clear them first. A name holding both markers
    // would land in both lists.
    LibraryState& state = libraryState();
    const std::vector<std::string> names = file.sectionNames();
    if (names.empty()) WriteEngineLog(" no sections found in " + file.path() + " file");
    else WriteEngineLog(" list sections (" + std::to_string(names.size()) + ") from " + file.path() + " file");
    for (std::size_t i = 0; i < names.size(); ++i) {
        const std::string& name = names[i];
        WriteEngineLog(" section " + std::to_string(i + 1) + " : " + name);
        for (auto [part, list] : {std::pair{kLib, &state.LibSections}, std::pair{kLibdef, &state.LibdefSections}}) {
            if (!holds(name, part)) continue;
            WriteEngineLog(" section " + name + " found");
            if (backup) WriteEngineLog(" -> use it");
            list->push_back(name);
        }
    }
}

// Entries of every section of one kind are pooled in one list, so a name found in two sections is
// kept twice.
void backupEntries(const ProfileFile& file, const std::vector<std::string>& sections, std::vector<std::string>& backup) {
    for (const std::string& section : sections) {
        const std::vector<std::string> entries = entriesOf(file, section);
        if (entries.empty()) {
            WriteEngineLog(" in section " + section + " there are no series");
            WriteEngineLog(" -> nothing to backup");
            continue;
        }
        WriteEngineLog(" in section " + section + " there are " + std::to_string(entries.size()) + " series");
        for (const std::string& entry : entries) {
            WriteEngineLog(" * " + entry);
            backup.push_back(entry);
        }
        WriteEngineLog(" -> backup");
    }
}

void writeLogged(ProfileFile& file, const std::string& section, const Entry& entry) {
    WriteEngineLog(file.writeString(section, entry.name, entry.value) ? " -> OK" : " -> ERROR!!!");
}

// Writes the remembered entries into the sections of one kind: over the entries the file
// holds, then, into every section, those it lacks. The libdef kind logs shorter lines.
void restoreKind(ProfileFile& file, const std::vector<std::string>& sections, std::vector<std::string>& backup,
                 bool libdef) {
    // Per section, in order: each file entry is matched by name, ignoring case, to the first
    // backup entry; a written match is erased so it serves once; then every remaining backup entry
    // is written into this section too.
    for (std::size_t s = 0; s < sections.size(); ++s) {
        const std::string& section = sections[s];
        const std::vector<std::string> entries = entriesOf(file, section);
        for (std::size_t t = 0; t < entries.size(); ++t) {
            const std::string& entry = entries[t];
            const std::string place = " " + std::to_string(s + 1) + ":" + std::to_string(t + 1) + ") ";
            WriteEngineLog(libdef ? place + entry : place + section + " / " + entry);
            // Entries holding '#' in the file are never restored over.
            if (holds(entry, "#")) {
                WriteEngineLog(" -> ignored");
                continue;
            }
            const Entry current = split(entry);
            if (backup.empty()) {
                if (!libdef) WriteEngineLog(" backup for " + current.name + " not found");
                continue;
            }
            // After a failed write the search goes on to later backup entries with the same name.
            // After a successful erase the iterator is invalid, hence the break.
            for (auto text = backup.begin(); text != backup.end(); ++text) {
                if (holds(*text, "#")) continue;
                const Entry original = split(*text);
                if (!platform::equalsIgnoreCase(original.name, current.name)) continue;
                WriteEngineLog(" original is " + *text);
                WriteEngineLog(" Write original value " + section + " / " + original.name + "=" + original.value);
                if (file.writeString(section, original.name, original.value)) {
                    WriteEngineLog(" -> OK");
                    backup.erase(text);
                    break;
                }
                WriteEngineLog(" -> ERROR!!!");
            }
        }
        // Backup entries holding '#' were never matched, so they are among those written here.
        for (const std::string& text : backup) {
            WriteEngineLog(" serie " + text + " does not exist. it will be written in " + section);
            writeLogged(file, section, split(text));
        }
    }
}

bool isSectionHeader(std::string_view line) {
    const std::string_view text = trimmed(line);
    // After trimming, the line must start with '[' and hold a ']' somewhere.
    return text.starts_with('[') && text.find(']') != std::string_view::npos;
}

// Turns every header holding the prefix into the manufacturer's section; the file is
// written only when a header was renamed.
void renameSectionHeaders(const std::string& path, std::string_view prefix, std::string_view manufacturer) {
    // For example, prefix "lib:" and manufacturer "ABC" turn "[lib:old]" and "[xlib:y]" into
    // "[lib:ABC]", merging every such section under one name. The header is encoded to CP1252 like
    // the file's text.
    ConfigFile file(path);
    const std::string header = platform::utf8ToCp1252("[" + std::string(prefix) + std::string(manufacturer) + "]");
    bool renamed = false;
    for (std::size_t i = 0; i < file.lines().size(); ++i) {
        const std::string& line = file.lines()[i];
        if (!isSectionHeader(line) || !holds(line, prefix)) continue;
        file.replace(i, header);
        renamed = true;
    }
    if (renamed) file.save();
}

} // namespace

void BackupRegisteredSeries(std::string_view manufacturer) {
    const std::string id(manufacturer);
    WriteEngineLog("Enter function BackupRegisteredSeries(" + id + ")");
    LibraryState& state = libraryState();
    // All four lists are cleared first, so a missing profile file leaves empty backups for the
    // next restore.
    state.LibSections.clear();
    state.LibdefSections.clear();
    state.SeriesBackup.clear();
    state.SeriesBackupDef.clear();
    const std::string path = profileFileOf(manufacturer);
    if (!platform::fileExists(path)) {
        WriteEngineLog(" " + path + " file not found");
    } else {
        WriteEngineLog(" " + path + " file found");
        // The file is only read here, and no edit lock is taken.
        const ProfileFile file(path);
        collectSections(file, true);
        backupEntries(file, state.LibSections, state.SeriesBackup);
        backupEntries(file, state.LibdefSections, state.SeriesBackupDef);
    }
    WriteEngineLog("Exit function BackupRegisteredSeries(" + id + ")");
}

void RestoreRegisteredSeries(std::string_view manufacturer) {
    const std::string id(manufacturer);
    WriteEngineLog("Enter function RestoreRegisteredSeries(" + id + ")");
    LibraryState& state = libraryState();
    const std::string path = profileFileOf(manufacturer);
    if (!platform::fileExists(path)) {
        WriteEngineLog(" " + path + " file not found");
    } else {
        WriteEngineLog(" " + path + " file found");
        // The lock covers every write of both kinds, since ProfileFile writes go straight to the
        // file.
        const EditLock lock(path);
        ProfileFile file(path);
        // Sections are gathered anew because the file may differ from the one backed up. Each
        // backup is cleared after its kind, so a second restore changes nothing.
        state.LibSections.clear();
        state.LibdefSections.clear();
        collectSections(file, false);
        WriteEngineLog(" restore series for lib:");
        restoreKind(file, state.LibSections, state.SeriesBackup, false);
        state.SeriesBackup.clear();
        WriteEngineLog(" restore series for libdef");
        restoreKind(file, state.LibdefSections, state.SeriesBackupDef, true);
        state.SeriesBackupDef.clear();
    }
    WriteEngineLog("Exit function RestoreRegisteredSeries(" + id + ")");
}

// The result is always 0; failures only reach the log.
int LockSeries(std::string_view manufacturer, const std::vector<std::string>& series) {
    const std::string call = std::string(manufacturer) + ", " + joined(series, ",") + ")";
    WriteEngineLog("Enter function LockSeries(" + call);
    try {
        const std::string path = profileFileOf(manufacturer);
        if (!platform::fileExists(path)) {
            WriteEngineLog("     -> configuration file <" + path + "> does not exist");
        } else {
            const EditLock lock(path);
            ProfileFile file(path);
            for (const std::string& name : series) {
                // Section names are read anew for each series. A series is set to "false" only
                // where it already has a non-empty value, in every lib or libdef section.
                for (const std::string& section : file.sectionNames()) {
                    if (!holds(section, kLib) && !holds(section, kLibdef)) continue;
                    if (file.readString(section, name).empty()) continue;
                    // A failed write throws, which ends the remaining series and sections.
                    if (!file.writeString(section, name, "false")) throw EInOutError("Unable to write to " + path);
                    WriteEngineLog("     -> [" + section + "] <" + name + "> set to false");
                }
            }
        }
    } catch (const std::exception& e) {
        WriteEngineLog(std::string("ERROR: ") + e.what());
    }
    WriteEngineLog("Exit function LockSeries(" + call);
    return 0;
}

void RegisterAddedSeries(std::string_view manufacturer, std::string_view series, std::string_view mode) {
    const std::string id(manufacturer);
    const std::string name(series);
    WriteEngineLog("   ZOPRACommand = addPckg");
    // Only "autoload" chooses the libdef kind; any other mode, the empty one included, chooses
    // lib.
    const std::string_view prefix = mode == "autoload" ? kLibdef : kLib;
    WriteEngineLog("   szKey = " + name);
    const std::string root = GetParentFolder(GetHerstPath(manufacturer));
    // For example, root "/d/ofml" gives "/d/ofml/profiles/" and the file
    // "/d/ofml/profiles/<id>.cfg".
    const std::string profiles = root.empty() ? std::string() : platform::withTrailingSeparator(root) + "profiles/";
    WriteEngineLog("   sPkgPath = " + profiles);
    const std::string path = profiles.empty() ? std::string() : profiles + id + ".cfg";
    WriteEngineLog("   szFile = " + path);
    WriteEngineLog("   >>>>> add package <<<<<");
    WriteEngineLog(" - Configuratin file: " + path);
    WriteEngineLog(" - Package: " + name);
    if (!platform::fileExists(path)) {
        WriteEngineLog(" - Configuratin file: " + path + " does not exist");
        return;
    }
    try {
        // The lock covers both edits. Headers are renamed first so the series lands in the single
        // "<prefix><id>" section, e.g. "lib:ABC" = "true".
        const EditLock lock(path);
        renameSectionHeaders(path, prefix, manufacturer);
        if (!ProfileFile(path).writeString(std::string(prefix) + id, name, "true"))
            throw EInOutError("Unable to write to " + path);
        WriteEngineLog(" -> Registered");
    } catch (const std::exception&) {
        WriteEngineLog("  -> Not registered");
    }
}

} // namespace orv::installer
