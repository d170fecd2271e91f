// Running processes and files in use, with real processes and real locks.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "installer/engine/running_processes.h"
#include "platform/core/files.h"
#include "testing/temp_dir.h"

namespace orv::installer::testing {
namespace {

namespace fs = std::filesystem;
using orv::testing::ScopedEnv;
using orv::testing::TempDir;
using orv::testing::writeFile;

// A child process running program with arguments, ended when the object goes.
class ChildProcess {
public:
    ChildProcess(const std::string& program, std::vector<std::string> arguments) {
        pid_ = fork();
        if (pid_ == 0) {
            std::vector<char*> argv{const_cast<char*>(program.c_str())};
            for (std::string& a : arguments) argv.push_back(a.data());
            argv.push_back(nullptr);
            execv(program.c_str(), argv.data());
            _exit(127);
        }
    }
    ~ChildProcess() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    pid_t pid() const { return pid_; }

private:
    pid_t pid_ = -1;
};

// Waits until the condition holds (a started process shows up after its exec).
template <class Condition>
bool eventually(Condition condition) {
    for (int i = 0; i < 200; ++i) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

TEST(RunningProcesses, ARunningTabloMakesItsThreeApplicationsRun) {
    TempDir folder;
    const std::string tablo = folder / "Tablo.EXE";
    fs::copy_file("/bin/sleep", tablo);
    for (const char* code : {"LD", "LDK6SE", "LDK6EXP"}) EXPECT_FALSE(IsApplicationRunning(code)) << code;
    ChildProcess running(tablo, {"30"});
    ASSERT_TRUE(eventually([] { return IsApplicationRunning("LD"); }));
    EXPECT_TRUE(IsApplicationRunning("LDK6SE"));
    EXPECT_TRUE(IsApplicationRunning("LDK6EXP"));
    EXPECT_FALSE(IsApplicationRunning("ld")) << "codes compare exactly";
    EXPECT_FALSE(IsApplicationRunning("LC"));
    EXPECT_FALSE(IsApplicationRunning("LS")) << "no program name: never running";
    EXPECT_TRUE(IsProcessRunning(tablo, true));
    EXPECT_FALSE(IsProcessRunning(folder / "other/Tablo.EXE", true));
}

TEST(RunningProcesses, ListFileTable) {
    TempDir folder;
    writeFile(folder / "processes", "/opt/lumo/bin/Cart.Exe\nC:\\Program Files\\OSS\\BIN\\OSS.EXE\nD:mig.exe\n/usr/bin/bash\n");
    ScopedEnv list("ORV_PROCESS_LIST_FILE", (folder / "processes").c_str());
    struct Case {
        const char* name;
        bool fullPath;
        bool running;
    };
    const Case cases[] = {
        {"cart.exe", false, true},
        {"oss.exe", false, true},
        {"mig.exe", false, true},
        {"tablo.exe", false, false},
        {"/opt/lumo/bin/cart.exe", true, true},
        {"cart.exe", true, false},
        {"C:/Program Files/OSS/bin/oss.exe", true, true},
        {"bash", false, true},
        {"bas", false, false},
    };
    for (const Case& c : cases) EXPECT_EQ(IsProcessRunning(c.name, c.fullPath), c.running) << c.name;
    EXPECT_TRUE(IsApplicationRunning("LC"));
    EXPECT_TRUE(IsApplicationRunning("OSS"));
    EXPECT_TRUE(IsApplicationRunning("MIG"));
    EXPECT_FALSE(IsApplicationRunning("INTERIO"));

    writeFile(folder / "processes", "/opt/lumo/bin/interio.exe\n");
    EXPECT_TRUE(IsApplicationRunning("INTERIO")) << "a fresh list at every call";
    EXPECT_FALSE(IsApplicationRunning("LC"));
}

TEST(FilesInUse, ShaperAndAdrwBelowTheInstallFolder) {
    TempDir app;
    EXPECT_FALSE(IsShaperInUse(app.path().string())) << "missing file";
    writeFile(app / "bin/shaper.exe", "x");
    writeFile(app / "bin/adrw.arx", "x");
    EXPECT_FALSE(IsShaperInUse(app.path().string()));
    EXPECT_FALSE(IsAdrwInUse(app.path().string() + "/"));

    ASSERT_TRUE(platform::setReadOnly(app / "bin/shaper.exe", true));
    EXPECT_TRUE(IsShaperInUse(app.path().string())) << "read-only";

    ChildProcess locker("/usr/bin/flock", {app / "bin/adrw.arx", "sleep", "30"});
    EXPECT_TRUE(eventually([&] { return IsAdrwInUse(app.path().string()); })) << "locked by another process";
    EXPECT_FALSE(IsShaperInUse("")) << "an empty folder is never probed";
}

TEST(FilesInUse, NamesAreFoundIgnoringCase) {
    TempDir app;
    writeFile(app / "BIN/Shaper.EXE", "x");
    ASSERT_TRUE(platform::setReadOnly(app / "BIN/Shaper.EXE", true));
    EXPECT_TRUE(IsShaperInUse(app.path().string()));
}

} // namespace
} // namespace orv::installer::testing
