// Hive files shared by processes: concurrent writers lose nothing, and a writer killed
// in the middle of a save leaves the old or the new complete hive.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <thread>

#include <gtest/gtest.h>

#include "platform/registry/reg_script.h"
#include "platform/registry/registry.h"
#include "testing/temp_dir.h"

using namespace orv::platform;
using orv::testing::readFile;
using orv::testing::ScopedEnv;
using orv::testing::TempDir;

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
        // Once the writer is under way, kill it at a different moment each round.
        const std::string firstValue = "\"v" + std::to_string(first) + "\"";
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (readFile(file).find(firstValue) == std::string::npos && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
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

} // namespace
