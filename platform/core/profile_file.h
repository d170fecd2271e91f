#pragma once
// Profile (INI) files with the semantics of the Windows profile functions:
//   - section and key names compare ignoring ASCII case; the first match wins;
//   - "key=value" lines, blanks around key and value ignored; one pair of surrounding
//     quotes (" or ') is stripped from a value on read; ';' lines are comments;
//   - a write changes only the line it concerns, every other byte stays as it was;
//     a new key goes after the last key line of its section, a new section at the end
//     of the file; new lines end in CR LF (lines read may end in LF or CR LF);
//   - the file is created on write, its folder is not;
//   - a read-only file (see isReadOnly) is not written;
//   - the file is replaced atomically, so a crash never leaves half a file.
// Every call reads the file anew (like the Windows functions); a ProfileSnapshot reads it
// once for many queries. Only a regular file of at most kMaxSettingsFileBytes is read:
// anything else reads as empty, and a write to it fails. The file holds
// Windows-1252 bytes; all names and values in this API are UTF-8. The path is
// resolved ignoring case.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/input_file.h"

namespace orv::platform {

// The file as read at construction, for a pass that asks many values of it.
class ProfileSnapshot {
public:
    explicit ProfileSnapshot(const std::string& path);
    ~ProfileSnapshot();
    ProfileSnapshot(const ProfileSnapshot&) = delete;
    ProfileSnapshot& operator=(const ProfileSnapshot&) = delete;

    std::string readString(std::string_view section, std::string_view key, std::string_view defaultValue = {}) const;
    std::vector<std::string> sectionNames() const;
    std::vector<std::string> keyNames(std::string_view section) const;
    // Read, or why it reads as empty (missing, too large, unreadable).
    InputOutcome outcome() const { return outcome_; }

private:
    struct Contents;
    std::unique_ptr<const Contents> contents_;
    InputOutcome outcome_ = InputOutcome::Missing;
};

class ProfileFile {
public:
    explicit ProfileFile(std::string path);

    const std::string& path() const { return path_; }

    // The key's value, or defaultValue when the file, section or key is missing.
    std::string readString(std::string_view section, std::string_view key,
                           std::string_view defaultValue = {}) const;
    // False when the file can't be written (missing folder, read-only, I/O error) or a
    // name or value would break the file's structure: empty names, line breaks, a key
    // with '=' or beginning with '[' or ';'.
    bool writeString(std::string_view section, std::string_view key, std::string_view value);
    // True when the key is gone afterwards (also when it never existed).
    bool deleteKey(std::string_view section, std::string_view key);
    // Removes the section's header and all its lines. True when it is gone afterwards.
    bool deleteSection(std::string_view section);

    // Section names in file order (empty when the file is missing).
    std::vector<std::string> sectionNames() const;
    // Key names of the section in file order (empty when it is missing).
    std::vector<std::string> keyNames(std::string_view section) const;

private:
    std::string path_;
};

} // namespace orv::platform
