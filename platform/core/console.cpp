// Console backend: the controlling terminal stands in for a Windows console.
#include "platform/core/console.h"

#include <fcntl.h>
#include <unistd.h>

#include <initializer_list>

namespace orv::platform {

bool attachParentConsole() {
    if (::isatty(STDOUT_FILENO) && ::isatty(STDERR_FILENO)) return true;
    const int tty = ::open("/dev/tty", O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (tty < 0) return false;
    // Only the streams that don't reach a terminal yet are redirected.
    bool ok = true;
    for (int stream : {STDOUT_FILENO, STDERR_FILENO})
        if (!::isatty(stream) && ::dup2(tty, stream) < 0) ok = false;
    ::close(tty);
    return ok;
}

bool allocOwnConsole() { return false; }

} // namespace orv::platform
