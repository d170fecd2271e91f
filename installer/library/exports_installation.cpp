// Export: installation of a package by its command script.
#include "installer/engine/packages/package_installation.h"
#include "installer/library/export_guard.h"

using namespace orv::installer;

ORVDL_EXPORT int32_t ORVDL_CALL installPackage(const char* pPackage) {
    return exclusive<int32_t>("installPackage", -4, [&] {
        return orv::installer::installPackage(pPackage ? pPackage : "");
    });
}
