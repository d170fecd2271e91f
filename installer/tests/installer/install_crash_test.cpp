// Crash safety: the C host killed at random points of an installation. Whatever point
// the kill hits, every hive, profile and configuration file is whole, and installing
// again reaches the tree of an installation that was never interrupted.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <optional>
#include <random>
#include <thread>

#include "install_fixture.h"
#include "platform/registry/reg_script.h"

namespace orv::installer::testing {
namespace {

namespace fs = std::filesystem;

// A profile or configuration file is whole when it ends with a line end and each line is
// empty, a comment, a section header or a key=value entry.
bool isWholeSettingsFile(const std::string& bytes) {
    if (bytes.empty()) return true;
    if (!bytes.ends_with("\r\n")) return false;
    std::size_t start = 0;
    for (std::size_t end; (end = bytes.find("\r\n", start)) != std::string::npos; start = end + 2) {
        const std::string line = bytes.substr(start, end - start);
        const bool whole = line.empty() || line.starts_with(';') ||
                           (line.starts_with('[') && line.ends_with(']')) ||
                           (line.find('=') != std::string::npos && line.find('=') > 0);
        if (!whole) return false;
    }
    return true;
}

class InstallCrash : public InstallTest {
protected:
    void SetUp() override {
        InstallTest::SetUp();
        // Crash safety doesn't depend on what runs beside the install; a look at every process
        // per install would make the hundred rounds crawl on a busy machine.
        noProcesses.emplace(home / "no-processes", std::vector<std::string>{});
        orv::testing::writeFile(data / "profiles/abc.cfg", "[config]\r\npath=\r\n[lib:abc]\r\na=true\r\nb=false\r\n");
        std::vector<orv::testing::RawEntry> init{
            {"profiles/abc.cfg", "[config]\r\npath=\r\n[lib:abc]\r\na=false\r\nc=true\r\n"},
            {"registry/abc_base.cfg", "series=base\r\n"}};
        for (int i = 0; i < 30; ++i)
            init.push_back({"abc/geo/part" + std::to_string(i) + ".geo", std::string(2000, char('a' + i % 26))});
        archive("abc_init.zip", init);
        std::vector<orv::testing::RawEntry> update{{"registry/abc_chairs_DE_3.cfg", "series=chairs\r\n"}};
        for (int i = 0; i < 10; ++i)
            update.push_back({"abc/chairs/c" + std::to_string(i) + ".geo", std::string(2000, char('A' + i % 26))});
        archive("abc_chairs_DE_3.zip", update);
        package = script("abc_init", {"abc;init", "abc;update;abc_chairs_DE_3;complete",
                                      "abc;addPckg;abc_tables_DE_1;sort"});
        fs::copy(home / "machine", home / "machine-before", fs::copy_options::recursive | fs::copy_options::copy_symlinks);
        hiveBefore = orv::testing::machineHiveText();
    }

    void restoreMachine() {
        fs::remove_all(home / "machine");
        fs::copy(home / "machine-before", home / "machine", fs::copy_options::recursive | fs::copy_options::copy_symlinks);
        orv::testing::writeFile(hiveFile(), hiveBefore);
    }

    static std::string hiveFile() { return std::string(std::getenv("ORV_REGISTRY_DIR")) + "/machine.reg"; }

    void expectWholeFiles() {
        EXPECT_NO_THROW(platform::parseHive(orv::testing::machineHiveText(), "HKEY_LOCAL_MACHINE"));
        for (const auto& entry : fs::recursive_directory_iterator(home / "machine")) {
            const std::string extension = entry.path().extension().string();
            if (entry.is_regular_file() && (extension == ".cfg" || extension == ".ini" || extension == ".profiles")) {
                EXPECT_TRUE(isWholeSettingsFile(orv::testing::readFile(entry.path()))) << entry.path();
            }
        }
    }

    std::string package;
    std::string hiveBefore;
    std::optional<orv::testing::RunningProcesses> noProcesses;
};

TEST_F(InstallCrash, KilledAnywhereLeavesWholeFilesAndARerunFinishesTheSame) {
    const auto started = std::chrono::steady_clock::now();
    ASSERT_EQ(install({package}, data.folder()).codes, std::vector<int>{0});
    const auto duration = std::chrono::steady_clock::now() - started;
    const auto finished = tree();

    std::mt19937 random(20261213);
    std::uniform_int_distribution<long long> killAfter(
        0, std::chrono::duration_cast<std::chrono::microseconds>(duration).count());
    for (int round = 0; round < 100; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        restoreMachine();
        fs::remove(recordFile());
        const int pid = startHost({package}, data.folder());
        ASSERT_GT(pid, 0);
        std::this_thread::sleep_for(std::chrono::microseconds(killAfter(random)));
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        expectWholeFiles();
        ASSERT_EQ(install({package}, data.folder()).codes, std::vector<int>{0});
        const auto now = tree();
        for (const auto& [path, bytes] : now)
            EXPECT_EQ(finished.count(path) ? finished.at(path) : "<missing>", bytes) << path;
        for (const auto& [path, bytes] : finished) EXPECT_TRUE(now.count(path)) << path << " missing";
        if (HasFailure()) break;
    }
}

// A kill in the middle of a large update leaves its temporaries; the next installation
// of any package into that data folder removes them and says how many.
TEST_F(InstallCrash, TheNextInstallationRemovesWhatAKilledOneStaged) {
    std::vector<orv::testing::RawEntry> big;
    for (int i = 0; i < 3000; ++i) big.push_back({"abc/big/b" + std::to_string(i) + ".geo", std::string(500, 'b')});
    archive("abc_big_DE_1.zip", big);
    const std::string update = script("abc_big_DE_1", {"abc;update;abc_big_DE_1;complete"});
    archive("def_init.zip", {{"def/geo/x.geo", "x"}, {"profiles/def.cfg", "[config]\r\npath=\r\n"}});
    const std::string other = script("def_init", {"def;init"});

    // Killed once a hundred entries are staged: the host stops itself at the hundredth
    // progress of the extraction, and every entry taken so far waits in its temporary.
    ::setenv("ORVDL_HOST_STOP_AFTER", "100", 1);
    const int pid = startHost({update}, data.folder());
    ::unsetenv("ORVDL_HOST_STOP_AFTER");
    ASSERT_GT(pid, 0);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, WUNTRACED), pid);
    ASSERT_TRUE(WIFSTOPPED(status)) << "the update ended before it staged a hundred files";
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    const std::size_t left = stagingFilesBelow(data.folder()).size() - 1; // but the record
    ASSERT_GE(left, 100u);

    clearLog();
    ASSERT_EQ(install({other}, data.folder()).codes, std::vector<int>{0});
    const std::vector<std::string> log = logLines();
    EXPECT_NE(std::find(log.begin(), log.end(),
                        "* Removed " + std::to_string(left) + " temporary files left by an interrupted installation"),
              log.end());
    EXPECT_EQ(stagingFilesBelow(data.folder()), std::vector<fs::path>{});

    ASSERT_EQ(install({update}, data.folder()).codes, std::vector<int>{0});
    EXPECT_EQ(std::distance(fs::directory_iterator(data / "abc/big"), fs::directory_iterator()), 3000);
    EXPECT_EQ(stagingFilesBelow(data.folder()), std::vector<fs::path>{});
}

} // namespace
} // namespace orv::installer::testing
