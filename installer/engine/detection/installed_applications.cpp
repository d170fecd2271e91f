// The report of installed applications (see installed_applications.h).
#include "installer/engine/detection/installed_applications.h"

#include "foundation/core/delimited_text.h"
#include "foundation/core/exceptions.h"
#include "installer/engine/detection/app_table.h"
#include "installer/engine/config_files/config_text.h"
#include "installer/engine/detection/detection.h"
#include "installer/engine/base/engine_log.h"
#include "installer/engine/base/library_state.h"
#include "installer/engine/detection/running_processes.h"
#include "platform/core/input_file.h"
#include "platform/core/text_case.h"

namespace orv::installer {

namespace {

// Linear search over the modules of the last pass; the first one with the code wins, and null
// means no pass has made one.
TORVModule* moduleOf(std::string_view code) {
    for (TORVModule& module : libraryState().AppModules)
        if (module.Code == code) return &module;
    return nullptr;
}

// The long form of a main file; "" when it is missing or no regular file.
std::string mainFileLongPath(const std::string& candidate) {
    std::string exe = GetLongPath(candidate);
    // A folder, or any other file that is not a regular file, counts as missing.
    return platform::isRegularFile(exe) ? exe : std::string();
}

// The long form of the first candidate that exists, else of the second.
std::string mainFileOf(const std::string& folder, const std::string& code) {
    const auto [first, second] = GetExePaths(folder, code);
    std::string exe = mainFileLongPath(first);
    return exe.empty() ? mainFileLongPath(second) : exe;
}

bool inUse(const TORVModule& module) {
    // The row is dereferenced unchecked; the report only gets here for codes whose row was found.
    switch (findApplication(module.Code)->inUse) {
    case InUseTest::ShaperFile: return IsShaperInUse(module.InstallPath);
    case InUseTest::AdrwFile: return IsAdrwInUse(module.InstallPath);
    // Process rows, and any test value not listed, end in the running-process check by code.
    case InUseTest::Process: break;
    }
    return IsApplicationRunning(module.Code);
}

ReportedApplication reportOf(const TORVModule& module) {
    ReportedApplication app;
    app.AppName = module.DisplayName;
    app.AppVersion = module.Version;
    app.AppPath = GetLongPath(module.InstallPath);
    if (module.Code == "XDRW") {
        // The xdraw add-on's file lies in the cart application's folder.
        const TORVModule* cart = moduleOf("LC");
        app.ExePath = mainFileOf(cart ? cart->InstallPath : std::string(), module.Code);
    } else {
        app.ExePath = mainFileOf(module.InstallPath, module.Code);
    }
    app.InUse = inUse(module);
    return app;
}

} // namespace

std::int32_t reportInstalledApplications(const std::function<void()>& afterPass,
                                         const std::function<void(const ReportedApplication&)>& report) {
    try {
        runDetectionPass();
        // Runs only after a pass that didn't throw. It can see the new modules before any report
        // is made.
        afterPass();
        LibraryState& state = libraryState();
        std::size_t reported = 0;
        // Reports in reportOrder's order, not the table's. Codes with no module, no row or no
        // installation are skipped.
        for (std::string_view code : reportOrder()) {
            TORVModule* module = moduleOf(code);
            const ApplicationRow* row = findApplication(code);
            if (!module || !row || !module->Installed) continue;
            // Matched against the upper-cased exclusion list by the row's exclusion code, not by
            // the application code.
            if (state.ExcludedApplications.contains(std::string(row->exclusionCode))) continue;
            // Later applications are still logged one by one, but they stay unflagged.
            if (reported == kApplicationSlots) {
                WriteEngineLog("getApplications: no free slot for " + module->DisplayName + ", not reported");
                continue;
            }
            // The module is flagged before report runs, so it stays flagged even if report throws.
            SetReported(*module);
            report(reportOf(*module));
            ++reported;
        }
        return 0;
    } catch (const std::exception& e) {
        WriteEngineLog("getApplications");
        WriteEngineLog(std::string("Error code : ") + exceptionClassName(e) + " " + e.what());
        return -1;
    }
}

std::int32_t installedApplications(std::vector<ReportedApplication>& applications) {
    // Cleared first, so after an error the list holds only what was reported before it.
    applications.clear();
    return reportInstalledApplications([] {}, [&](const ReportedApplication& app) { applications.push_back(app); });
}

std::int32_t setExcludedApplicationsList(const std::string& excluded) {
    auto& list = libraryState().ExcludedApplications;
    list.clear();
    // The list is kept upper-cased; for example "lc;xdc;" becomes {"LC", "XDC"}.
    const std::string upper = platform::asciiUpper(excluded);
    std::vector<std::string> pieces = listItems(upper);
    if (upper.ends_with(';')) pieces.pop_back(); // a final ";" adds no entry
    list.insert(pieces.begin(), pieces.end());
    WriteEngineLog("setExcludedApplications function called");
    WriteEngineLog("-> excluded application's list: " + joinDelimitedText({list.begin(), list.end()}, ';'));
    return 0;
}

} // namespace orv::installer
