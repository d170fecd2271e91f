#pragma once
// REGEDIT4 registry scripts: the one formatter behind both the hive files and the
// registry branch export, and the parser that loads hive files.
//
// Syntax: the line "REGEDIT4", then per key an empty line, "[ROOT\path]" and one line
// per value: a label ("@" for the unnamed value, else the quoted name) "=" data, where
// data is a quoted text, "dword:" and 8 hex digits, "hex:" bytes (binary) or "hex(n):"
// bytes (type n). In quoted names and texts '\' and '"' are escaped with '\'. Long hex
// lists continue on the next line after ",\". Lines end with CR LF.
//
// Hive files differ from exports only where an export would lose data: a text holding
// a line break or NUL is written as hex(1)/hex(2) (its UTF-8 bytes and a closing NUL),
// an expandable text always as hex(2), any other type as hex(n); hive files are UTF-8.
//
// Access marker: a comment line directly below a key line restricts that key
//     ; orv-access: deny-write    reads work, writes and deletion are refused
//     ; orv-access: deny-all      the key can't be opened at all
// regedit reads it as a comment. A restriction covers the key itself (as a Windows
// ACL would); keys below it are reached through it as usual.
#include <memory>
#include <string>
#include <string_view>

#include "platform/core/exceptions.h"
#include "platform/registry/reg_tree.h"

namespace orv {
// A hive file that is not a valid REGEDIT4 script; the message names the line.
ORV_DECLARE_EXCEPTION(ERegScriptError, Exception);
} // namespace orv

namespace orv::platform {

inline constexpr std::string_view kRegScriptHeader = "REGEDIT4";
inline constexpr std::string_view kRegScriptEol = "\r\n";

enum class ScriptFlavor {
    Hive,   // lossless: every type and every text survives a reload
    Export, // the branch export: texts quoted as they are, unknown types as ""
};

// "[" + fullKeyName + "]" and the line end.
void appendKeyLine(std::string& out, std::string_view fullKeyName);
// One value line (or several, for long hex data) with its line end.
void appendValueLine(std::string& out, const RegValue& value, ScriptFlavor flavor);

// A whole hive: header, then every key below root depth first, subkeys in sorted order,
// each with its access marker and values. rootName is the first part of each key line.
std::string formatHive(const RegKey& root, std::string_view rootName);

// The tree of a hive file. Text without any line (an empty file) is an empty hive.
// Throws ERegScriptError when the text isn't a hive of this root.
std::unique_ptr<RegKey> parseHive(std::string_view text, std::string_view rootName);

} // namespace orv::platform
