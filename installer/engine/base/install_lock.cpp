// The installations' lock on a data folder (see install_lock.h).
#include "installer/engine/base/install_lock.h"

#include <filesystem>
#include <system_error>

#include "installer/engine/base/engine_log.h"
#include "platform/core/files.h"

namespace orv::installer {

namespace {

const std::string& created(const std::string& dataFolder) {
    std::error_code ignored; // a folder that can't be made fails the installation on its own
    std::filesystem::create_directories(platform::resolveCaseInsensitive(dataFolder), ignored);
    return dataFolder;
}

} // namespace

InstallLock::InstallLock(const std::string& dataFolder) : lock_(created(dataFolder), kInstallLockFile) {
    if (!lock_.tryLock()) {
        WriteEngineLog("* Waiting for another installation into " + dataFolder + " to end");
        lock_.lock();
        WriteEngineLog("* The other installation ended: going on");
    }
    if (!lock_.unfitFileReason().empty())
        WriteEngineLog("* Going on without the installations' lock in " + dataFolder + ": " + lock_.unfitFileReason());
}

} // namespace orv::installer
