// The live loggers' file names. Lock and list live on the heap, outside the order in
// which statics are destroyed, so a logger freed late in the program's shutdown still
// finds them; the list itself goes away with the last logger.
#include "foundation/logger/live_log_files.h"

#include <algorithm>
#include <mutex>

namespace orv {

namespace {

std::mutex& listLock() {
    static auto* lock = new std::mutex;
    return *lock;
}

std::vector<std::string>* gLiveFiles = nullptr;  // guarded by listLock()

} // namespace

void addLiveLogFile(const std::string& pFileName) {
    std::lock_guard guard(listLock());
    if (!gLiveFiles) gLiveFiles = new std::vector<std::string>;
    gLiveFiles->push_back(pFileName);
}

void removeLiveLogFile(const std::string& pFileName) {
    std::lock_guard guard(listLock());
    if (!gLiveFiles) return;
    const auto it = std::find(gLiveFiles->begin(), gLiveFiles->end(), pFileName);
    if (it != gLiveFiles->end()) gLiveFiles->erase(it);
    if (gLiveFiles->empty()) {
        delete gLiveFiles;
        gLiveFiles = nullptr;
    }
}

std::vector<std::string> liveLogFiles() {
    std::lock_guard guard(listLock());
    return gLiveFiles ? *gLiveFiles : std::vector<std::string>();
}

} // namespace orv
