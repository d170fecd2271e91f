// Installations at once through the real library: C hosts in two processes, into one data
// folder or two, and one host calling from two threads. Each round is a race that lost
// registrations, series flags or the process before installations into one data folder,
// and the edits of each configuration file, were serialised.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <set>

#include "install_fixture.h"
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

    // A package in a folder of its own whose script unpacks two init archives of the
    // manufacturer: the host hears setManuPkgFileList early in the installation and again
    // near its end. Their geometry takes a while to unpack, so installations started
    // together would overlap.
    std::string twoInitsPackage(const std::string& id) const {
        const std::string folder = machine("updates-" + id + "/");
        std::filesystem::create_directories(folder);
        for (const std::string part : {"one", "two"}) {
            const std::string profile = "[config]\r\npath=\r\n[lib:" + id + "]\r\n" + part + "=true\r\n";
            orv::testing::writeRawArchive(folder + id + "_" + part + ".zip",
                                          {{id + "/geo/" + part + ".geo", std::string(200000, part[0]), 0100644, true},
                                           {"profiles/" + id + ".cfg", profile}});
        }
        orv::testing::writeFile(folder + id + "_setup.zsk",
                                "1;" + id + ";init;" + id + "_one\r\n1;" + id + ";init;" + id + "_two\r\n");
        return folder + id + "_setup";
    }

    // A host's packages, installed in turn into its data folder.
    struct Host {
        std::vector<std::string> packages;
        std::string dataFolder;
    };
    // Runs the hosts all at once; every installPackage code they recorded.
    std::vector<int> installAtOnce(const std::vector<Host>& hosts) const {
        std::filesystem::remove(recordFile());
        std::vector<int> pids;
        for (const Host& host : hosts) pids.push_back(startHost(host.packages, host.dataFolder));
        for (const int pid : pids) {
            int status = 0;
            EXPECT_TRUE(pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0);
        }
        std::vector<int> codes;
        const std::string record = orv::testing::readFile(recordFile());
        for (std::size_t at = 0; (at = record.find("installPackage ", at)) != std::string::npos; at += 15)
            codes.push_back(std::stoi(record.substr(at + 15)));
        return codes;
    }
    // One host per package, into the fixture's data folder.
    std::vector<int> installAtOnce(const std::vector<std::string>& packages) const {
        std::vector<Host> hosts;
        for (const std::string& package : packages) hosts.push_back({{package}, data.folder()});
        return installAtOnce(hosts);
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
            ASSERT_EQ(registeredIn(file), (std::set<std::string>{"ABC", "DEF"})) << file << " in round " << round;
    }
}

// Installations into two data folders run side by side, four manufacturers each, so their
// edits of the applications' files meet; what keeps every registration is the editing of
// each configuration file one at a time, whichever data folder the installation works on.
TEST_F(ConcurrentInstalls, TwoProcessesInstallingIntoTwoDataFoldersKeepEveryManufacturerRegistered) {
    const orv::testing::DataFolder second(home.path() / "machine/data2");
    Host first{{}, data.folder()}, other{{}, second.folder()};
    std::set<std::string> all;
    for (const std::string id : {"ab", "ac", "ad", "ae"}) {
        first.packages.push_back(initPackage(id + "1"));
        other.packages.push_back(initPackage(id + "2"));
        all.insert(platform::asciiUpper(id + "1"));
        all.insert(platform::asciiUpper(id + "2"));
    }
    for (int round = 0; round < kRounds; ++round) {
        resetRegistrations();
        EXPECT_THAT(installAtOnce({first, other}), Each(0));
        for (const std::string& file : {ld.defaultCfgPath(), shs.defaultCfgPath(), data.registrationPath()})
            ASSERT_EQ(registeredIn(file), all) << file << " in round " << round;
    }
}

