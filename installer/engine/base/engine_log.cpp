// The engine log (see engine_log.h).
#include "installer/engine/base/engine_log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "foundation/core/exceptions.h"
#include "installer/engine/base/library_state.h"
#include "platform/core/encoding.h"
#include "platform/core/files.h"
#include "platform/core/special_folders.h"

namespace orv::installer {

std::string GetAppDataPath() {
    try {
        return platform::userAppDataFolder();
    } catch (const EDirectoryNotFoundException&) {
        return {};
    }
}

void initEngineLog() {
    LibraryState& state = libraryState();
    state.EngineLogFolder.clear();
    state.EngineLogFile.clear();
    std::string folder = GetAppDataPath();
    // Without it the Windows chain would start at the root; we keep no log instead.
    if (folder.empty()) return;
    for (const char* level : {"", "Orvelin", "Lumo.refresh", "MIG"}) {
        folder = platform::withTrailingSeparator(folder) + level;
        ::mkdir(folder.c_str(), 0777); // one level; a failure only loses the lines
    }
    state.EngineLogFolder = platform::withTrailingSeparator(folder);
    state.EngineLogFile = state.EngineLogFolder + "dldll.log";
}

namespace {

// Whether the engine log takes lines: the attribute is checked here, since the system
// doesn't enforce it for root.
bool takesLines(const std::string& file) { return !file.empty() && !platform::isReadOnly(file); }

int openForAppending(const std::string& file) {
    return ::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
}

// A message as the log's line: Windows-1252, then CR LF.
std::string lineOf(std::string_view message) { return platform::utf8ToCp1252(message) + "\r\n"; }

// One write for all the lines given, so lines of other threads and processes land neither
// inside a line nor between the lines of a block.
void append(int fd, const std::string& lines) {
    ssize_t written;
    do {
        written = ::write(fd, lines.data(), lines.size());
    } while (written < 0 && errno == EINTR);
}

void appendTo(const std::string& file, const std::string& lines) {
    if (!takesLines(file)) return;
    const int fd = openForAppending(file);
    if (fd < 0) return;
    append(fd, lines);
    ::close(fd);
}

// The engine log of the export call under way, opened by the call's first line (a call
// that writes none creates no log).
struct OpenSession {
    int depth = 0;
    bool takesLines = false;
    int fd = -1;
};
constinit OpenSession session;

// Through the call's session when one is open, else by themselves.
void writeLines(const std::string& lines) {
    if (session.depth == 0) return appendTo(libraryState().EngineLogFile, lines);
    if (!session.takesLines) return;
    if (session.fd < 0) session.fd = openForAppending(libraryState().EngineLogFile);
    if (session.fd >= 0) append(session.fd, lines);
}

} // namespace

EngineLogSession::EngineLogSession() noexcept {
    if (session.depth++ > 0) return;
    try {
        session.takesLines = takesLines(libraryState().EngineLogFile);
    } catch (...) {
        session.takesLines = false;
    }
}

EngineLogSession::~EngineLogSession() {
    if (--session.depth == 0 && session.fd >= 0) {
        ::close(session.fd);
        session.fd = -1;
    }
}

void appendLogLine(const std::string& file, std::string_view message) noexcept {
    try {
        appendTo(file, lineOf(message));
    } catch (...) {
        // Logging never fails for the caller.
    }
}

void WriteEngineLogBesideCall(std::string_view message) noexcept {
    appendLogLine(libraryState().EngineLogFile, message);
}

void WriteEngineLog(std::string_view message) noexcept {
    try {
        writeLines(lineOf(message));
    } catch (...) {
    }
}

void WriteEngineLogBlock(const std::vector<std::string>& messages) noexcept {
    try {
        std::string lines;
        for (const std::string& message : messages) lines += lineOf(message);
        writeLines(lines);
    } catch (...) {
    }
}

} // namespace orv::installer
