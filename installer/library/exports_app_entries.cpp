// Export: the installed-application registry entries. Not available yet: it fails.
#include "installer/library/export_guard.h"

ORVDL_EXPORT int32_t ORVDL_CALL setInstalledApplication(const char* /*pAppName*/, const char* /*pAppVersion*/,
                                                        const char* /*pAppPath*/, const char* /*pLang*/) {
    return -1;
}
