// Export: the host's callbacks.
#include "installer/engine/base/host_callbacks.h"
#include "installer/library/export_guard.h"

using namespace orv::installer;

ORVDL_EXPORT orvdl_bool ORVDL_CALL initCallbacks(TCallbackResolver pResolver) {
    // The engine's boolean answer becomes the 1 or 0 that orvdl_bool carries to the C host.
    return exclusive<orvdl_bool>("initCallbacks", 0, [&] { return orv::installer::initCallbacks(pResolver) ? 1 : 0; });
}
