// Hive files shared by processes: concurrent writers lose nothing, a writer killed in the
// middle of a save leaves the old or the new complete hive, and the next save removes
// the temporary it left.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <random>
#include <thread>

#include <gtest/gtest.h>

#include "platform/registry/reg_script.h"
#include "platform/registry/registry.h"
#include "testing/temp_dir.h"

using namespace orv::platform;
using orv::testing::readFile;
using orv::testing::ScopedEnv;
using orv::testing::TempDir;
using orv::testing::writeFile;

namespace {

// Runs body in a child process; returns its pid. The child exits 0 on success.
template <class Body>
pid_t spawn(Body body) {
    const pid_t pid = fork();
    if (pid == 0) {
        int code = 0;
        try {
            code = body() ? 0 : 1;
        } catch (...) {
            code = 2;
        }
        _exit(code);
    }
    return pid;
}

int exitCode(pid_t pid) {
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string valueName(int writer, int index) { return "w" + std::to_string(writer) + "-" + std::to_string(index); }

TEST(HiveConcurrency, TwoProcessesWritingAtOnceLoseNothing) {
    // In memory when the machine has it: 2,000 fsyncs on a busy disk say nothing about locking.
    std::optional<ScopedEnv> inMemory;
    if (std::filesystem::is_directory("/dev/shm")) inMemory.emplace("TMPDIR", "/dev/shm");
    TempDir dir;
    ScopedEnv env("ORV_REGISTRY_DIR", dir.path().c_str());
    constexpr int kValues = 1000;
    auto writer = [](int id) {
        return [id] {
            Registry reg;
            if (!reg.openKey("\\Software\\Stress", true)) return false;
            for (int i = 0; i < kValues; ++i) reg.writeString(valueName(id, i), std::to_string(i));
            return true;
        };
    };
    const pid_t a = spawn(writer(1));
    const pid_t b = spawn(writer(2));
    ASSERT_EQ(exitCode(a), 0);
    ASSERT_EQ(exitCode(b), 0);

    Registry reg;
    ASSERT_TRUE(reg.openKeyReadOnly("\\Software\\Stress"));
    EXPECT_EQ(reg.getValueNames().size(), 2u * kValues);
    for (int id = 1; id <= 2; ++id)
        for (int i = 0; i < kValues; ++i) ASSERT_EQ(reg.readString(valueName(id, i)), std::to_string(i));
}

TEST(HiveConcurrency, KilledWriterLeavesACompleteHive) {
    TempDir dir;
    ScopedEnv env("ORV_REGISTRY_DIR", dir.path().c_str());
    const std::string file = dir / "user.reg";
    const std::string padding(4000, 'p'); // makes every save long enough to be hit
    {
        Registry reg;
        ASSERT_TRUE(reg.openKey("\\Software\\Kill", true));
    }
    int next = 0;
    for (int round = 0; round < 8; ++round) {
        const int first = next;
        const pid_t pid = spawn([first, &padding] {
            Registry reg;
            if (!reg.openKey("\\Software\\Kill", true)) return false;
            for (int i = first;; ++i) reg.writeString("v" + std::to_string(i), padding + std::to_string(i));
        });
        // Once the writer is under way (however long a loaded machine takes to get it there),
        // kill it at a different moment each round.
        const std::string firstValue = "\"v" + std::to_string(first) + "\"";
        bool ended = false; // reaped: its process id may already be another process's
        while (readFile(file).find(firstValue) == std::string::npos && !ended)
            if (!(ended = waitpid(pid, nullptr, WNOHANG) == pid))
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ASSERT_FALSE(ended) << "the writer ended before it wrote";
        std::this_thread::sleep_for(std::chrono::milliseconds(3 * round));
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);

        // Whatever moment the kill hit, the file is a whole hive holding v0..vN in order.
        const auto tree = parseHive(readFile(file), "HKEY_CURRENT_USER");
        const RegKey* key = findKey(*tree, {"Software", "Kill"});
        ASSERT_NE(key, nullptr);
        const auto& values = key->values();
        ASSERT_GT(static_cast<int>(values.size()), first);
        for (std::size_t i = 0; i < values.size(); ++i) {
            ASSERT_EQ(values[i].name, "v" + std::to_string(i));
            ASSERT_EQ(values[i].data, padding + std::to_string(i));
        }
        next = static_cast<int>(values.size());
    }
    // Readers in this process still find a usable hive.
    Registry reg;
    EXPECT_TRUE(reg.openKey("\\Software\\Kill", false));
}

// Temporaries of user.reg in the folder (".user.reg.tmp" + digits is the writers' naming).
std::vector<std::string> hiveTemporaries(const TempDir& dir) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        if (entry.path().filename().string().starts_with(".user.reg.tmp")) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(HiveConcurrency, SaveRemovesOnlyAbandonedTemporariesOfTheWritersNaming) {
    TempDir dir;
    ScopedEnv env("ORV_REGISTRY_DIR", dir.path().c_str());
    {
        Registry reg;
        ASSERT_TRUE(reg.openKey("\\Software", true));
    }
    writeFile(dir / ".user.reg.tmp123456", "abandoned");
    writeFile(dir / ".user.reg.tmp7", "abandoned");
    writeFile(dir / ".user.reg.tmp55x", "not the writers' naming");
    writeFile(dir / ".user.reg.tmp", "not the writers' naming");
    writeFile(dir / "user.reg.tmp8", "not the writers' naming");
    writeFile(dir / ".machine.reg.tmp9", "another file's");
    std::filesystem::create_directory(dir / ".user.reg.tmp10");
    std::filesystem::create_symlink(dir / "user.reg", dir / ".user.reg.tmp11");
    // A writer that is still alive holds its temporary open.
    writeFile(dir / ".user.reg.tmp12", "in use");
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t holder = spawn([&] {
        const int fd = ::open((dir / ".user.reg.tmp12").c_str(), O_RDONLY);
        (void)!::write(ready[1], "x", 1);
        pause();
        return fd >= 0;
    });
    char byte;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);

