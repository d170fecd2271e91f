#pragma once
// teskgen's application logger: what the foundation's components report through the log
// slot (appLog, appLogCall, appLogException; the ZIP component's refused archives and
// damaged entries, for one) goes into the run log.
#include "foundation/core/log_slot.h"

namespace orv {

class TRunLogAppLogger : public IAppLogger {
public:
    // Errors and warnings are marked like the engine's own ("  ERROR: ", "  WARNING: ").
    void log(const std::string& pMsg, TOutputMsgType pType, const std::string& pFacility) override;
    void logCall(const VariantArray& pArgs, TOutputMsgType pType, const std::string& pRes) override;
    void logException(bool pInclStack) override;
    void excludeSymbol(const std::string&) override {}
};

// Puts a TRunLogAppLogger into the log slot.
void installRunLogAppLogger();

} // namespace orv
