#include "generator/engine/base/run_log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

#include "foundation/core/dialogs.h"
#include "generator/engine/base/engine_state.h"
#include "generator/engine/base/file_helpers.h"
#include "generator/engine/base/interface_texts.h"
#include "generator/engine/base/working_folders.h"
#include "platform/core/encoding.h"

namespace orv {

namespace {

// Older logs kept beside the new one.
constexpr std::size_t kKeptLogs = 19;
constexpr const char* kProductLine = "TeskGenerator 1.4.0 (1.4.0.102)";

// One lock for the whole log: lines of different threads never mix, and the file name
// never changes under a writer.
std::mutex logMutex;
std::string currentLogFile;
TLocalClock logClock;
// Lines the log could not take since the last one it took, why, and whether the user
// was told this run.
std::size_t lostLines = 0;
std::string lossReason;
bool lossReported = false;

TLocalDateTime now() { return logClock ? logClock() : localNow(); }

std::string format(const char* pattern, const TLocalDateTime& t) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, pattern, t.Year, t.Month, t.Day, t.Hour, t.Minute, t.Second, t.Millisecond);
    return buffer;
}

// yyyy-mm-dd_hh-mm-ss_zzz.log: names sort in time order.
std::string fileNameOf(const TLocalDateTime& t) { return format("%04d-%02d-%02d_%02d-%02d-%02d_%03d.log", t); }

// Date and time of the start and shutdown lines.
std::string dateTimeOf(const TLocalDateTime& t) { return format("%04d-%02d-%02d %02d:%02d:%02d", t); }

std::string stampedLine(const std::string& text) {
    const TLocalDateTime t = now();
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "[%02d%02d%02d.%03d] ", t.Hour, t.Minute, t.Second, t.Millisecond);
    return stamp + text + "\r\n";
}

// False with errno set when the file can't take all of the text.
bool writeAll(int fd, const std::string& text) {
    const std::string bytes = platform::utf8ToCp1252(text);
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = EIO;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

enum class Append { Written, NoLog, Failed };

// Appends to the existing log only: a log deleted meanwhile is not made again. A text
// the file can't take is taken back out whole.
Append appendToLog(const std::string& text) {
    if (currentLogFile.empty()) return Append::NoLog;
    const int fd = ::open(currentLogFile.c_str(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return Append::NoLog;
    struct stat before {};
    const bool known = ::fstat(fd, &before) == 0 && S_ISREG(before.st_mode);
    const bool written = writeAll(fd, text);
    const int error = errno;
    if (!written && known) (void)!::ftruncate(fd, before.st_size);
    ::close(fd);
    if (written) return Append::Written;
    lossReason = std::strerror(error);
    return Append::Failed;
}

// Appends the text, first noting lines lost before it. Returns the warning for the user
// when this is the run's first lost line, else the empty text.
std::string appendCounted(const std::string& text) {
    if (lostLines > 0 &&
        appendToLog(stampedLine(std::to_string(lostLines) + " log lines could not be written (" + lossReason + ")")) ==
            Append::Written)
        lostLines = 0;
    if (appendToLog(text) != Append::Failed) return {};
    ++lostLines;
    if (lossReported) return {};
    lossReported = true;
    return "The run log " + currentLogFile + " can't be written (" + lossReason + "); log lines are lost.";
}

// Deletes the oldest logs (by name, which is time order) so that kKeptLogs remain.
void pruneLogs(const std::string& folder) {
    std::vector<std::string> logs;
    findFiles(folder, "*.log", false, logs);
    if (logs.size() <= kKeptLogs) return;
    std::sort(logs.begin(), logs.end());
    for (std::size_t i = 0; i < logs.size() - kKeptLogs; ++i) ::unlink(logs[i].c_str());
}

bool createLog(const std::string& file) {
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    const bool written = writeAll(fd, stampedLine("Application startup " + dateTimeOf(now())) +
                                          stampedLine(kProductLine) + "\r\n");
    return ::close(fd) == 0 && written;
}

} // namespace

void setLogClock(TLocalClock clock) {
    std::lock_guard<std::mutex> lock(logMutex);
    logClock = std::move(clock);
}

std::string logFolder() { return teskAppDataFolder() + "log/"; }

void initLog() {
    bool created = false;
    {
        std::lock_guard<std::mutex> lock(logMutex);
        currentLogFile.clear();
        lostLines = 0;
        lossReported = false;
        try {
            const std::string folder = logFolder();
            if (createFolderPath(folder)) {
                pruneLogs(folder);
                const std::string file = folder + fileNameOf(now());
                created = createLog(file);
                if (created) currentLogFile = file;
            }
        } catch (const std::exception&) {
            created = false; // no application data folder
        }
    }
    if (!created)
        MessageBox(txtLogCreateFailed, std::string(kApplicationTitle) + " - " + txtError, MB_OK);
}

void writeLog(const std::string& text) {
    std::string warning;
    {
        std::lock_guard<std::mutex> lock(logMutex);
        warning = appendCounted(stampedLine(text));
    }
    // Told once per run, outside the lock: the box may wait for a thread that logs.
    if (!warning.empty()) MessageBox(warning, std::string(kApplicationTitle) + " - " + txtError, MB_OK | MB_ICONWARNING);
}

void closeLog() {
    std::lock_guard<std::mutex> lock(logMutex);
    appendCounted("\r\n" + stampedLine("Application shutdown " + dateTimeOf(now())));
}

std::string logFileName() {
    std::lock_guard<std::mutex> lock(logMutex);
    return currentLogFile;
}

} // namespace orv
