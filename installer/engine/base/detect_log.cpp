// The detection log (see detect_log.h).
#include "installer/engine/base/detect_log.h"

#include "installer/engine/base/engine_log.h"
#include "platform/core/files.h"

namespace orv::installer {

std::string detectLogPath() {
    const std::string folder = GetAppDataPath();
    if (folder.empty()) return {};
    return platform::withTrailingSeparator(folder) + "Orvelin/orv-detect.log";
}

void WriteDetectLog(std::string_view line) noexcept {
    try {
        appendLogLine(detectLogPath(), line);
    } catch (...) {
        // The line is lost; detection goes on.
    }
}

} // namespace orv::installer
