// Deletions of commands through the real library, loaded by the C host on a fixture
// machine: planted links never lead a deletion out of the data folder, and files in use
// stay with their folders.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/file.h>
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <map>

#include "install_fixture.h"
#include "platform/core/files.h"

namespace orv::installer::testing {
namespace {

namespace fs = std::filesystem;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::Not;

// Every entry below folder (links not followed) with the bytes of its files.
std::map<std::string, std::string> snapshot(const fs::path& folder) {
    // Keys are full paths. symlink_status records a link itself rather than what it leads to, and
    // the directory iterator doesn't follow directory links by default, so the walk stays below
    // folder. Comparing two snapshots catches any entry that was added, removed, relinked or
    // rewritten.
    std::map<std::string, std::string> entries;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        const auto status = entry.symlink_status();
        // A link is stored as its target's text and a regular file as its bytes; every other kind
        // of entry becomes "<folder>".
        entries[entry.path()] = fs::is_symlink(status)     ? "link to " + fs::read_symlink(entry.path()).string()
                                : fs::is_regular_file(status) ? orv::testing::readFile(entry.path())
                                                              : "<folder>";
    }
    return entries;
}

// Where the planted link replaces a real folder: the manufacturer folder data/abc, the series
// folder data/abc/chairs, or the data folder's registry folder.
enum class LinkAt { ManufacturerFolder, SeriesFolder, RegistryFolder };

// One parameter row: the script command that follows "abc;", where the link is planted, the
// installPackage code expected back, and the suffix of the test's name.
struct LinkCase {
    const char* command;
    LinkAt link;
    int code; // an update never unpacks through the linked manufacturer folder either
    const char* name;
};

class PlantedLinks : public InstallTest, public ::testing::WithParamInterface<LinkCase> {};

TEST_P(PlantedLinks, NothingOutsideTheDataFolderChanges) {
    // What each link points to: a folder elsewhere that looks like the one it replaces.
    const std::string outside = machine("outside/");
    // Each target holds entries with the names the commands delete through the link: keep.geo
    // below chairs, the package's registry file, and the registry folder abc.
    orv::testing::writeFile(outside + "manufacturer/chairs/keep.geo", "keep");
    orv::testing::writeFile(outside + "series/keep.geo", "keep");
    orv::testing::writeFile(outside + "registry/abc_chairs_DE_3.cfg", "keep");
    fs::create_directories(outside + "registry/abc");
    switch (GetParam().link) {
    case LinkAt::ManufacturerFolder:
        fs::create_directory_symlink(outside + "manufacturer", data / "abc");
        break;
    case LinkAt::SeriesFolder:
        fs::create_directories(data / "abc");
        fs::create_directory_symlink(outside + "series", data / "abc/chairs");
        break;
    // This case also writes a real data/abc/chairs, so only the registry folder is a link.
    case LinkAt::RegistryFolder:
        orv::testing::writeFile(data / "abc/chairs/x.geo", "x");
        fs::create_directory_symlink(outside + "registry", data / "registry");
        break;
    }
    // The profile enters abc_chairs_DE_3 under lib:abc as true.
    orv::testing::writeFile(data / "profiles/abc.cfg", "[lib:abc]\r\nabc_chairs_DE_3=true\r\n");
    archive("abc_chairs_DE_3.zip", {{"abc/chairs_DE/new.geo", "new"}});
    const std::string package = script("abc_chairs_DE_3", {std::string("abc;") + GetParam().command});
    // Taken after all setup, so only the installation can make the later snapshot differ.
    const auto before = snapshot(outside);

    // The host list is written to host-list.txt and passed to the host. Its lines are the relative
    // paths that, through the planted links, reach the entries kept outside.
    const HostRun run =
        install({package}, data.folder(), "abc/chairs/keep.geo\nregistry/abc_chairs_DE_3.cfg\nregistry/abc/\n");
    EXPECT_THAT(run.codes, ElementsAre(GetParam().code));
    EXPECT_EQ(snapshot(outside), before);
}

// Nine rows, three commands times three link places. The lambda names each row by its name field,
// e.g. EveryDeletingCommand/PlantedLinks.NothingOutsideTheDataFolderChanges/UpdateManufacturer.
INSTANTIATE_TEST_SUITE_P(
    EveryDeletingCommand, PlantedLinks,
    ::testing::Values(LinkCase{"update;abc_chairs_DE_3;complete", LinkAt::ManufacturerFolder, -12, "UpdateManufacturer"},
                      LinkCase{"update;abc_chairs_DE_3;complete", LinkAt::SeriesFolder, 0, "UpdateSeries"},
                      LinkCase{"update;abc_chairs_DE_3;complete", LinkAt::RegistryFolder, 0, "UpdateRegistry"},
                      LinkCase{"removePckg;abc_chairs_DE_3;delete", LinkAt::ManufacturerFolder, 0, "RemoveManufacturer"},
                      LinkCase{"removePckg;abc_chairs_DE_3;delete", LinkAt::SeriesFolder, 0, "RemoveSeries"},
                      LinkCase{"removePckg;abc_chairs_DE_3;delete", LinkAt::RegistryFolder, 0, "RemoveRegistry"},
                      LinkCase{"exit;delete", LinkAt::ManufacturerFolder, 0, "ExitManufacturer"},
                      LinkCase{"exit;delete", LinkAt::SeriesFolder, 0, "ExitSeries"},
                      LinkCase{"exit;delete", LinkAt::RegistryFolder, 0, "ExitRegistry"}),
    [](const ::testing::TestParamInfo<LinkCase>& info) { return std::string(info.param.name); });

class CommandDeletions : public InstallTest {};

// Unlike the planted links, the link here sits above the data folder. The host gets linked + "/",
// and the checks read the real folder, so clearing through that top link must still reach the
// files.
TEST_F(CommandDeletions, ADataFolderNamedThroughALinkIsStillCleared) {
    orv::testing::writeFile(data / "abc/chairs/old.geo", "old");
    orv::testing::writeFile(data / "registry/abc_chairs_DE_3.cfg", "old");
    const std::string linked = machine("linked-data");
    fs::create_directory_symlink(data.folder(), linked);
    archive("abc_chairs_DE_3.zip", {{"abc/chairs_DE/new.geo", "new"}});
    const std::string package = script("abc_chairs_DE_3", {"abc;update;abc_chairs_DE_3;complete"});

    EXPECT_THAT(install({package}, linked + "/").codes, ElementsAre(0));
    EXPECT_FALSE(fs::exists(data / "abc/chairs"));
    EXPECT_FALSE(fs::exists(data / "registry/abc_chairs_DE_3.cfg"));
    EXPECT_EQ(orv::testing::readFile(data / "abc/chairs_DE/new.geo"), "new");
}

// A file held by a lock and a read-only one count as in use: they stay with the folders
// holding them; the rest goes and the command goes on.
TEST_F(CommandDeletions, FilesInUseStayWithTheirFolder) {
    // folder is kept in the exact form the log is expected to print: data / "abc/chairs" has no
    // trailing slash, while exit's folder data.folder() + "abc/" ends in one.
    struct Case {
        const char* command;
        std::string folder; // the folder the command deletes
    };
    const Case cases[] = {{"update;abc_chairs_DE_3;complete", data / "abc/chairs"},
                          {"exit;delete", data.folder() + "abc/"}};
    for (const Case& c : cases) {
        // Every round writes all four files again, because the round before deleted the free ones.
        orv::testing::writeFile(data / "abc/chairs/locked.geo", "locked");
        orv::testing::writeFile(data / "abc/chairs/sub/readonly.geo", "read-only");
        orv::testing::writeFile(data / "abc/chairs/free.geo", "free");
        orv::testing::writeFile(data / "abc/chairs/sub/free.geo", "free");
        platform::setReadOnly(data / "abc/chairs/sub/readonly.geo", true);
        // O_CLOEXEC keeps the spawned host from inheriting the descriptor. The exclusive flock is
        // held by this test process for the whole installation.
        const int lock = ::open((data / "abc/chairs/locked.geo").c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_EQ(::flock(lock, LOCK_EX), 0);
        archive("abc_chairs_DE_3.zip", {{"abc/chairs_DE/new.geo", "new"}});
        const std::string package = script("abc_chairs_DE_3", {std::string("abc;") + c.command});
        clearLog();

        EXPECT_THAT(install({package}, data.folder()).codes, ElementsAre(0)) << c.command;
        ::close(lock);
        EXPECT_EQ(orv::testing::readFile(data / "abc/chairs/locked.geo"), "locked") << c.command;
        EXPECT_EQ(orv::testing::readFile(data / "abc/chairs/sub/readonly.geo"), "read-only") << c.command;
        EXPECT_FALSE(fs::exists(data / "abc/chairs/free.geo")) << c.command;
        EXPECT_FALSE(fs::exists(data / "abc/chairs/sub/free.geo")) << c.command;
        // A folder that keeps a file in use must be logged as an error and never reported as
        // deleted.
        EXPECT_THAT(logLines(), Contains("  -> error deleting folder <" + c.folder + ">")) << c.command;
        EXPECT_THAT(logLines(), Not(Contains("  -> folder <" + c.folder + "> deleted"))) << c.command;
        if (std::string_view(c.command).starts_with("update")) {
            EXPECT_EQ(orv::testing::readFile(data / "abc/chairs_DE/new.geo"), "new") << "the update still unpacked";
        }
        // The read-only mark is cleared at the end of each round, before the next round writes the
        // file again.
        platform::setReadOnly(data / "abc/chairs/sub/readonly.geo", false);
    }
}

} // namespace
} // namespace orv::installer::testing
