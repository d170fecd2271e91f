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
// A CR or LF in the message (a file name may hold them) is written as "\r" or "\n", so
// no text can start a line of its own.
void AppendLogLine(const std::string& pLogFile, std::string_view message) noexcept;
// One message of two parts joined by a line feed and a carriage return, as the error
// lines of the copy write it; only that pair is written as it is.
void AppendLogLine(const std::string& pLogFile, std::string_view head, std::string_view tail) noexcept;

// The text with CR and LF written as "\r" and "\n".
std::string escapeLineBreaks(std::string_view text);

// What every export writes after its work: "Result = " and the code, each legend line,
// then its call line once more.
void writeResultLines(const std::string& pLogFile, std::int32_t code,
                      std::initializer_list<std::string_view> legend, std::string_view callLine);

} // namespace orv::setup
