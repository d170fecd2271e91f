#pragma once
// One installation at a time in a data folder, whichever process runs it: a lock that only
// those who may write the data folder can hold, so a reader of the folder can't keep
// installations waiting. An installation that has to wait says so in the engine log.
#include <string>

#include "platform/core/writers_lock.h"

namespace orv::installer {

// The lock file every installation leaves in the data folder.
inline constexpr const char* kInstallLockFile = ".orvdl-install.lock";

class InstallLock {
public:
    // Creates the data folder with its parents when missing, so that an installation into
    // a new data folder is locked like any other, and waits while another installation
    // into it runs (a line in the engine log when it starts waiting, one when it goes on).
    // Without a lock file that can be opened or made the work runs without the lock (see
    // FolderWritersLock); a line says so when an unfit one stands in its place.
    explicit InstallLock(const std::string& dataFolder);

private:
    platform::FolderWritersLock lock_;
};

} // namespace orv::installer
