// The installer's creation-only logger: file created or emptied at once, removed when
// left empty, a clear error when it can't be created.
#include <gmock/gmock.h>

#include <unistd.h>

#include <filesystem>

#include "foundation/core/exceptions.h"
#include "foundation/logger/installer_logger.h"
#include "platform/core/files.h"
#include "testing/temp_dir.h"

namespace orv::testing {
namespace {

namespace fs = std::filesystem;

// An existing log.txt is emptied as soon as the logger is constructed. An empty name gives the
// default "log.txt" in the folder. Once destroyed, the logger removes the file, which it never
// wrote to.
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
        // With no folder, the file goes beside the running program, found here through
        // /proc/self/exe; the process id keeps parallel runs apart.
        installer::TLogger logger("", name);
        EXPECT_EQ(fs::path(logger.fileName()), fs::read_symlink("/proc/self/exe").parent_path() / name);
        EXPECT_TRUE(fs::exists(logger.fileName()));
    }
    EXPECT_FALSE(fs::exists(fs::read_symlink("/proc/self/exe").parent_path() / name));
}

// The error text is "Cannot create file", the quoted full path, then the system's reason. A
// missing folder isn't created, and a read-only existing file keeps its contents.
TEST(InstallerLogger, FileThatCantBeCreatedRaises) {
    TempDir dir;
    const auto expectCreateError = [](const std::string& pFolder, const std::string& pReason) {
        try {
            installer::TLogger logger(pFolder, "app_log.txt");
            ADD_FAILURE() << "no error for " << pFolder;
        } catch (const EFCreateError& e) {
            EXPECT_EQ(std::string(e.what()), "Cannot create file \"" + pFolder + "app_log.txt\". " + pReason);
        }
    };
    expectCreateError(dir / "missing/", "No such file or directory");
    EXPECT_FALSE(fs::exists(dir / "missing"));

    const std::string folder = dir.path().string() + "/";
    writeFile(folder + "app_log.txt", "kept\r\n");
    ASSERT_TRUE(platform::setReadOnly(folder + "app_log.txt", true));
    expectCreateError(folder, "Permission denied");
    EXPECT_EQ(readFile(folder + "app_log.txt"), "kept\r\n");
}

} // namespace
} // namespace orv::testing
