// Exports of the web-enabled generation.
#include "installer/engine/base/handed_out.h"
#include "installer/engine/registration/web_enabled.h"
#include "installer/library/export_guard.h"

using namespace orv::installer;

namespace {
// The one text handed out that is the library's own constant.
constexpr const char* kNoVersion = "0";
} // namespace

ORVDL_EXPORT int32_t ORVDL_CALL getWebEnabledVersion(const char** pVersion, const char** pDataFolder) {
    // The constant is set before the guarded work, so the host holds a readable version even when
    // the call returns -1.
    if (pVersion) *pVersion = kNoVersion;
    return exclusive<int32_t>("getWebEnabledVersion", -1, [&] {
        const WebEnabledAnswer answer = determineWebEnabledVersion();
        // Only the parts the answer holds are handed out; otherwise the host's pointer keeps what
        // it held, as the detection host checks with "untouched".
        if (answer.dataFolder && pDataFolder) *pDataFolder = handOutText(*answer.dataFolder);
        if (answer.version && pVersion) *pVersion = handOutText(*answer.version);
        return answer.result;
    });
}

ORVDL_EXPORT int32_t ORVDL_CALL convertWebEnabledSystem(const char* pDataRoot) {
    return exclusive<int32_t>("convertWebEnabledSystem", -1, [&] {
        // Null becomes an empty root, which the detection host expects to give -2.
        return convertToWebEnabled(pDataRoot ? pDataRoot : "");
    });
}
