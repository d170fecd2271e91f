// The host callbacks (see host_callbacks.h).
#include "installer/engine/host_callbacks.h"

#include "installer/engine/engine_log.h"
#include "installer/engine/library_state.h"

namespace orv::installer {

namespace {
template <class Callback>
Callback resolve(TCallbackResolver resolver, const char* name) {
    // A null resolver is never called and yields null; any answer it gives is cast to the callback
    // type without a check.
    return resolver ? reinterpret_cast<Callback>(resolver(name)) : nullptr;
}
} // namespace

bool initCallbacks(TCallbackResolver resolver) {
    WriteEngineLog("Enter function initCallbacks");
    HostCallbacks& callbacks = libraryState().Callbacks;
    callbacks.getManuPkgFileList = resolve<TGetManuPkgFileList>(resolver, "getManuPkgFileList");
    callbacks.setManuPkgFileList = resolve<TSetManuPkgFileList>(resolver, "setManuPkgFileList");
    callbacks.deleteList = resolve<TDeleteList>(resolver, "deleteList");
    WriteEngineLog("Exit function initCallbacks");
    // Each answer is stored even when another is missing, so a false result can leave some
    // callbacks set; both log lines are written either way.
    return callbacks.getManuPkgFileList && callbacks.setManuPkgFileList && callbacks.deleteList;
}

} // namespace orv::installer
