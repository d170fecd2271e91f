#pragma once
// Every export runs its work through guarded(): no exception crosses the C boundary;
// one that gets this far gives the export's failure value. Exports that use the
// library's process-wide state run through exclusive() as well: one call at a time, with
// the engine log kept open for the call.
#include <atomic>
#include <string>

#include "foundation/core/guarded.h"
#include "installer/engine/base/engine_log.h"
#include "installer/include/orvdl.h"

#define ORVDL_EXPORT extern "C" __attribute__((visibility("default")))

namespace orv::installer {

using orv::guarded;

// Set while an export that uses the library's state runs.
inline std::atomic<bool>& exportRunning() noexcept {
    static std::atomic<bool> running{false};
    return running;
}

// Runs the export's work unless another such call runs in this process (another thread,
// or a host callback calling back in): that call is refused with the export's failure
// value and an error line, never run beside the first.
template <class Result, class Work>
Result exclusive(const char* exportName, Result failure, Work&& work) noexcept {
    if (exportRunning().exchange(true)) {
        // Not through the running call's log session: that belongs to the other thread.
        guarded([&] {
            WriteEngineLogBesideCall(std::string("*** ERROR! - ") + exportName +
                                     " refused: another call of the library is running in this process");
        });
        return failure;
    }
    Result result;
    {
        const EngineLogSession log; // open for the call, not per line
        result = guarded<Result>(failure, work);
    }
    exportRunning().store(false);
    return result;
}

} // namespace orv::installer
