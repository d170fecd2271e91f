// Load and unload of the library (see library_lifecycle.h).
#include "installer/engine/detection/library_lifecycle.h"

#include "foundation/core/options.h"
#include "installer/engine/base/engine_log.h"
#include "installer/engine/base/library_state.h"
#include "installer/engine/detection/load_detection.h"

namespace orv::installer {

void loadLibrary() noexcept {
    try {
        resetLibraryState();
        // The start-up step reads the level, but only a program would create its logger
        // from it; inside a library there is none. Numbers are always written with '.'.
        (void)cmdline_only::getParamValue("-debugLevel");
        initEngineLog();
    } catch (...) {
        // A library that can't prepare its log still loads; its lines are then lost.
    }
    try {
        detectAtLoad();
    } catch (...) {
        // The modules keep what the pass left; getInstalledApplications detects again.
    }
}

void unloadLibrary() noexcept {
    destroyLibraryState();
}

} // namespace orv::installer
