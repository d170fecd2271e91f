// An installation whose extraction the file system refuses late: every entry is staged,
// then the rename of one target fails (a bind mount over it). The data folder is left as
// it was: every file the run replaced is back, every new file and folder gone, no
// temporary or backup left, whichever entry fails.
#include <gtest/gtest.h>

#include <sys/mount.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "install_fixture.h"
#include "testing/private_mounts.h"

namespace orv::installer::testing {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kFiles = 600;

class InstallRollback : public InstallTest, public ::testing::WithParamInterface<std::size_t> {
protected:
    // The package's files in archive order: kFiles geometries (those of version 2 half in
    // new folders), the manufacturer's profile with version 1 only.
    void makeVersion(int version) {
        std::vector<orv::testing::RawEntry> entries;
        for (std::size_t i = 0; i < kFiles; ++i) {
            const bool inNewFolder = version == 2 && i % 2 == 1 && i != GetParam();
            const std::string folder = inNewFolder ? "abc/v2_" + std::to_string(i % 5) : "abc/geo";
            entries.push_back({folder + "/f" + std::to_string(i) + ".geo",
                               "version " + std::to_string(version) + " of " + std::to_string(i)});
        }
        if (version == 1) entries.push_back({"profiles/abc.cfg", "[config]\r\npath=\r\n"});
        archive("abc_init.zip", entries);
    }
};

TEST_P(InstallRollback, ARefusedRenameLeavesTheDataFolderAsItWas) {
    ORV_TEST_IN_PRIVATE_MOUNTS();
    const std::string package = script("abc_init", {"abc;init"});
    makeVersion(1);
    ASSERT_EQ(install({package}, data.folder()).codes, std::vector<int>{0});
    makeVersion(2);
    const auto before = contentBelow(data / "abc");
    const std::string busy = data / ("abc/geo/f" + std::to_string(GetParam()) + ".geo");
    orv::testing::writeFile(home / "mounted", "mounted");
    ASSERT_EQ(::mount((home / "mounted").c_str(), busy.c_str(), nullptr, MS_BIND, nullptr), 0) << std::strerror(errno);

    clearLog();
    const HostRun run = install({package}, data.folder());
    ::umount(busy.c_str());

    EXPECT_EQ(run.codes, std::vector<int>{-12});
    const std::vector<std::string> log = logLines();
    const auto error =
        std::find(log.begin(), log.end(), "*** ERROR! (-12) - ZIP install archive: Error while extracting file");
    ASSERT_NE(error, log.end());
    ASSERT_GE(std::distance(error, log.end()), 4);
    // A host reads the three lines as one block; why follows them.
    EXPECT_EQ(error[1], "*** ERROR! (-12) - archive file: " + package.substr(0, package.rfind('/') + 1) + "abc_init.zip");
    EXPECT_EQ(error[2], "*** ERROR! (-12) - output dir: " + data.folder());
    // The reason names the file and what the system said: the backup link a bind mount refuses.
    EXPECT_EQ(error[3], "*** ERROR! (-12) - reason: Cannot create file \"" + busy + "\". " + std::strerror(EXDEV));
    EXPECT_EQ(contentBelow(data / "abc"), before);
    EXPECT_EQ(stagingFilesBelow(data.folder()), std::vector<fs::path>{});
}

INSTANTIATE_TEST_SUITE_P(FirstMiddleLastEntry, InstallRollback, ::testing::Values(0u, kFiles / 2, kFiles - 1));

} // namespace
} // namespace orv::installer::testing
