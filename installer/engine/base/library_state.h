#pragma once
// The process-wide state of the installer library: one instance per process, built
// when the library is loaded, kept between export calls and cleared when it is
// unloaded. Exports run one at a time on the host's thread, so nothing here is locked;
// only the two progress values are atomic, because the host may read them while an
// extraction runs. Tests set the fields directly and call resetLibraryState() between
// cases.
#include <atomic>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "installer/engine/base/app_module.h"
#include "installer/include/orvdl.h"
#include "platform/core/text_case.h"

namespace orv::installer {

// The HiCAD environment, read once at load by the detection.
struct HiCADEnvironment {
    std::string HiCADFolder;        // not necessarily with a trailing '/'
    std::string HiCADNetworkFolder;
    std::string HcsysIniPath;
    bool HiCADPresent = false;      // the variable "HICAD" is set
};

// The host's callbacks as initCallbacks stored them; a missing one stays null and is
// never called.
struct HostCallbacks {
    TGetManuPkgFileList getManuPkgFileList = nullptr;
    TSetManuPkgFileList setManuPkgFileList = nullptr;
    TDeleteList deleteList = nullptr;
};

// Defined (with default visibility) by a program that wants the turn each time an archive
// job has published the position of the file it works on: it is called then, on the job's
// thread, so that a test can read `progress` from another thread at that very moment.
extern "C" void orvdlProgressPublished() __attribute__((weak, visibility("default")));

// What the archive events last wrote; `progress` reads them.
struct ZipProgressValues {
    std::atomic<std::uint32_t> ZipTotalSize{0}; // low 32 bits of the announced total
    std::atomic<std::int32_t> ZipProgress{0};
};

struct LibraryState {
    // Engine log (fixed at load; empty when the user's data folder is unknown).
    std::string EngineLogFolder;
    std::string EngineLogFile;

    // Detection: one module per application code, in the order of the detection table.
    std::vector<TORVModule> AppModules;
    // Exclusion short codes, upper-cased, sorted, no duplicates (ignoring case).
    std::set<std::string, platform::LessIgnoreCase> ExcludedApplications;
    HiCADEnvironment HiCAD;

    // Data folders and the web-enabled generation.
    std::string DefaultDataFolder; // into which packages are extracted; empty after load
    std::string WebEnabledVersion; // determined last

    HostCallbacks Callbacks;

    // Package engine: the command script of the package being installed.
    std::vector<std::string> CommandList;
    // Series flags kept across an "init".
    std::vector<std::string> LibSections;
    std::vector<std::string> LibdefSections;
    std::vector<std::string> SeriesBackup;
    std::vector<std::string> SeriesBackupDef;

    ZipProgressValues Progress;
};

// The one instance, made on first use (the library's load).
LibraryState& libraryState();

// Ends the instance and frees all it holds; the next libraryState() makes a new one.
// Only the library's unload calls it.
void destroyLibraryState() noexcept;

// Back to the state right after construction: empty texts and lists, no callbacks,
// progress 0. Texts and records already handed to the host are not touched.
void resetLibraryState();

} // namespace orv::installer
