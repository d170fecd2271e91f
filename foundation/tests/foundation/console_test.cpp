// The console start-up: "-allocConsole" and its "NoAttach" value, and the console calls,
// run in child processes whose controlling terminal is a pseudo-terminal of the test and
// whose standard output goes to a pipe.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "foundation/core/options.h"
#include "platform/core/exceptions.h"

namespace orv {
namespace {

// What a child wrote: to the terminal, to its standard output pipe, and its own report.
struct ConsoleRun {
    std::string terminal;
    std::string output;
    std::string report;
};

// Everything readable from fd until its writers are gone (or, for a terminal, it is empty).
std::string drain(int fd) {
    std::string text;
    char buffer[256];
    ssize_t got;
    while ((got = ::read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<std::size_t>(got));
    return text;
}

// Runs body in a child of a new session. With a terminal, a new pseudo-terminal (raw, so
// bytes pass unchanged) becomes its controlling terminal and its standard input, holding
// the input "typed" not yet read. Standard output and error go to a pipe. body returns the
// report.
ConsoleRun runInChild(bool withTerminal, const std::function<std::string()>& body) {
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    EXPECT_GE(master, 0);
    EXPECT_EQ(::grantpt(master), 0);
    EXPECT_EQ(::unlockpt(master), 0);
    const std::string slaveName = ::ptsname(master);
    const int parentSlave = ::open(slaveName.c_str(), O_RDWR | O_NOCTTY);
    EXPECT_GE(parentSlave, 0);
    termios mode{};
    ::tcgetattr(parentSlave, &mode);
    ::cfmakeraw(&mode);
    // The pseudo-terminal passes the bytes written to its master on to the slave later, on the
    // kernel's own time, and a child counts what is pending at once: it starts only once all
    // of them are there. In raw mode poll reports input only once VMIN bytes are pending.
    const std::string typedInput = "typed";
    mode.c_cc[VMIN] = static_cast<cc_t>(typedInput.size());
    ::tcsetattr(parentSlave, TCSANOW, &mode);
    EXPECT_EQ(::write(master, typedInput.data(), typedInput.size()), static_cast<ssize_t>(typedInput.size()));
    pollfd typed{parentSlave, POLLIN, 0};
    while (::poll(&typed, 1, -1) < 0 && errno == EINTR) {
    }
    mode.c_cc[VMIN] = 1;
    ::tcsetattr(parentSlave, TCSANOW, &mode);

    int output[2], report[2];
    EXPECT_EQ(::pipe(output), 0);
    EXPECT_EQ(::pipe(report), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        ::setsid(); // the terminal opened next becomes the controlling terminal
        const int in = withTerminal ? ::open(slaveName.c_str(), O_RDWR) : ::open("/dev/null", O_RDONLY);
        ::dup2(in, STDIN_FILENO);
        ::dup2(output[1], STDOUT_FILENO);
        ::dup2(output[1], STDERR_FILENO);
        for (int fd : {in, master, parentSlave, output[0], output[1], report[0]}) ::close(fd);
        ::unsetenv(kDebugParamVariable);
        const std::string said = body();
        (void)!::write(report[1], said.data(), said.size());
        _exit(0);
    }
    ::close(output[1]);
    ::close(report[1]);
    ConsoleRun run;
    run.output = drain(output[0]);
    run.report = drain(report[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status));
    // Read while a slave is still open: a hung-up terminal may drop what is left.
    ::fcntl(master, F_SETFL, O_NONBLOCK);
    run.terminal = drain(master);
    for (int fd : {master, parentSlave, output[0], report[0]}) ::close(fd);
    return run;
}

void say(const char* text) { (void)!::write(STDOUT_FILENO, text, std::char_traits<char>::length(text)); }

TEST(ConsoleStartUp, AllocConsoleAttachesUnlessTheValueIsExactlyNoAttach) {
    struct Case {
        std::vector<const char*> arguments;
        bool toTerminal;
    };
    const Case cases[] = {
        {{"prog"}, false},
        {{"prog", "-allocConsole"}, true},
        {{"prog", "-allocConsole", "NoAttach"}, false}, // a console of its own: none here
        {{"prog", "-allocConsole", "noattach"}, true},  // like any other value
        {{"prog", "-allocConsole", "other"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.back());
        const ConsoleRun run = runInChild(true, [&] {
            std::vector<char*> argv;
            for (const char* argument : c.arguments) argv.push_back(const_cast<char*>(argument));
            argv.push_back(nullptr);
            initProgram(static_cast<int>(c.arguments.size()), argv.data());
            say("out");
            return std::string("ok");
        });
        EXPECT_EQ(run.report, "ok");
        EXPECT_EQ(run.terminal, c.toTerminal ? "out" : "");
        EXPECT_EQ(run.output, c.toTerminal ? "" : "out");
    }
}

TEST(ConsoleStartUp, RedirectNeedsAConsoleOfTheProgramsOwn) {
    struct Case {
        const char* name;
        bool withTerminal, attach, redirect;
        const char* report;
        bool toTerminal;
    };
    const Case cases[] = {
        {"attached: never redirected", true, true, true, "ok", true},
        {"no console of its own to redirect to", true, false, true, "EInOutError", false},
        {"no terminal to attach to", false, true, true, "EInOutError", false},
        {"no console, nothing asked", true, false, false, "ok", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ConsoleRun run = runInChild(c.withTerminal, [&] {
            std::string outcome = "ok";
            try {
                initConsole(c.attach, c.redirect);
            } catch (const Exception& e) {
                outcome = e.className();
            }
            say("out"); // standard output goes where it went before, or to the attached terminal
            return outcome;
        });
        EXPECT_EQ(run.report, c.report);
        EXPECT_EQ(run.terminal, c.toTerminal ? "out" : "");
        EXPECT_EQ(run.output, c.toTerminal ? "" : "out");
    }
}

TEST(ConsoleStartUp, WithoutARedirectedConsoleFlushAndDoneLeaveTheStreamsAlone) {
    const ConsoleRun run = runInChild(true, [] {
        initConsole(true, false);
        flushConsoleInput();
        doneConsole();
        int pending = 0;
        ::ioctl(STDIN_FILENO, FIONREAD, &pending);
        say("still open");
        return std::to_string(pending);
    });
    EXPECT_EQ(run.report, "5"); // "typed" was not discarded
    EXPECT_EQ(run.terminal, "still open");
}

} // namespace
} // namespace orv
