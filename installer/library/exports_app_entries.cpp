// Export: the installed-application registry entries.
#include <optional>
#include <string>

#include "installer/engine/detection/installed_entries.h"
#include "installer/library/export_guard.h"

using namespace orv::installer;

namespace {
// A null pointer gives an empty optional, so an absent path or language stays distinct from an
// empty text.
std::optional<std::string> optionalText(const char* text) {
    return text ? std::optional<std::string>(text) : std::nullopt;
}
} // namespace

ORVDL_EXPORT int32_t ORVDL_CALL setInstalledApplication(const char* pAppName, const char* pAppVersion,
                                                        const char* pAppPath, const char* pLang) {
    return exclusive<int32_t>("setInstalledApplication", -1, [&] {
        // Name and version always reach the engine as text, null becoming empty; the detection
        // host expects -1 when all four arguments are null.
        return writeInstalledApplication(pAppName ? pAppName : "", pAppVersion ? pAppVersion : "",
                                         optionalText(pAppPath), optionalText(pLang));
    });
}
