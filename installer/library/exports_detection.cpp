// Exports of the application detection. Not available yet: no application is reported.
#include "installer/library/export_guard.h"

ORVDL_EXPORT int32_t ORVDL_CALL getInstalledApplications(TInstalledApplication** /*pApps*/) {
    return -1;
}

ORVDL_EXPORT int32_t ORVDL_CALL setExcludedApplications(const char* /*pExcluded*/) {
    return 0;
}
