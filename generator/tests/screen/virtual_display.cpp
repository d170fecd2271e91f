// The virtual X server and window manager of the screen tests.
#include "generator/tests/screen/virtual_display.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <vector>

namespace orv::testing {

namespace {

// What openbox's start-up command writes.
constexpr const char* kWindowManagerStarted = "openbox-started";

// Starts `args` with DISPLAY set; the child keeps `keepFd` open, writes its standard output
// into `outputFd` (else nowhere) and has everything else of ours closed.
pid_t spawn(const std::vector<std::string>& args, const std::string& display, int keepFd = -1, int outputFd = -1) {
    const pid_t pid = fork();
    if (pid != 0) return pid;
    if (!display.empty()) setenv("DISPLAY", display.c_str(), 1);
    const int devNull = open("/dev/null", O_RDWR);
    dup2(devNull, STDIN_FILENO);
    dup2(outputFd >= 0 ? outputFd : devNull, STDOUT_FILENO);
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

int run(const std::string& command) { return std::system(command.c_str()); }

// The next line from fd, without its end; nullopt when the pipe ends first.
std::optional<std::string> readLine(int fd) {
    std::string line;
    char c = 0;
    while (read(fd, &c, 1) == 1) {
        if (c == '\n') return line;
        line += c;
    }
    return std::nullopt;
}

} // namespace

VirtualDisplay::~VirtualDisplay() {
    stop(windowManager_);
    stop(server_);
    if (windowManagerOutput_ >= 0) close(windowManagerOutput_);
}

std::string VirtualDisplay::start() {
    if (run("command -v Xvfb >/dev/null 2>&1") != 0) return "Xvfb is not installed";
    if (run("command -v openbox >/dev/null 2>&1") != 0) return "openbox is not installed";
    if (run("command -v import >/dev/null 2>&1") != 0) return "ImageMagick's import is not installed";

    // The server picks a free display itself and writes its number into the pipe.
    int pipeFds[2];
    if (pipe(pipeFds) != 0) return "no pipe";
    server_ = spawn({"Xvfb", "-displayfd", std::to_string(pipeFds[1]), "-screen", "0", "1024x768x24", "-nolisten",
                     "tcp"},
                    "", pipeFds[1]);
    close(pipeFds[1]);
    const std::string number = readLine(pipeFds[0]).value_or("");
    close(pipeFds[0]);
    if (number.empty()) {
        stop(server_);
        return "Xvfb could not start";
    }
    name_ = ":" + number;

    // openbox claims the screen long before it handles requests: a window mapped before its
    // start-up has looked at the existing windows is put aside with the events read so far,
    // unmanaged and unexposed until the server sends openbox something else. Its start-up
    // command runs after that look, so windows are shown only once the command has written
    // into openbox's standard output (where openbox also writes its messages), a pipe read
    // here; openbox keeps it open while it runs.
    int outputFds[2];
    if (pipe(outputFds) != 0) return "no pipe";
    windowManager_ = spawn({"openbox", "--startup", std::string("echo ") + kWindowManagerStarted}, name_, -1,
                           outputFds[1]);
    close(outputFds[1]);
    windowManagerOutput_ = outputFds[0];
    std::string said;
    while (const std::optional<std::string> line = readLine(windowManagerOutput_)) {
        if (*line == kWindowManagerStarted) return {};
        said += "\n" + *line;
    }
    return "openbox ended at its start" + said;
}

QImage VirtualDisplay::capture(const QRect& area, const std::string& file) const {
    const std::string crop = std::to_string(area.width()) + "x" + std::to_string(area.height()) + "+" +
                             std::to_string(area.x()) + "+" + std::to_string(area.y());
    if (run("import -display " + name_ + " -window root -crop " + crop + " +repage '" + file + "'") != 0) return {};
    return QImage(QString::fromStdString(file));
}

} // namespace orv::testing
