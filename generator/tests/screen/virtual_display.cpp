// The virtual X server and window manager of the screen tests.
#include "generator/tests/screen/virtual_display.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

namespace orv::testing {

namespace {

// Starts `args` with DISPLAY set; the child keeps `keepFd` open, everything else of ours closed.
pid_t spawn(const std::vector<std::string>& args, const std::string& display, int keepFd = -1) {
    const pid_t pid = fork();
    if (pid != 0) return pid;
    if (!display.empty()) setenv("DISPLAY", display.c_str(), 1);
    const int devNull = open("/dev/null", O_RDWR);
    dup2(devNull, STDIN_FILENO);
    dup2(devNull, STDOUT_FILENO);
    dup2(devNull, STDERR_FILENO);
    for (int fd = 3; fd < 1024; ++fd)
        if (fd != keepFd) close(fd);
    std::vector<char*> argv;
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
}

void stop(pid_t& pid) {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    pid = -1;
}

bool running(pid_t pid) {
    int status = 0;
    return pid > 0 && waitpid(pid, &status, WNOHANG) == 0;
}

int run(const std::string& command) { return std::system(command.c_str()); }

} // namespace

VirtualDisplay::~VirtualDisplay() {
    stop(windowManager_);
    stop(server_);
}

std::string VirtualDisplay::start() {
    if (run("command -v Xvfb >/dev/null 2>&1") != 0) return "Xvfb is not installed";
    if (run("command -v openbox >/dev/null 2>&1") != 0) return "openbox is not installed";
    if (run("command -v xprop >/dev/null 2>&1 && command -v import >/dev/null 2>&1") != 0)
        return "xprop or ImageMagick's import is not installed";

    // The server picks a free display itself and writes its number into the pipe.
    int pipeFds[2];
    if (pipe(pipeFds) != 0) return "no pipe";
    server_ = spawn({"Xvfb", "-displayfd", std::to_string(pipeFds[1]), "-screen", "0", "1024x768x24", "-nolisten",
                     "tcp"},
                    "", pipeFds[1]);
    close(pipeFds[1]);
    std::string number;
    char c = 0;
    while (read(pipeFds[0], &c, 1) == 1 && c != '\n') number += c;
    close(pipeFds[0]);
    if (number.empty()) {
        stop(server_);
        return "Xvfb could not start";
    }
    name_ = ":" + number;

    windowManager_ = spawn({"openbox"}, name_);
    while (!windowManagerRunning()) { // however long a loaded machine takes
        if (!running(windowManager_)) return "openbox ended at its start";
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return {};
}

bool VirtualDisplay::windowManagerRunning() const {
    // A window manager that follows the desktop conventions names its check window on the root.
    return run("xprop -display " + name_ + " -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'") == 0;
}

QImage VirtualDisplay::capture(const QRect& area, const std::string& file) const {
    const std::string crop = std::to_string(area.width()) + "x" + std::to_string(area.height()) + "+" +
                             std::to_string(area.x()) + "+" + std::to_string(area.y());
    if (run("import -display " + name_ + " -window root -crop " + crop + " +repage '" + file + "'") != 0) return {};
    return QImage(QString::fromStdString(file));
}

} // namespace orv::testing
