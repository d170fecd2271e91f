#pragma once
// Shared pieces of the logger tests: a fixed clock, a stack of supplied frames, and the
// lines of a log file.
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "foundation/logger/call_stack.h"
#include "foundation/core/special_folders.h"
#include "testing/temp_dir.h"

namespace orv::testing {

// 2026-12-13, 789 milliseconds after midnight.
inline TLocalDateTime fixedTime() { return TLocalDateTime{2026, 12, 13, 0, 0, 0, 789}; }
inline TLocalClock fixedClock() { return fixedTime; }
inline const std::string kStartLine = "===== Logging STARTED: 2026-12-13 00:00:00 =====";
inline const std::string kStopLine = "===== Logging STOPPED: 2026-12-13 00:00:00 =====";

inline TLocationInfo frame(std::string pModule, std::string pProcedure, std::string pSource = {}, int pLine = 0) {
    return TLocationInfo{0x1000, std::move(pModule), std::move(pProcedure), std::move(pSource), pLine};
}
// The logger's own entry point, which every real walk starts with.
inline TLocationInfo ownFrame() { return frame("cLog", "TLogger.logCall", "logger.cpp", 10); }

// A call stack given by the test. onWalk runs when a walk starts; failAfter > 0 makes
// the walk throw after that many frames.
class TSuppliedFrames final : public TStackSource {
public:
    std::vector<std::optional<TLocationInfo>> frames;
    std::function<void()> onWalk;
    std::size_t failAfter = 0;
    std::optional<TLocationInfo> located;

    void walk(const TFrameVisitor& pVisit) const override {
        if (onWalk) onWalk();
        for (std::size_t i = 0; i < frames.size(); ++i) {
            if (failAfter && i == failAfter) throw std::runtime_error("unwinding failed");
            if (!pVisit(frames[i])) return;
        }
    }
    std::optional<TLocationInfo> locate(std::uintptr_t) const override { return located; }
};

// The file's lines; every line must end with CR LF.
inline std::vector<std::string> logLines(const std::string& pFile) {
    const std::string text = readFile(pFile);
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const auto end = text.find("\r\n", start);
        if (end == std::string::npos) throw std::runtime_error("line without CR LF in " + pFile);
        lines.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

} // namespace orv::testing
