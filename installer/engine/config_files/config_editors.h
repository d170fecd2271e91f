#pragma once
// Readers and editors of the applications' configuration files ("etc/startup/
// default.cfg" and the registration file it names). Every call reads the file anew;
// an edit changes or appends one line and writes all lines back. Texts are UTF-8; the
// files hold Windows-1252. Editors write their progress to the engine log.
#include <string>

namespace orv::installer {

inline constexpr const char* kProfileKey = "app.qz.data.profile";
inline constexpr const char* kProfilePathKey = "app.qz.data.profile.path";
inline constexpr const char* kProfileRegistrationKey = "app.qz.data.profile.registration";

// The value of the first entry named key (lower case), blanks anywhere in the name
// ignored, trimmed; "" when absent or unreadable.
std::string ReadCfgValue(const std::string& cfgFile, const std::string& key);
// The same with blanks inside the name significant, the value exactly as written.
std::string ReadCfgValueRaw(const std::string& cfgFile, const std::string& key);

// Token editors of the manufacturer list. A token counts as present when it equals a
// whole item of the list (trimmed, case ignored). False after an error (logged).
bool AddToken(const std::string& cfgFile, const std::string& token);
bool AddTokenToRegistration(const std::string& cfgFile, const std::string& token);
bool AddTokenList(const std::string& cfgFile, const std::string& tokenList);
// Raises the file error (orv::EFOpenError, orv::EFCreateError, orv::EInOutError).
void RemoveToken(const std::string& cfgFile, const std::string& token);

// Makes the folder (with a trailing '/', its case kept) the whole profile path list.
bool AddProfilePath(const std::string& cfgFile, const std::string& profileFolder);
// Names the registration file (its case kept, no trailing '/').
bool SetProfileRegistration(const std::string& cfgFile, const std::string& registrationFile);
// True when the registration key has a value; registrationFile receives it ("" else).
bool GetProfileRegistration(const std::string& cfgFile, std::string& registrationFile);

// The highest positive number among the names of dataPath's subfolders, as text.
bool GetOfmlDataVersion(const std::string& dataPath, std::string& dataVersion);

// Clears the read-only attribute of an existing file.
void ClearReadOnly(const std::string& targetFile);

// Writes the key's value into a section of a profile (INI) file, its read-only attribute
// cleared first, under the edit lock of the file's folder; false when it can't be written.
bool WriteProfileValue(const std::string& file, const std::string& section, const std::string& key,
                       const std::string& value);

} // namespace orv::installer
