// Export: the data folder of a package's manufacturer.
#include "installer/engine/base/package_names.h"
#include "installer/library/export_guard.h"

using namespace orv::installer;

ORVDL_EXPORT int32_t ORVDL_CALL getPackageInfo(const char* pPackage, const char** pManuPath) {
    return exclusive<int32_t>("getPackageInfo", -1, [&] {
        return orv::installer::getPackageInfo(pPackage, pManuPath);
    });
}
