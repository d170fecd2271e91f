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

namespace {
// A failing logger drops the entry: logging never breaks off the work that logs.
template <class Entry>
void forwardEntry(Entry entry) noexcept {
    try {
        if (auto logger = getAppLogger()) entry(*logger);
    } catch (...) {
    }
}
} // namespace

void appLog(const Variant& pMsg, TOutputMsgType pType, const std::string& pFacility) noexcept {
    forwardEntry([&](IAppLogger& logger) { logger.log(variantToText(pMsg), pType, pFacility); });
}

void appLogCall(const VariantArray& pArgs, const Variant& pRes, TOutputMsgType pType) noexcept {
    forwardEntry([&](IAppLogger& logger) { logger.logCall(pArgs, pType, quote(VariantArray{pRes}, '"', ',')); });
}

void appLogException(bool pInclStack) noexcept {
    forwardEntry([&](IAppLogger& logger) { logger.logException(pInclStack); });
}

} // namespace orv
