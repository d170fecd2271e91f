#pragma once
// Installations through the real library: a fixture machine (two applications of the
// 1.0 layout, Lumo.tablo and Shaper Suite, one of the 1.1 layout, Norvik Interio, whose
// registration file is the data folder's default profile list), a package folder, and
// the C host that loads liborvdl.so with recording callbacks.
#include <unistd.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "detection_fixture.h"
#include "testing/zip_archives.h"

namespace orv::installer::testing {

// The manufacturers a configuration file registers, in upper case.
std::set<std::string> registeredIn(const std::string& cfgFile);
// Every file and folder below root, by path relative to it, with its bytes ("<folder>"
// for a folder).
std::map<std::string, std::string> contentBelow(const std::filesystem::path& root);
// The extraction's own files below folder: temporaries, backups and records.
std::vector<std::filesystem::path> stagingFilesBelow(const std::filesystem::path& folder);

class InstallTest : public DetectionTest {
protected:
    void SetUp() override;

    // <package folder>/<name>, made with libzip.
    void archive(const std::string& name, const std::vector<orv::testing::RawEntry>& entries) const;
    // The package's script "<package folder>/<package>.zsk", each line behind a leading
    // field; returns the package path.
    std::string script(const std::string& package, const std::vector<std::string>& lines) const;

    struct HostRun {
        int status = -1;                // the host's exit status
        std::vector<int> codes;         // installPackage's result per package
        std::vector<std::string> calls; // the callbacks' record
        // What the library reported: "folder <path> <install.db>", "application
        // <name>|<main file>|<in use>", "default <default data folder>probe/".
        std::vector<std::string> report;
    };
    // Runs the C host with the packages; "-" as default folder sets none, "?" lets
    // getFolders choose it.
    HostRun install(const std::vector<std::string>& packages, const std::string& defaultFolder,
                    const std::string& hostList = "-") const;
    // Starts the C host without waiting; its process id.
    int startHost(const std::vector<std::string>& packages, const std::string& defaultFolder) const;
    // Starts the C host and waits until it stops itself the times-th time the library
    // reaches the step (ORVDL_HOST_STOP_AT); its process id, -1 when it ended before.
    int startHostStoppedAt(const std::string& step, const std::vector<std::string>& packages,
                           const std::string& defaultFolder, std::size_t times = 1) const;
    // Two installations on one lock: the first is started and held where the library
    // reaches step (holding the lock), then the second is started. True when the second
    // waits for the first (the engine log holds waitingLine) before the first goes on; both
    // then run to their end, each with exit code 0. With firstId (> 0) the first must have
    // that process id, else it is ended and the test fails.
    struct Installation {
        std::vector<std::string> packages;
        std::string defaultFolder;
    };
    bool secondWaitsForFirst(const std::string& step, const Installation& first, const Installation& second,
                             const std::string& waitingLine, int firstId = 0) const;
    // Blocks until the engine log holds the line (true), or the process ended without it
    // writing the line (false).
    bool waitForLogLine(int process, const std::string& line) const;
    // Waits for the started host to end (killed first when kill is set); its exit code,
    // 128 + the signal's number when a signal ended it, -1 when it can't be waited for.
    static int endOfHost(int process, bool kill = false);

    // Every file and folder below the machine folder (but the installations' lock file),
    // and the machine hive, each with a fingerprint of its bytes.
    std::map<std::string, std::string> tree() const;

    std::string recordFile() const { return home / "host-record.txt"; }
    // The user the C host runs as; another than this process's (root's) makes the test's
    // whole private home writable for everyone before each host starts, and the host
    // makes its files so that everyone may replace them.
    uid_t hostUser = ::geteuid();
    // Whether the user may run the C host and load the library where the build put them.
    static bool userMayRunHost(uid_t user);
    std::string packages() const { return machine("updates/"); }

    orv::testing::DataFolder data{home.path() / "machine/data"};
    orv::testing::AppInstall ld{home.path() / "machine/ld"};
    orv::testing::AppInstall shs{home.path() / "machine/shs"};
    orv::testing::AppInstall interio{home.path() / "machine/interio"};
};

} // namespace orv::installer::testing
