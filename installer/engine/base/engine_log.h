#pragma once
// The engine log "dldll.log": the package engine's and the exports' trace, one message
// per line. Each line is appended in one write, so it is in the file when the call
// returns; during an export call the file stays open, otherwise every line opens it.
#include <string>
#include <string_view>
#include <vector>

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

// Appends the messages as WriteEngineLog does, one line each, all in one write: a block
// no line of another thread or process lands in.
void WriteEngineLogBlock(const std::vector<std::string>& messages) noexcept;

// Appends the message as WriteEngineLog does, but opens the log for this one line and
// never uses the session of the export call under way: for a line written beside that
// call, by another thread whose own call is refused.
void WriteEngineLogBesideCall(std::string_view message) noexcept;

// Keeps the engine log open while it lives (one export call), instead of opening it for
// every line. Whether the log takes lines is decided when the outermost session starts:
// a read-only log takes none of that call's lines. Sessions nest; the host calls one
// export at a time.
class EngineLogSession {
public:
    EngineLogSession() noexcept;
    ~EngineLogSession();
    EngineLogSession(const EngineLogSession&) = delete;
    EngineLogSession& operator=(const EngineLogSession&) = delete;
};

// Appends message and CR LF to file in one write (UTF-8 written as Windows-1252). An
// empty path or a read-only file takes nothing; a line that can't be written is lost.
void appendLogLine(const std::string& file, std::string_view message) noexcept;

} // namespace orv::installer