    Registry reg;
    ASSERT_TRUE(reg.openKey("\\Software", false));
    reg.writeString("v", "saved");
    kill(holder, SIGKILL);
    waitpid(holder, nullptr, 0);
    ::close(ready[0]);
    ::close(ready[1]);

    EXPECT_EQ(hiveTemporaries(dir), (std::vector<std::string>{".user.reg.tmp", ".user.reg.tmp10", ".user.reg.tmp11",
                                                              ".user.reg.tmp12", ".user.reg.tmp55x"}));
    EXPECT_TRUE(std::filesystem::exists(dir / "user.reg.tmp8"));
    EXPECT_TRUE(std::filesystem::exists(dir / ".machine.reg.tmp9"));
    EXPECT_EQ(readFile(dir / ".user.reg.tmp12"), "in use");
}

TEST(HiveConcurrency, SeveralKilledWritersLeaveCompleteHivesAndNoTemporaryOnceALaterSaveRan) {
    TempDir dir;
    ScopedEnv env("ORV_REGISTRY_DIR", dir.path().c_str());
    const std::string file = dir / "user.reg";
    constexpr int kWriters = 4;
    const std::string padding(20000, 'p'); // long saves, so kills land inside them
    {
        Registry reg;
        ASSERT_TRUE(reg.openKey("\\Software", true)); // a hive exists before the first kill
    }
    std::mt19937 random(12345);
    int leftoversSeen = 0;
    for (int round = 0; round < 12; ++round) {
        std::vector<pid_t> writers;
        for (int id = 0; id < kWriters; ++id)
            writers.push_back(spawn([id, &padding] {
                Registry reg;
                if (!reg.openKey("\\Software\\W" + std::to_string(id), true)) return false;
                for (int i = 0;; ++i) reg.writeString("v" + std::to_string(i % 8), padding + std::to_string(i));
            }));
        std::this_thread::sleep_for(std::chrono::milliseconds(20 + random() % 60));
        for (const pid_t pid : writers) kill(pid, SIGKILL);
        for (const pid_t pid : writers) waitpid(pid, nullptr, 0);

        // Whatever moment the kills hit, the file is a whole hive.
        ASSERT_NO_THROW(parseHive(readFile(file), "HKEY_CURRENT_USER")) << "round " << round;
        leftoversSeen += static_cast<int>(hiveTemporaries(dir).size());
    }
    // The next save, here in this process, clears what the killed writers left.
    Registry reg;
    ASSERT_TRUE(reg.openKey("\\Software\\After", true));
    reg.writeString("v", "1");
    EXPECT_EQ(hiveTemporaries(dir), std::vector<std::string>{}) << leftoversSeen << " temporaries seen between rounds";
    EXPECT_EQ(reg.readString("v"), "1");
}

} // namespace
