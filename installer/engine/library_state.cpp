// The process-wide state of the installer library (see library_state.h).
#include "installer/engine/library_state.h"

namespace orv::installer {

// A function-local static, built on first use and shared by every caller in the process.
LibraryState& libraryState() {
    static LibraryState state;
    return state;
}

// Empties each field in place; only the two progress counters are zeroed, and the log paths stay
// empty until initEngineLog fills them.
void resetLibraryState() {
    LibraryState& state = libraryState();
    state.EngineLogFolder.clear();
    state.EngineLogFile.clear();
    state.AppModules.clear();
    state.ExcludedApplications.clear();
    state.HiCAD = {};
    state.DefaultDataFolder.clear();
    state.WebEnabledVersion.clear();
    state.Callbacks = {};
    state.CommandList.clear();
    state.LibSections.clear();
    state.LibdefSections.clear();
    state.SeriesBackup.clear();
    state.SeriesBackupDef.clear();
    state.Progress.ZipTotalSize = 0;
    state.Progress.ZipProgress = 0;
}

} // namespace orv::installer
