// Exports of the web-enabled generation. Not available yet: both fail.
#include "installer/library/export_guard.h"

namespace {
// The one text handed out that is the library's own constant.
constexpr const char* kNoVersion = "0";
} // namespace

ORVDL_EXPORT int32_t ORVDL_CALL getWebEnabledVersion(const char** pVersion, const char** /*pDataFolder*/) {
    if (pVersion) *pVersion = kNoVersion;
    return -1;
}

ORVDL_EXPORT int32_t ORVDL_CALL convertWebEnabledSystem(const char* /*pDataRoot*/) {
    return -1;
}
