/*
 * Implements IAppLogger for tests by turning each call into one text entry and appending it to a
 * vector under a mutex, with the message type written as its integer value. Tests compare
 * entries() with expected strings. The lock lets several threads log into one instance at once.
 */
#pragma once
// A logger for the log slot that records what reaches it.
#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "foundation/core/log_slot.h"

namespace orv::testing {

class RecordingLogger : public IAppLogger {
public:
    void log(const std::string& pMsg, TOutputMsgType pType, const std::string& pFacility) override {
        record("log " + std::to_string(static_cast<int>(pType)) + " " + pFacility + ": " + pMsg);
    }
    void logCall(const VariantArray& pArgs, TOutputMsgType pType, const std::string& pRes) override {
        std::string args;
        for (const auto& arg : pArgs) args += "[" + variantToText(arg) + "]";
        record("call " + std::to_string(static_cast<int>(pType)) + " " + args + " => " + pRes);
    }
    void logException(bool pInclStack) override {
        std::string what = "none";
        try {
            // Rethrows the exception being handled to read its what(). With none active, or one
            // not derived from std::exception, the entry says none.
            if (auto current = std::current_exception()) std::rethrow_exception(current);
        } catch (const std::exception& e) {
            what = e.what();
        }
        record(std::string("exception ") + (pInclStack ? "with stack: " : ": ") + what);
    }
    void excludeSymbol(const std::string& pSymbol) override { record("exclude " + pSymbol); }

    // Returns a copy made under the lock, so callers can read it while other threads keep logging.
    std::vector<std::string> entries() {
        std::lock_guard guard(mutex_);
        return entries_;
    }

private:
    void record(std::string entry) {
        std::lock_guard guard(mutex_);
        entries_.push_back(std::move(entry));
    }
    std::mutex mutex_;
    std::vector<std::string> entries_;
};

} // namespace orv::testing
