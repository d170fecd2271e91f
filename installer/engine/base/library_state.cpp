// The process-wide state of the installer library (see library_state.h).
#include "installer/engine/base/library_state.h"

#include <new>

namespace orv::installer {

namespace {
// Not a static object: the exit handlers would destroy one before the library's unload
// function runs when a host exits with the library still loaded. The unload ends it.
alignas(LibraryState) unsigned char stateStorage[sizeof(LibraryState)];
LibraryState* liveState = nullptr;
} // namespace

LibraryState& libraryState() {
    if (!liveState) liveState = new (stateStorage) LibraryState;
    return *liveState;
}

void destroyLibraryState() noexcept {
    if (!liveState) return;
    liveState->~LibraryState();
    liveState = nullptr;
}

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
