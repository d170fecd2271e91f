// The installer's creation-only logger: file created or emptied at once, removed when
// left empty, a clear error when it can't be created.
#include <gmock/gmock.h>

#include <unistd.h>

#include <filesystem>

#include "foundation/core/exceptions.h"
#include "foundation/logger/installer_logger.h"
#include "testing/temp_dir.h"

namespace orv::testing {
namespace {

namespace fs = std::filesystem;

TEST(InstallerLogger, CreatesEmptiesAndRemovesItsFile) {
    TempDir dir;
    const std::string folder = dir.path().string() + "/";
    writeFile(folder + "log.txt", "old\r\n");
    {
        installer::TLogger logger(folder, "");
        EXPECT_EQ(logger.fileName(), folder + "log.txt");
        EXPECT_EQ(readFile(folder + "log.txt"), "");
        EXPECT_TRUE(logger.isExcluded("cLog"));
    }
    EXPECT_FALSE(fs::exists(folder + "log.txt"));

    // no folder: beside the program file
    const std::string name = "installer-logger-" + std::to_string(::getpid()) + ".txt";
    {
        installer::TLogger logger("", name);
        EXPECT_EQ(fs::path(logger.fileName()), fs::read_symlink("/proc/self/exe").parent_path() / name);
        EXPECT_TRUE(fs::exists(logger.fileName()));
    }
    EXPECT_FALSE(fs::exists(fs::read_symlink("/proc/self/exe").parent_path() / name));
}

TEST(InstallerLogger, FileThatCantBeCreatedRaises) {
    TempDir dir;
    const std::string path = dir / "missing/app_log.txt";
    try {
        installer::TLogger logger(dir / "missing/", "app_log.txt");
        FAIL() << "no error";
    } catch (const EFCreateError& e) {
        EXPECT_EQ(std::string(e.what()), "Cannot create file \"" + path + "\". No such file or directory");
    }
    EXPECT_FALSE(fs::exists(path));
}

} // namespace
} // namespace orv::testing
