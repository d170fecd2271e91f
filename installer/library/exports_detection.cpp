// Exports of the application detection.
#include <cstring>

#include "installer/engine/base/engine_log.h"
#include "installer/engine/base/handed_out.h"
#include "installer/engine/detection/installed_applications.h"
#include "installer/engine/base/record_fields.h"
#include "installer/library/export_guard.h"

using namespace orv::installer;

namespace {

// A path field: the path when it fits, else empty and a line in the engine log.
void copyPath(char* field, std::size_t size, const std::string& path, const char* name) {
    if (fitsField(path, size)) {
        copyToField(field, size, path);
        return;
    }
    // The host sees an empty path instead of a cut one, and the full path goes to the engine log.
    field[0] = '\0';
    WriteEngineLog(std::string("getApplications: ") + name + " too long, left out: " + path);
}

TInstalledApplication* recordOf(const ReportedApplication& app) {
    // Every record is freshly handed out; the detection host checks that a second call gives a new
    // record while the first stays readable.
    auto* record = handOutRecord<TInstalledApplication>();
    copyToField(record->AppName, sizeof record->AppName, app.AppName);
    copyToField(record->AppVersion, sizeof record->AppVersion, app.AppVersion);
    copyPath(record->AppPath, sizeof record->AppPath, app.AppPath, "AppPath");
    copyPath(record->ExePath, sizeof record->ExePath, app.ExePath, "ExePath");
    record->InUse = app.InUse ? 1 : 0;
    return record;
}

} // namespace

ORVDL_EXPORT int32_t ORVDL_CALL getInstalledApplications(TInstalledApplication** pApps) {
    return exclusive<int32_t>("getInstalledApplications", -1, [&] {
        // next lives outside the callbacks so it counts across every reported application.
        std::size_t next = 0;
        return reportInstalledApplications(
            [&] {
                // The first callback nulls all ORVDL_MAX_APPLICATIONS slots before any record is
                // stored, so the host's list ends at the first null.
                if (pApps) std::memset(pApps, 0, sizeof(TInstalledApplication*) * ORVDL_MAX_APPLICATIONS);
            },
            [&](const ReportedApplication& app) {
                // With a null array no record is handed out, though the applications are still
                // reported.
                if (pApps) pApps[next++] = recordOf(app);
            });
    });
}

ORVDL_EXPORT int32_t ORVDL_CALL setExcludedApplications(const char* pExcluded) {
    return exclusive<int32_t>("setExcludedApplications", 0, [&] {
        return setExcludedApplicationsList(pExcluded ? pExcluded : "");
    });
}