// Two manufacturers' packages from two package folders into one data folder: the second
// installation starts only once the first has ended. Read from the hosts' shared record:
// each installation's two setManuPkgFileList calls follow each other, with none of the
// other installation between them.
TEST_F(ConcurrentInstalls, TwoProcessesInstallingIntoOneDataFolderRunOneAfterTheOther) {
    const std::string abc = twoInitsPackage("abc"), def = twoInitsPackage("def");
    for (int round = 0; round < kRounds; ++round) {
        EXPECT_THAT(installAtOnce({abc, def}), ElementsAre(0, 0));
        std::string order;
        const std::string record = "\n" + orv::testing::readFile(recordFile());
        for (std::size_t at = 0; (at = record.find("\nsetManuPkgFileList ", at)) != std::string::npos; ++at)
            order += record.substr(at + 20, 3) + " ";
        ASSERT_THAT(order, ::testing::AnyOf("abc abc def def ", "def def abc abc ")) << "round " << round;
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
    EXPECT_THAT(registeredIn(ld.defaultCfgPath()), UnorderedElementsAre("ABC"));
}

// Hosts of four threads each, into data folders of their own so that they run side by side,
// install a package refused in validation (-11) and one whose extraction fails (-12) again
// and again, while their other threads' calls are refused: each refused package's three
// lines and its reason stand together in the engine log, whatever else is written meanwhile.
TEST_F(ConcurrentInstalls, ARefusedPackagesLinesStandTogetherWhateverOthersWrite) {
    constexpr int kHosts = 4, kCallsEach = 40;
    archive("abc_bad_DE_1.zip", {{"abc/x.geo", "x"}, {"../outside.txt", "escaped"}});
    archive("abc_z_DE_1.zip", {{"abc/blocked/z.geo", "z"}});
    const std::string refused = script("abc_bad_DE_1", {"abc;update;abc_bad_DE_1;complete"});
    const std::string failing = script("abc_z_DE_1", {"abc;update;abc_z_DE_1;complete"});
    std::vector<Host> hosts;
    for (int h = 0; h < kHosts; ++h) {
        const orv::testing::DataFolder folder(home.path() / ("machine/data-" + std::to_string(h)));
        orv::testing::writeFile(folder / "abc/blocked", "a file where the archive needs a folder");
        Host host{{}, folder.folder()};
        for (int call = 0; call < kCallsEach; ++call) host.packages.insert(host.packages.end(), {refused, failing});
        hosts.push_back(std::move(host));
    }
    const orv::testing::ScopedEnv threads("ORVDL_HOST_THREADS", "4");
    const std::vector<int> codes = installAtOnce(hosts);
    EXPECT_THAT(codes, Each(::testing::AnyOf(-11, -12, -4)));

    struct Block {
        int code;
        std::string first;
        std::vector<std::string> next; // how each following line starts
    };
    const Block blocks[] = {
        {-11, "*** ERROR! (-11) - ZIP install archive: file is not a valid zip file",
         {"*** ERROR! (-11) - ZOPRACommand: ", "*** ERROR! (-11) - ZOPRAPackage: ", "*** ERROR! (-11) - reason: "}},
        {-12, "*** ERROR! (-12) - ZIP install archive: Error while extracting file",
         {"*** ERROR! (-12) - archive file: ", "*** ERROR! (-12) - output dir: ", "*** ERROR! (-12) - reason: "}},
    };
    const std::vector<std::string> log = logLines();
    for (const Block& block : blocks) {
        SCOPED_TRACE(block.code);
        std::size_t found = 0, split = 0;
        for (auto line = log.begin(); (line = std::find(line, log.end(), block.first)) != log.end(); ++line) {
            ++found;
            const bool whole = log.end() - line > 3 && std::equal(block.next.begin(), block.next.end(), line + 1,
                                                                    [](const std::string& start, const std::string& text) {
                                                                        return text.starts_with(start);
                                                                    });
            split += whole ? 0 : 1;
        }
        EXPECT_EQ(found, static_cast<std::size_t>(std::count(codes.begin(), codes.end(), block.code)));
        EXPECT_EQ(split, 0u) << "of " << found << " blocks";
    }
}

} // namespace
} // namespace orv::installer::testing
