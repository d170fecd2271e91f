// The process-wide log slot. The logger is held by shared_ptr and every forwarding call
// takes its own reference, so a logger replaced or removed while another thread logs
// through it stays alive until that call returns.
#include "foundation/core/log_slot.h"

#include <atomic>
#include <mutex>
#include <utility>

namespace orv {

namespace {

struct LogSlot {
    std::recursive_mutex lock; // serialises changes of logger and flag
    std::mutex loggerAccess;   // held only while the pointer is copied or replaced
    std::shared_ptr<IAppLogger> logger;
    std::atomic<bool> logDialogs{false};
};

LogSlot& slot() {
    static LogSlot instance;
    return instance;
}

} // namespace

std::shared_ptr<IAppLogger> getAppLogger() {
    LogSlot& s = slot();
    std::lock_guard guard(s.loggerAccess);
    return s.logger;
}

bool hasAppLogger() { return getAppLogger() != nullptr; }

void setAppLogger(std::shared_ptr<IAppLogger> logger) {
    LogSlot& s = slot();
    std::lock_guard guard(s.lock);
    if (logger) logger->excludeSymbol(kAppLogSlotSymbol);
    else setLogDialogs(false);
    std::shared_ptr<IAppLogger> previous;
    {
        std::lock_guard access(s.loggerAccess);
        previous = std::exchange(s.logger, std::move(logger));
    }
    // A logger the slot held alone is freed here, outside the pointer's lock.
}

bool getLogDialogs() { return slot().logDialogs.load(); }

void setLogDialogs(bool value) {
    LogSlot& s = slot();
    std::lock_guard guard(s.lock);
    s.logDialogs.store(value);
}

void appLog(const Variant& pMsg, TOutputMsgType pType, const std::string& pFacility) {
    if (auto logger = getAppLogger()) logger->log(variantToText(pMsg), pType, pFacility);
}

void appLogCall(const VariantArray& pArgs, const Variant& pRes, TOutputMsgType pType) {
    if (auto logger = getAppLogger()) logger->logCall(pArgs, pType, quote(VariantArray{pRes}, '"', ','));
}

void appLogException(bool pInclStack) {
    if (auto logger = getAppLogger()) logger->logException(pInclStack);
}

} // namespace orv
