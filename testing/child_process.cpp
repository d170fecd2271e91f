#include "testing/child_process.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

namespace fs = std::filesystem;

namespace orv::testing {

Child::Child(std::vector<std::string> arguments) {
    pid_ = fork();
    if (pid_ == 0) {
        setpgid(0, 0);
        std::vector<char*> argv;
        for (auto& argument : arguments) argv.push_back(argument.data());
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    if (pid_ > 0) setpgid(pid_, pid_); // whichever runs first
}

void Child::stop() {
    if (pid_ <= 0) return;
    kill(-pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
}

RenamedSleep::RenamedSleep(const std::string& path)
    : program((fs::copy_file("/bin/sleep", path), path)), child({path, "600"}) {
    const std::string exe = "/proc/" + std::to_string(child.pid()) + "/exe";
    started = eventually([&] {
        std::error_code ec;
        return fs::read_symlink(exe, ec) == program;
    });
}

LockHolder::LockHolder(const std::string& file)
    : ready(file + ".ready"),
      child({"/usr/bin/flock", "-o", file, "/bin/sh", "-c", ": > \"$0\"; exec sleep 600", ready}) {
    started = eventually([&] { return fs::exists(ready); });
}

} // namespace orv::testing
