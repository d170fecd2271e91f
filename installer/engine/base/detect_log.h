#pragma once
// The detection log "orv-detect.log" in the folder "Orvelin" below the user's
// application data folder: every step of the detection and of the data-folder search,
// one line each, without time stamps. It grows with every pass and is never truncated.
#include <string>
#include <string_view>

namespace orv::installer {

// Its path, built anew for every line; "" when the user's data folder is unknown.
std::string detectLogPath();

// Appends the line and CR LF. The folder is not created here (the engine log's set-up
// at load does that); a line that can't be written is lost.
void WriteDetectLog(std::string_view line) noexcept;

} // namespace orv::installer
