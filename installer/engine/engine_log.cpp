// The engine log (see engine_log.h).
#include "installer/engine/engine_log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "foundation/core/exceptions.h"
#include "installer/engine/library_state.h"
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

void appendLogLine(const std::string& file, std::string_view message) noexcept {
    try {
        // The attribute is checked here: the system doesn't enforce it for root.
        if (file.empty() || platform::isReadOnly(file)) return;
        const std::string line = platform::utf8ToCp1252(message) + "\r\n";
        const int fd = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
        if (fd < 0) return;
        // One write per line, so lines of two processes don't mix inside a line.
        ssize_t written;
        do {
            written = ::write(fd, line.data(), line.size());
        } while (written < 0 && errno == EINTR);
        ::close(fd);
    } catch (...) {
        // Logging never fails for the caller.
    }
}

void WriteEngineLog(std::string_view message) noexcept { appendLogLine(libraryState().EngineLogFile, message); }

} // namespace orv::installer
