#pragma once
// The engine log "dldll.log": the package engine's and the exports' trace, one message
// per line, appended by opening, writing and closing the file for every line.
#include <string>
#include <string_view>

namespace orv::installer {

// The user's application data folder, or "" when it can't be determined.
std::string GetAppDataPath();

// Builds the log's path below GetAppDataPath() ("Orvelin/Lumo.refresh/MIG/dldll.log"),
// creating the folders one level at a time. Without an application data folder there
// is no log. Called once at load.
void initEngineLog();

// Appends the message (UTF-8, written as Windows-1252) followed by CR LF. Never fails:
// a line that can't be written (no folder, read-only file, disk full) is lost.
void WriteEngineLog(std::string_view message) noexcept;

// Appends message and CR LF to file in one write (UTF-8 written as Windows-1252). An
// empty path or a read-only file takes nothing; a line that can't be written is lost.
void appendLogLine(const std::string& file, std::string_view message) noexcept;

} // namespace orv::installer
