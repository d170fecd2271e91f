// Export: package installation. Not available yet: it fails as a package without a
// command script does.
#include "installer/library/export_guard.h"

ORVDL_EXPORT int32_t ORVDL_CALL installPackage(const char* /*pPackage*/) {
    return -1;
}
