#pragma once
// TLogger: the log file writer. One UTF-8 file per logger, opened at the first line and
// kept open; lines optionally stamped with the time, in a plain or CSV layout, carrying a
// message kind and a facility. Besides messages it logs calls (naming the calling routine
// from the call stack), system calls, exceptions and call stacks. Options come from the
// command line and "ORV_DEBUG_PARAM" (initWithParameters).
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "foundation/core/exceptions.h"
#include "foundation/core/log_slot.h"
#include "foundation/core/special_folders.h"
#include "foundation/core/variant.h"
#include "foundation/logger/call_stack.h"

namespace orv {

class TLogger : public IAppLogger {
public:
    // pFile: the log file; empty: a rolling name in the application's log folder. Nothing
    // is opened or created until the first line.
    explicit TLogger(const std::string& pFile, TLocalClock pClock = localNow,
                     std::shared_ptr<const TStackSource> pStack = debugInfoStackSource());
    // Writes the stop line into a non-empty file and removes an empty one. Never throws.
    ~TLogger() override;
    TLogger(const TLogger&) = delete;
    TLogger& operator=(const TLogger&) = delete;

    // Reads "-logTime", "-logCSV", "-logUnit", "-keepLogs", "-logFilterFacility" and
    // "-logFilterType" from "ORV_DEBUG_PARAM" and the command line.
    void initWithParameters();
    // A file name in the application's log folder: rolling (keeping that many older files
    // of the series), or prefix + ".log" with "-staticLogs".
    static std::string getRollingLogFileName(const std::string& pPrefix, std::int32_t pNumberOfOldFilesToStay);

    // Stack frames of a module or class: always taken (include), or skipped (exclude).
    // Including wins over excluding. "cLog" (the logger's own frames) is excluded.
    void includeSymbol(const std::string& pSymbol);
    void excludeSymbol(const std::string& pSymbol) override;

    static std::string quote(std::string_view pText, char pQuoteChar, char pDelimiter);
    static std::string quote(const VariantArray& pTexts, char pQuoteChar, char pDelimiter);

    const std::string& fileName() const { return FFileName; }

    // One line with the given body (no kind, no facility, never filtered). A line that
    // can't be written (file can't be opened, full disk) is dropped; nothing is raised.
    void write(const std::string& pLine);

    void log(const std::string& pMsg, TOutputMsgType pType, const std::string& pFacility) override;
    // pMsg + " " + the arguments joined with ", " (the arguments alone when pMsg is empty).
    void log(const std::string& pMsg, const VariantArray& pArgs, TOutputMsgType pType, const std::string& pFacility);

    // "Routine(args) => result" as an entry of the calling routine's class or module.
    void logCall(const VariantArray& pArgs, TOutputMsgType pType, const std::string& pRes) override;
    void logCall(const Variant& pArg, TOutputMsgType pType, const std::string& pRes);
    void logCall(TOutputMsgType pType, const std::string& pRes);

    // "System: Proc(args): result", arguments quoted and joined with ",".
    void logSysCall(const std::string& pSystem, const std::string& pProcName, const VariantArray& pArgs,
                    const std::string& pRes);
    void logSysCall(const std::string& pSystem, const std::string& pProcName, const Variant& pArg,
                    const std::string& pRes);
    void logSysCall(const std::string& pSystem, const std::string& pProcName, const std::string& pRes);

    // "Class.Routine => results" for the last call or system-call entry.
    void logLastCallRes(const VariantArray& pResArgs);
    void logLastCallRes(const Variant& pRes);

    // "[Exception Info]", the exception's class and message, its location when the
    // address is known, then the call stack when asked. pExceptObj may be null.
    void logException(std::exception_ptr pExceptObj, std::uintptr_t pExceptAddr, bool pInclStack);
    // The exception now being handled (C++ keeps no throw address, so no location line).
    void logException(bool pInclStack) override;

    // "Call stack: info" (or "[Call stack dump]"), then one unstamped line per frame.
    void logStack(const std::string& pInfo);

private:
    void writeLine(const std::string& pBody, bool pStamped);
    bool openLogFile();
    // False when the bytes could not all be written; nothing of them stays in the file.
    bool appendToFile(const std::string& pBytes);
    void closeLogFile() noexcept;
    bool isLocationLogged(const TLocationInfo& pLocation) const;
    std::optional<TLocationInfo> callerFrame() const;
    void setLastCall(const std::string& pClass, const std::string& pFunc);

    const std::string FFileName;
    const TLocalClock FClock;
    const std::shared_ptr<const TStackSource> FStack;

    // Options, symbols, filters and the last call: read by every entry, set by any thread.
    mutable std::shared_mutex FSettingsLock;
    std::string FLastClass;
    std::string FLastFunc;
    std::unordered_set<std::string> FIncludes;
    std::unordered_set<std::string> FExcludes;
    int FTimeLevel = 0;
    bool FLogUnit = false;
    bool FUseCSV = false;
    bool FAppendFile = false;
    TOutputMsgTypes FFilterOutputType;
    std::optional<std::vector<std::string>> FFilterFacility;

    // The file: serialises opening, every line and closing. Re-entrant, so the start line
    // passes while the open holds it.
    std::recursive_mutex FLogCS;
    int FLogFileHandle = -1;
    bool FFileInit = false;
};

} // namespace orv
