#pragma once
// The plug-in's log: one line per message, appended to the file the caller names, the
// file opened and closed for every line so it may be read or moved between lines.
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "foundation/core/special_folders.h"

namespace orv::setup {

// "yyyy/mm/dd hh:nn:ss.zzz": "/" whatever the user's date format is.
std::string logTimeStamp(const TLocalDateTime& time);

// Appends time stamp, " *** ", the message and CR LF (Windows-1252). An empty file
// name writes nothing; a line that can't be written (missing folder, read-only file)
// is lost without a word.
void AppendLogLine(const std::string& pLogFile, std::string_view message) noexcept;

// What every export writes after its work: "Result = " and the code, each legend line,
// then its call line once more.
void writeResultLines(const std::string& pLogFile, std::int32_t code,
                      std::initializer_list<std::string_view> legend, std::string_view callLine);

} // namespace orv::setup
