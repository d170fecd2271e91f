// The log slot into the run log; see run_log_app_logger.h.
#include "generator/engine/base/run_log_app_logger.h"

#include <exception>
#include <memory>

#include "generator/engine/base/run_log.h"

namespace orv {

namespace {

// Errors and fatals get the same "  ERROR: " prefix, warnings "  WARNING: "; any other type passes
// the text unchanged.
std::string marked(const std::string& text, TOutputMsgType type) {
    switch (type) {
    case TOutputMsgType::omtError:
    case TOutputMsgType::omtFatal: return "  ERROR: " + text;
    case TOutputMsgType::omtWarning: return "  WARNING: " + text;
    default: return text;
    }
}

} // namespace

void TRunLogAppLogger::log(const std::string& pMsg, TOutputMsgType pType, const std::string& pFacility) {
    // A given facility leads the message: facility "zip" and message "bad entry" are logged as
    // "zip: bad entry".
    writeLog(marked(pFacility.empty() ? pMsg : pFacility + ": " + pMsg, pType));
}

void TRunLogAppLogger::logCall(const VariantArray& pArgs, TOutputMsgType pType, const std::string& pRes) {
    writeLog(marked("Call (" + quote(pArgs, '"', ',') + ") = " + pRes, pType));
}

void TRunLogAppLogger::logException(bool) {
    try {
        // Rethrowing the exception in flight recovers its type; with none in flight nothing is
        // written, and the stack flag is ignored.
        if (const std::exception_ptr error = std::current_exception()) std::rethrow_exception(error);
    } catch (const std::exception& error) {
        writeLog(marked(error.what(), TOutputMsgType::omtError));
    } catch (...) {
        writeLog(marked("unknown error", TOutputMsgType::omtError));
    }
}

void installRunLogAppLogger() { setAppLogger(std::make_shared<TRunLogAppLogger>()); }

} // namespace orv
