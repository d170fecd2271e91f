// The log file writer. The file is kept open and locked (flock) against a second writer;
// each line reaches the operating system in one write, and a line that fails is taken
// back out of the file and dropped.
#include "foundation/logger/logger.h"

#include <cxxabi.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>

#include "foundation/core/options.h"
#include "foundation/logger/comma_text.h"
#include "foundation/logger/live_log_files.h"
#include "foundation/logger/log_format.h"
#include "platform/core/files.h"
#include "platform/core/text_case.h"

namespace orv {

namespace {

// Added to the exclude list by the constructor, so the frames of the logger's own module are
// skipped when callerFrame and logStack look through the stack.
constexpr const char* kOwnModule = "cLog";

// "Name=value" lists know a symbol by the text before its first "=".
std::string symbolName(const std::string& pSymbol) { return pSymbol.substr(0, pSymbol.find('=')); }

// Takes only a whole number, with an optional leading "+" removed first because from_chars does
// not accept it. "+2" gives 2, while "", "2x" and an out-of-range value give 0, which means no
// time stamp.
int integerOrZero(std::string_view pText) {
    if (!pText.empty() && pText.front() == '+') pText.remove_prefix(1);
    int value = 0;
    const auto [end, error] = std::from_chars(pText.data(), pText.data() + pText.size(), value);
    return error == std::errc() && end == pText.data() + pText.size() ? value : 0;
}

// Compares each item in turn without regard to case. An empty list never matches.
bool containsIgnoreCase(const std::vector<std::string>& pList, std::string_view pText) {
    for (const auto& item : pList)
        if (platform::equalsIgnoreCase(item, pText)) return true;
    return false;
}

// "TFoo.Bar" -> class "TFoo", routine "Bar"; "Baz" -> no class.
std::pair<std::string, std::string> splitProcedure(const std::string& pProcedure) {
    // Splits at the first dot only, so "TA.B.C" gives class "TA" and routine "B.C".
    const auto dot = pProcedure.find('.');
    if (dot == std::string::npos) return {std::string(), pProcedure};
    return {pProcedure.substr(0, dot), pProcedure.substr(dot + 1)};
}

// Rethrows the exception to learn its type. A std::exception gives its class name and what(). Any
// other type gives only its demangled type name, or an empty string when no type can be found.
std::string describeException(const std::exception_ptr& pException) {
    try {
        std::rethrow_exception(pException);
    } catch (const std::exception& e) {
        return std::string(exceptionClassName(e)) + ": " + e.what();
    } catch (...) {
        const std::type_info* type = abi::__cxa_current_exception_type();
        return type ? demangledName(type->name()) : std::string();
    }
}

} // namespace

// An empty file name means a rolling name with 10 older files kept. A null clock or stack source
// falls back to the defaults, so FClock and FStack are never empty.
TLogger::TLogger(const std::string& pFile, TLocalClock pClock, std::shared_ptr<const TStackSource> pStack)
    : FFileName(pFile.empty() ? getRollingLogFileName("", 10) : pFile),
      FClock(pClock ? std::move(pClock) : TLocalClock(localNow)),
      FStack(pStack ? std::move(pStack) : debugInfoStackSource()) {
    excludeSymbol(kOwnModule);
    // Registered here and removed in the destructor.
    addLiveLogFile(FFileName);
}

TLogger::~TLogger() {
    // Wrapped in try because the destructor must not throw.
    try {
        removeLiveLogFile(FFileName);
    } catch (...) {
    }
    // Holds the file lock so no other thread writes between the stop line and closing.
    std::lock_guard file(FLogCS);
    // A logger that never wrote a line never opened or created a file, so there is nothing to
    // close.
    if (!FFileInit) return;
    struct stat status {};
    // The stop line goes through log like any entry, so the kind filter can drop it. It re-enters
    // FLogCS, which the recursive mutex allows. openLogFile returns at once because the file is
    // already open.
    if (::fstat(FLogFileHandle, &status) == 0 && status.st_size > 0) {
        try {
            log("===== Logging STOPPED: " + formatDateTime(FClock()) + " =====", TOutputMsgType::omtLog, "");
        } catch (...) {
            // the stop line is the last word; a full disk must not turn it into a crash
        }
    }
    // Removes the file if it is still empty, for example when every line was filtered out.
    closeLogFile();
}

// All options are parsed before the settings lock is taken, then applied together, so an entry
// never sees half of them.
void TLogger::initWithParameters() {
    const int timeLevel = integerOrZero(getParamValue("-logTime"));
    const bool useCSV = hasParam("-logCSV");
    const bool logUnit = hasParam("-logUnit");
    const bool appendFile = hasParam("-keepLogs");
    std::optional<std::vector<std::string>> facilities;
    // The facility filter lists facilities to drop.
    if (hasParam("-logFilterFacility")) facilities = splitCommaText(getParamValue("-logFilterFacility"));
    std::optional<TOutputMsgTypes> types;
    // The kind filter lists kinds to drop. "-logFilterType Warning,Log" drops Warning, omtMessage
    // and omtLog. "Log" has to be matched by hand because typeName is empty for those two kinds.
    if (hasParam("-logFilterType")) {
        const auto names = splitCommaText(getParamValue("-logFilterType"));
        TOutputMsgTypes filter;
        for (int ordinal = 0; ordinal < kOutputMsgTypeCount; ++ordinal) {
            const auto kind = static_cast<TOutputMsgType>(ordinal);
            if (containsIgnoreCase(names, typeName(kind))) filter.include(kind);
        }
        if (containsIgnoreCase(names, "Log")) {
            filter.include(TOutputMsgType::omtMessage);
            filter.include(TOutputMsgType::omtLog);
        }
        types = filter;
    }

    std::unique_lock guard(FSettingsLock);
    FTimeLevel = timeLevel;
    FUseCSV = useCSV;
    FLogUnit = logUnit;
    FAppendFile = appendFile;
    // The two filters are replaced only when their option is given. The other four settings are
    // reset on every call.
    if (facilities) FFilterFacility = std::move(facilities);
    if (types) FFilterOutputType = *types;
}

std::string TLogger::getRollingLogFileName(const std::string& pPrefix, std::int32_t pNumberOfOldFilesToStay) {
    const std::string folder = getSpecialFolder(sfAppLog);
    // With "-staticLogs" the same name is used every run, and pNumberOfOldFilesToStay is ignored.
    if (hasParam("-staticLogs")) return folder + pPrefix + ".log";
    return getRollingFileName(folder, pPrefix, ".log", pNumberOfOldFilesToStay);
}

void TLogger::includeSymbol(const std::string& pSymbol) {
    std::unique_lock guard(FSettingsLock);
    // Appending "=" makes find always succeed, so "TZip" and "TZip=1" both store "TZip". Adding
    // the same name twice has no effect.
    FIncludes.insert(symbolName(pSymbol + "="));
}

void TLogger::excludeSymbol(const std::string& pSymbol) {
    std::unique_lock guard(FSettingsLock);
    FExcludes.insert(symbolName(pSymbol + "="));
}

std::string TLogger::quote(std::string_view pText, char pQuoteChar, char pDelimiter) {
    return orv::quote(pText, pQuoteChar, pDelimiter);
}

std::string TLogger::quote(const VariantArray& pTexts, char pQuoteChar, char pDelimiter) {
    return orv::quote(pTexts, pQuoteChar, pDelimiter);
}

// ---- the file ---------------------------------------------------------------------------

bool TLogger::openLogFile() {
    // Called only from writeLine, under FLogCS. A failed open leaves nothing cached, so the next
    // line tries again.
    if (FFileInit) return true;
    bool append;
    {
        std::shared_lock guard(FSettingsLock);
        // The settings lock is released before any file work.
        append = FAppendFile;
    }
    struct stat entry {};
    // lstat does not follow a link, so a symbolic link at the name is seen as a link.
    const bool exists = ::lstat(FFileName.c_str(), &entry) == 0;
    // A read-only file can't be replaced or continued (root would be let through).
    if (exists && S_ISREG(entry.st_mode) && (entry.st_mode & S_IWUSR) == 0) return false;

    // Not continued: the old entry is deleted, a link as a link, so nothing it points to
    // (or another name of the same file) loses its content. A file another writer holds
    // locked stays untouched.
    const bool replace = exists && !append && (S_ISREG(entry.st_mode) || S_ISLNK(entry.st_mode));
    int oldFile = -1;
    // Before a regular file is deleted it must be lockable without waiting. If another writer
    // holds it, the open fails and the file stays as it is. The lock is held until the new file is
    // open.
    if (replace && S_ISREG(entry.st_mode)) {
        oldFile = ::open(FFileName.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (oldFile < 0 || ::flock(oldFile, LOCK_EX | LOCK_NB) != 0) {
            if (oldFile >= 0) ::close(oldFile);
            return false;
        }
    }
    // If deleting fails, the old file is not continued; the open fails instead.
    if (replace && ::unlink(FFileName.c_str()) != 0) {
        if (oldFile >= 0) ::close(oldFile);
        return false;
    }
    // Never through a link: a new file is created exclusively, an existing one is only
    // continued when it is no link.
    const int flags = O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC | (exists && !replace ? 0 : O_EXCL);
    // The final permissions are 0666 reduced by the process umask.
    const int handle = ::open(FFileName.c_str(), flags, 0666);
    // Readers may share the file, a second writer may not (also another logger of ours).
    const bool locked = handle >= 0 && ::flock(handle, LOCK_EX | LOCK_NB) == 0;
    if (oldFile >= 0) ::close(oldFile);
    if (!locked) {
        if (handle >= 0) ::close(handle);
        return false;
    }
    // FFileInit must be set before the start line. log leads back into writeLine and openLogFile,
    // which would otherwise try to open the file again.
    FLogFileHandle = handle;
    FFileInit = true;
    log("===== Logging STARTED: " + formatDateTime(FClock()) + " =====", TOutputMsgType::omtLog, "");
    return true;
}

bool TLogger::appendToFile(const std::string& pBytes) {
    // The size before writing is the point to cut back to if a later write fails.
    struct stat status {};
    const bool regular = ::fstat(FLogFileHandle, &status) == 0 && S_ISREG(status.st_mode);
    std::size_t done = 0;
    // A single write may take only part of the bytes, so the loop continues from where the last
    // write stopped.
    while (done < pBytes.size()) {
        const ssize_t written = ::write(FLogFileHandle, pBytes.data() + done, pBytes.size() - done);
        if (written > 0) {
            done += static_cast<std::size_t>(written);
            continue;
        }
        // A write interrupted by a signal is retried. A zero-byte write or any other error ends
        // the attempt.
        if (written < 0 && errno == EINTR) continue;
        // No half line stays behind: take back what went out.
        if (regular && done > 0) {
            [[maybe_unused]] const int ignored = ::ftruncate(FLogFileHandle, status.st_size);
        }
        return false;
    }
    return true;
}

void TLogger::closeLogFile() noexcept {
    struct stat status {};
    struct stat onDisk {};
    // Removed only when it is still our file and empty.
    if (::fstat(FLogFileHandle, &status) == 0 && S_ISREG(status.st_mode) && status.st_size == 0 &&
        ::stat(FFileName.c_str(), &onDisk) == 0 && onDisk.st_dev == status.st_dev && onDisk.st_ino == status.st_ino)
        ::unlink(FFileName.c_str());
    ::close(FLogFileHandle);
    // With the handle reset and FFileInit cleared, a later line would open the file again.
    FLogFileHandle = -1;
    FFileInit = false;
}

void TLogger::writeLine(const std::string& pBody, bool pStamped) {
    // Holding FLogCS across the open, the stamp and the write keeps lines from different threads
    // from interleaving. It also keeps stamps in the same order as the lines in the file.
    std::lock_guard file(FLogCS);
    if (!openLogFile()) return;
    int timeLevel;
    bool useCSV;
    {
        std::shared_lock guard(FSettingsLock);
        // Unstamped lines force level 0.
        timeLevel = pStamped ? FTimeLevel : 0;
        useCSV = FUseCSV;
    }
    // Any level other than 1 or 2 gets no stamp.
    const std::string stamp = (timeLevel == 1 || timeLevel == 2) ? formatTimeStamp(timeLevel, FClock()) : "";
    // A line the file can't take (full disk) is dropped: logging never stops the work.
    appendToFile(stampedLine(stamp, pBody, useCSV) + "\r\n");
}

void TLogger::write(const std::string& pLine) { writeLine(pLine, true); }

// ---- entries ----------------------------------------------------------------------------

void TLogger::log(const std::string& pMsg, TOutputMsgType pType, const std::string& pFacility) {
    bool useCSV;
    {
        std::shared_lock guard(FSettingsLock);
        // Filtering happens before any formatting. An entry with an empty facility is never
        // dropped by the facility filter.
        if (FFilterOutputType.contains(pType)) return;
        if (FFilterFacility && !pFacility.empty() && containsIgnoreCase(*FFilterFacility, pFacility)) return;
        // The settings lock is released before write, so it is never held while waiting for the
        // file lock.
        useCSV = FUseCSV;
    }
    write(messageBody(pType, pFacility, pMsg, useCSV));
}

void TLogger::log(const std::string& pMsg, const VariantArray& pArgs, TOutputMsgType pType,
                  const std::string& pFacility) {
    const std::string args = joinArgs(pArgs, ", ");
    // pMsg "open" with two arguments gives "open " followed by the two arguments joined with ", ".
    log(pMsg.empty() ? args : pMsg + " " + args, pType, pFacility);
}

bool TLogger::isLocationLogged(const TLocationInfo& pLocation) const {
    // A frame with address 0 is never logged.
    if (pLocation.address == 0) return false;
    const std::string className = splitProcedure(pLocation.procedureName).first;
    std::shared_lock guard(FSettingsLock);
    // An include of the frame's module or class wins over any exclude. A frame in "cLog" whose
    // class is included is still logged.
    if (!FIncludes.empty() &&
        (FIncludes.contains(pLocation.moduleName) || (!className.empty() && FIncludes.contains(className))))
        return true;
    // Otherwise a frame is logged unless its module, or its class when it has one, is excluded.
    return !FExcludes.contains(pLocation.moduleName) && (className.empty() || !FExcludes.contains(className));
}

std::optional<TLocationInfo> TLogger::callerFrame() const {
    std::optional<TLocationInfo> caller;
    try {
        // Returning true asks for the next frame. The walk stops at an empty frame or at the first
        // frame that passes isLocationLogged.
        FStack->walk([&](const std::optional<TLocationInfo>& pFrame) {
            if (!pFrame) return false;
            if (!isLocationLogged(*pFrame)) return true;
            caller = pFrame;
            return false;
        });
    } catch (...) {
        // a broken walk names no routine; the entry is written all the same
    }
    return caller;
}

void TLogger::setLastCall(const std::string& pClass, const std::string& pFunc) {
    std::unique_lock guard(FSettingsLock);
    FLastClass = pClass;
    FLastFunc = pFunc;
}

// Names the routine that called the logger, using the first frame not excluded.
void TLogger::logCall(const VariantArray& pArgs, TOutputMsgType pType, const std::string& pRes) {
    std::string facility, routine, source;
    int line = 0;
    bool logUnit;
    {
        std::shared_lock guard(FSettingsLock);
        logUnit = FLogUnit;
    }
    if (const auto frame = callerFrame()) {
        // "TZip.Open" gives facility "TZip" and routine "Open".
        std::tie(facility, routine) = splitProcedure(frame->procedureName);
        // With no class, the module name becomes the facility, unless the unit is written as a
        // prefix instead.
        if (!logUnit && facility.empty()) facility = frame->moduleName;
        source = frame->sourceName.empty() ? frame->moduleName : frame->sourceName;
        line = frame->lineNumber;
    }
    std::string message = routine + "(" + joinArgs(pArgs, ", ") + ")";
    if (!pRes.empty()) message += " => " + pRes;
    if (logUnit && !source.empty()) message = source + "[" + std::to_string(line) + "]: " + message;
    log(message, pType, facility);
    // The call is recorded even when the entry was filtered, so logLastCallRes still names it.
    setLastCall(facility, routine);
}

void TLogger::logCall(const Variant& pArg, TOutputMsgType pType, const std::string& pRes) {
    logCall(VariantArray{pArg}, pType, pRes);
}

void TLogger::logCall(TOutputMsgType pType, const std::string& pRes) { logCall(VariantArray{}, pType, pRes); }

void TLogger::logSysCall(const std::string& pSystem, const std::string& pProcName, const VariantArray& pArgs,
                         const std::string& pRes) {
    // pSystem "Zip", pProcName "Open" and pRes "0" give "Zip: Open(...): 0", with the arguments
    // quoted. The line goes through write, so no kind or facility filter applies.
    std::string body = pProcName + "(" + quote(pArgs, '"', ',') + ")";
    if (!pRes.empty()) body += ": " + pRes;
    if (!pSystem.empty()) body = pSystem + ": " + body;
    write(body);
    setLastCall(pSystem, pProcName);
}

void TLogger::logSysCall(const std::string& pSystem, const std::string& pProcName, const Variant& pArg,
                         const std::string& pRes) {
    logSysCall(pSystem, pProcName, VariantArray{pArg}, pRes);
}

void TLogger::logSysCall(const std::string& pSystem, const std::string& pProcName, const std::string& pRes) {
    logSysCall(pSystem, pProcName, VariantArray{}, pRes);
}

void TLogger::logLastCallRes(const VariantArray& pResArgs) {
    // Without a recorded call, the line holds the results alone.
    std::string body = joinArgs(pResArgs, ", ");
    {
        std::shared_lock guard(FSettingsLock);
        if (!FLastFunc.empty()) {
            body = FLastFunc + " => " + body;
            if (!FLastClass.empty()) body = FLastClass + "." + body;
        }
    }
    write(body);
}

void TLogger::logLastCallRes(const Variant& pRes) { logLastCallRes(VariantArray{pRes}); }

void TLogger::logException(std::exception_ptr pExceptObj, std::uintptr_t pExceptAddr, bool pInclStack) {
    // Each part is its own line and takes the file lock on its own, so lines from other threads
    // may fall between them.
    write("[Exception Info]");
    if (pExceptObj) write(describeException(pExceptObj));
    std::optional<TLocationInfo> where;
    try {
        // An address of 0 means there is no location line.
        if (pExceptAddr) where = FStack->locate(pExceptAddr);
    } catch (...) {
        // an unreadable location just leaves its line out
    }
    if (where)
        write("Unit \"" + where->moduleName + "\", Procedure \"" + where->procedureName + "\", Unit \"" +
              where->sourceName + "\", Line " + std::to_string(where->lineNumber));
    if (pInclStack) logStack("");
}

// Outside a handler, current_exception is null, so only the header line (and the stack, when asked
// for) is written.
void TLogger::logException(bool pInclStack) { logException(std::current_exception(), 0, pInclStack); }

void TLogger::logStack(const std::string& pInfo) {
    // Stack lines go without a time stamp, each on its own: other threads keep theirs.
    writeLine(pInfo.empty() ? "[Call stack dump]" : "Call stack: " + pInfo, false);
    bool logUnit;
    {
        std::shared_lock guard(FSettingsLock);
        logUnit = FLogUnit;
    }
    try {
        FStack->walk([&](const std::optional<TLocationInfo>& pFrame) {
            // An empty frame is skipped here, while callerFrame stops at one.
            if (!pFrame) return true;
            if (isLocationLogged(*pFrame)) {
                const auto [className, routine] = splitProcedure(pFrame->procedureName);
                std::string text = routine;
                if (!className.empty()) text = className + "." + text;
                else if (!logUnit) text = pFrame->moduleName + "." + text;
                const std::string& source = pFrame->sourceName.empty() ? pFrame->moduleName : pFrame->sourceName;
                writeLine(source + "[" + std::to_string(pFrame->lineNumber) + "]: " + text, false);
            }
            // The walk ends after the first frame whose address is 0.
            return pFrame->address != 0;
        });
    } catch (...) {
        // a broken walk keeps the lines already written
    }
}

} // namespace orv
