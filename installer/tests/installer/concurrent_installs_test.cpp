// Installations at once into one data folder through the real library: C hosts in two
// processes, and one host calling from two threads. Each round is a race that lost
// registrations, series flags or the process before installations were serialised.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <set>

#include "install_fixture.h"
#include "installer/engine/config_files/config_editors.h"
#include "installer/engine/config_files/config_text.h"
#include "platform/core/profile_file.h"
#include "platform/core/text_case.h"

namespace orv::installer::testing {
namespace {

using ::testing::Each;
using ::testing::ElementsAre;
using ::testing::UnorderedElementsAre;

constexpr int kRounds = 12;

class ConcurrentInstalls : public InstallTest {
protected:
    // The manufacturer's init package: its profile file with series a and c, one geometry.
    std::string initPackage(const std::string& id) {
        const std::string profile = "[config]\r\npath=\r\n[lib:" + id + "]\r\na=false\r\nc=true\r\n";
        archive(id + "_init.zip", {{id + "/geo/x.geo", "x"}, {"profiles/" + id + ".cfg", profile}});
        return script(id + "_init", {id + ";init"});
    }

    // Runs one host per package, all at once; every installPackage code they recorded.
    std::vector<int> installAtOnce(const std::vector<std::string>& packages) const {
        std::filesystem::remove(recordFile());
        std::vector<int> hosts;
        for (const std::string& package : packages) hosts.push_back(startHost({package}, data.folder()));
        for (const int pid : hosts) {
            int status = 0;
            EXPECT_TRUE(pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0);
        }
        std::vector<int> codes;
        const std::string record = orv::testing::readFile(recordFile());
        for (std::size_t at = 0; (at = record.find("installPackage ", at)) != std::string::npos; at += 15)
            codes.push_back(std::stoi(record.substr(at + 15)));
        return codes;
    }

    // The manufacturers a configuration file registers, in upper case.
    static std::set<std::string> registered(const std::string& file) {
        std::set<std::string> ids;
        for (const std::string& item : listItems(ReadCfgValue(file, "app.qz.data.profile")))
            if (!item.empty()) ids.insert(platform::asciiUpper(item));
        return ids;
    }

    void resetRegistrations() {
        ld.web10("", "");
        shs.web10("", "");
        orv::testing::writeFile(data.registrationPath(), "app.qz.data.profile=\r\n");
    }
};

TEST_F(ConcurrentInstalls, TwoProcessesKeepBothManufacturersRegistered) {
    const std::string abc = initPackage("abc"), def = initPackage("def");
    for (int round = 0; round < kRounds; ++round) {
        resetRegistrations();
        EXPECT_THAT(installAtOnce({abc, def}), ElementsAre(0, 0));
        for (const std::string& file : {ld.defaultCfgPath(), shs.defaultCfgPath(), data.registrationPath()})
            ASSERT_EQ(registered(file), (std::set<std::string>{"ABC", "DEF"})) << file << " in round " << round;
    }
}

TEST_F(ConcurrentInstalls, TwoProcessesInstallingOnePackageKeepTheUsersSeriesFlags) {
    const std::string package = initPackage("abc");
    const std::string profile = data / "profiles/abc.cfg";
    for (int round = 0; round < kRounds; ++round) {
        orv::testing::writeFile(profile, "[config]\r\npath=\r\n[lib:abc]\r\na=true\r\nb=false\r\n");
        EXPECT_THAT(installAtOnce({package, package}), ElementsAre(0, 0));
        const platform::ProfileFile flags(profile);
        const std::string a = flags.readString("lib:abc", "a"), b = flags.readString("lib:abc", "b"),
                          c = flags.readString("lib:abc", "c");
        ASSERT_EQ(a + "," + b + "," + c, "true,false,true") << "round " << round;
    }
}

// Two threads of one host: a call made while the other runs is refused (-4 and an error
// line), never run beside it.
TEST_F(ConcurrentInstalls, TwoThreadsOfOneProcessRunOneAtATime) {
    const std::string package = initPackage("abc");
    const orv::testing::ScopedEnv threads("ORVDL_HOST_THREADS", "2");
    const HostRun run = install(std::vector<std::string>(kRounds, package), data.folder());
    EXPECT_EQ(run.status, 0);
    ASSERT_EQ(run.codes.size(), 2u * kRounds);
    EXPECT_THAT(run.codes, Each(::testing::AnyOf(0, -4)));
    const auto refusals = std::count(run.codes.begin(), run.codes.end(), -4);
    const std::vector<std::string> log = logLines();
    const auto refusalLines =
        std::count(log.begin(), log.end(),
                   "*** ERROR! - installPackage refused: another call of the library is running in this process");
    EXPECT_EQ(refusalLines, refusals);
    EXPECT_THAT(registered(ld.defaultCfgPath()), UnorderedElementsAre("ABC"));
}

} // namespace
} // namespace orv::installer::testing
