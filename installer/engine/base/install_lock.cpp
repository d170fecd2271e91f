// The installations' lock on a data folder (see install_lock.h).
#include "installer/engine/base/install_lock.h"

#include "installer/engine/base/engine_log.h"

namespace orv::installer {

InstallLock::InstallLock(const std::string& dataFolder) : lock_(dataFolder, kInstallLockFile) {
    if (lock_.tryLock()) return;
    WriteEngineLog("* Waiting for another installation into " + dataFolder + " to end");
    lock_.lock();
    WriteEngineLog("* The other installation ended: going on");
}

} // namespace orv::installer
