// An installation killed while its extraction moves the files into place, while it puts
// them back after a refused rename, or once every file is in place: the next installation,
// of any package, finishes what the killed one started. Unless every file was in place,
// the files it replaced come back and those it added go, so the data folder is as it was
// before; once every file was in place the package stays installed. No staging file stays,
// and what was installed since the kill is never undone.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
#include <set>
#include <stdexcept>

#include "install_fixture.h"
#include "reader_locks.h"
#include "testing/private_mounts.h"

namespace orv::installer::testing {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kReplaced = 300; // version 1's geometries, each replaced by version 2
constexpr std::size_t kAdded = 60;     // version 2's further files, in folders of its own
constexpr std::size_t kEntries = kReplaced + kAdded;

#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSpaceCanBeCapped = false; // the sanitizers' shadow memory takes terabytes of it
#else
constexpr bool kAddressSpaceCanBeCapped = true;
#endif

const std::string kRestoredLine = "* Restored ";
const std::string kRestoredEnd = " files an interrupted installation had replaced or added";
const std::string kRemovedLine = "* Removed ";
const std::string kRemovedEnd = " temporary files left by an interrupted installation";
const std::string kKeptRecordLine = "*** WARNING! - record of an interrupted installation left in place: ";
const std::string kKeptNewerLine = "* Kept ";
const std::string kKeptNewerEnd = " files installed since an interrupted installation: their older copies were dropped";
const std::string kUndoingLine = "* Undoing an interrupted installation in ";
const std::string kFinishingLine = "* Finishing an interrupted installation in ";

// The number N of the log's line "<start>N<end>"; nullopt when there is none.
std::optional<std::size_t> countIn(const std::vector<std::string>& log, const std::string& start,
                                   const std::string& end) {
    for (const std::string& line : log)
        if (line.starts_with(start) && line.ends_with(end) && line.size() > start.size() + end.size())
            return std::stoul(line.substr(start.size(), line.size() - start.size() - end.size()));
    return std::nullopt;
}

// The paths whose content differs between two listings, with both contents: a readable
// failure message for listings of hundreds of files.
std::string differences(const std::map<std::string, std::string>& now,
                        const std::map<std::string, std::string>& expected) {
    std::string text;
    const auto show = [](const auto& map, const std::string& path) {
        const auto found = map.find(path);
        return found == map.end() ? std::string("(none)") : "\"" + found->second + "\"";
    };
    std::set<std::string> paths;
    for (const auto& [path, content] : now) paths.insert(path);
    for (const auto& [path, content] : expected) paths.insert(path);
    for (const std::string& path : paths)
        if (show(now, path) != show(expected, path))
            text += path + ": " + show(now, path) + ", expected " + show(expected, path) + "\n";
    return text;
}

bool hasLineStarting(const std::vector<std::string>& log, const std::string& start) {
    return std::any_of(log.begin(), log.end(), [&](const std::string& line) { return line.starts_with(start); });
}

// The process id of a child that has ended and been waited for.
pid_t deadProcess() {
    const pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    ::waitpid(child, nullptr, 0);
    return child;
}

class InstallRecovery : public InstallTest {
protected:
    InstallRecovery(std::size_t replaced = kReplaced, std::size_t added = kAdded) : replaced_(replaced), added_(added) {}

    void SetUp() override {
        InstallTest::SetUp();
        placePackageFolder();
        package = script("abc_init", {"abc;init"});
        archive("def_init.zip", {{"def/geo/x.geo", "x"}, {"profiles/def.cfg", "[config]\r\npath=\r\n"}});
        other = script("def_init", {"def;init"});
        archive("abc_init.zip", version(1));
        ASSERT_EQ(install({package}, data.folder()).codes, std::vector<int>{0}) << "version 1";
        ASSERT_EQ(install({other}, data.folder()).codes, std::vector<int>{0}) << "the other package";
        archive("abc_init.zip", version(2));
        before = dataNow();
    }

    // Before anything is installed: where abc's folder is made.
    virtual void placePackageFolder() {}

    // The whole data folder: the packages' folders, its own files, profiles/ and registry/.
    std::map<std::string, std::string> dataNow() const { return contentBelow(data.folder()); }

    // Version 1: kReplaced geometries in abc/geo and the manufacturer's profile. Version
    // 2, in archive order: the geometries replaced, then kAdded new files in new folders
    // (two deep). (Fewer of each where the fixture says so.)
    std::vector<orv::testing::RawEntry> version(int number) {
        std::vector<orv::testing::RawEntry> entries;
        for (std::size_t i = 0; i < replaced_; ++i)
            entries.push_back({geometry(i), "version " + std::to_string(number) + " of " + std::to_string(i)});
        if (number == 1) entries.push_back({"profiles/abc.cfg", "[config]\r\npath=\r\n"});
        for (std::size_t i = 0; number == 2 && i < added_; ++i)
            entries.push_back({"abc/v2_" + std::to_string(i % 4) + "/s" + std::to_string(i % 3) + "/n" +
                                   std::to_string(i) + ".geo",
                               "new " + std::to_string(i)});
        return entries;
    }
    static std::string geometry(std::size_t i) { return "abc/geo/f" + std::to_string(i) + ".geo"; }

    // What the data folder holds once version 2 is installed.
    std::map<std::string, std::string> installedVersion2() {
        std::map<std::string, std::string> content = before;
        for (const orv::testing::RawEntry& entry : version(2)) {
            const fs::path path(entry.name);
            content[path.string()] = entry.data;
            for (fs::path folder = path.parent_path(); !folder.empty(); folder = folder.parent_path())
                content[folder.string()] = "<folder>";
        }
        return content;
    }

    // Installs version 2 until the host stops itself the n-th time it reaches step, and
    // kills it there.
    void killAt(const std::string& step, std::size_t n) {
        const int pid = startHostStoppedAt(step, {package}, data.folder(), n);
        ASSERT_GT(pid, 0) << "the installation ended before it reached \"" << step << "\" " << n << " times";
        endOfHost(pid, true);
    }

    // The data folder as expected after an "init" killed in its extraction: the profile as
    // it was before the init stays beside it, for the next init to start from.
    std::map<std::string, std::string> withInitCutShort(std::map<std::string, std::string> content) const {
        content["profiles/.abc.cfg.before-init"] = before.at("profiles/abc.cfg");
        return content;
    }

    // The log of an installation of another package, which succeeds.
    std::vector<std::string> installOther() {
        clearLog();
        EXPECT_EQ(install({other}, data.folder()).codes, std::vector<int>{0});
        return logLines();
    }

    void expectAsBefore(const std::vector<std::string>& log, std::optional<std::size_t> restored) {
        EXPECT_EQ(differences(dataNow(), withInitCutShort(before)), "");
        EXPECT_EQ(stagingFilesBelow(data.folder()), std::vector<fs::path>{});
        const auto count = countIn(log, kRestoredLine, kRestoredEnd);
        ASSERT_TRUE(count.has_value()) << "no line of the files restored";
        if (restored) {
            EXPECT_EQ(*count, *restored);
        }
    }

    const std::size_t replaced_, added_;
    std::string package, other;
    std::map<std::string, std::string> before; // abc before version 2
};

// Killed after the first, a middle and the last file moved into place (the last: every
// file in place, but the run not yet marked done).
class KilledWhileMoving : public InstallRecovery, public ::testing::WithParamInterface<std::size_t> {};

TEST_P(KilledWhileMoving, TheNextInstallationPutsTheDataFolderBack) {
    killAt("staged file moved", GetParam());
    const std::vector<std::string> log = installOther();
    expectAsBefore(log, GetParam() == kEntries ? std::optional<std::size_t>(kEntries) : std::nullopt);
    const auto restored = countIn(log, kRestoredLine, kRestoredEnd);
    EXPECT_GE(restored.value_or(0), GetParam());
    // What wasn't moved yet waited in temporaries, which count apart.
    EXPECT_GE(countIn(log, kRemovedLine, kRemovedEnd).value_or(0) + restored.value_or(0), kEntries);
    EXPECT_FALSE(hasLineStarting(log, kKeptRecordLine));
}

INSTANTIATE_TEST_SUITE_P(FirstMiddleLast, KilledWhileMoving, ::testing::Values(1u, kEntries / 2, kEntries));

// A rename refused at the last entry: the files moved before it are being put back when
// the host is killed, after the first and after the twentieth.
class KilledWhileUndoing : public InstallRecovery, public ::testing::WithParamInterface<std::size_t> {};

TEST_P(KilledWhileUndoing, TheNextInstallationFinishesTheUndo) {
    ORV_TEST_IN_PRIVATE_MOUNTS();
    const std::string busy = data / geometry(kReplaced - 1);
    orv::testing::writeFile(home / "mounted", "mounted");
    archive("abc_init.zip", [&] {
        auto entries = version(2); // the refused one last
        std::rotate(entries.begin() + kReplaced - 1, entries.begin() + kReplaced, entries.end());
        return entries;
    }());
    ASSERT_EQ(::mount((home / "mounted").c_str(), busy.c_str(), nullptr, MS_BIND, nullptr), 0) << std::strerror(errno);
    killAt("staged file undone", GetParam());
    ::umount(busy.c_str());

    expectAsBefore(installOther(), std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(FirstAndTwentieth, KilledWhileUndoing, ::testing::Values(1u, 20u));

// Once every file is in place the run is marked done before the backups go: killed while
// they go, the package stays installed and only the backups left go.
TEST_F(InstallRecovery, KilledWhileDroppingTheBackupsLeavesThePackageInstalled) {
    constexpr std::size_t kKept = kReplaced / 2;
    killAt("staged file kept", kKept);
    const std::vector<std::string> log = installOther();
    EXPECT_EQ(differences(dataNow(), withInitCutShort(installedVersion2())), "");
    EXPECT_EQ(stagingFilesBelow(data.folder()), std::vector<fs::path>{});
    EXPECT_EQ(countIn(log, kRestoredLine, kRestoredEnd), std::nullopt);
    EXPECT_EQ(countIn(log, kRemovedLine, kRemovedEnd), kReplaced - kKept); // the backups not yet dropped
    EXPECT_TRUE(hasLineStarting(log, kFinishingLine + data.folder())) << ::testing::PrintToString(log);
    EXPECT_FALSE(hasLineStarting(log, kUndoingLine));
}

// The package's own empty folders stay with it: a marked run keeps every folder it made.
TEST_F(InstallRecovery, AMarkedRunKeepsThePackagesEmptyFolders) {
    archive("abc_init.zip", [&] {
        auto entries = version(2);
        entries.push_back({"abc/empty/", "", 040755});
        return entries;
    }());
    killAt("staged file kept", kReplaced / 2);
    installOther();
    auto expected = installedVersion2();
    expected["abc/empty"] = "<folder>";
    EXPECT_EQ(differences(dataNow(), withInitCutShort(expected)), "");
}

// A replaced name that held a link: its backup is a second link of the link itself. Killed
// while a marked run drops its backups, the next installation removes that backup too, and
// never what the link points to.
TEST_F(InstallRecovery, AMarkedRunsBackupOfALinkGoesAndItsTargetStays) {
    const std::string outside = home / "outside.geo";
    orv::testing::writeFile(outside, "a file outside the data folder");
    const std::string linked = data / geometry(kReplaced - 1);
    fs::remove(linked);
    fs::create_symlink(outside, linked);
    killAt("staged file kept", kReplaced / 2);
    const auto backups = stagingFilesBelow(data / "abc");
    ASSERT_EQ(std::count_if(backups.begin(), backups.end(), [](const fs::path& file) { return fs::is_symlink(file); }),
              1)
        << "the link's backup is still there";

    installOther();
    EXPECT_EQ(differences(dataNow(), withInitCutShort(installedVersion2())), "");
    EXPECT_EQ(stagingFilesBelow(data.folder()), std::vector<fs::path>{});
    EXPECT_EQ(orv::testing::readFile(outside), "a file outside the data folder");
}

// What stays of a marked run's record, a backup that couldn't be removed, stays marked
// through any number of installations: once the obstacle is gone the backup only goes,
// it never comes back inside the package.
TEST_F(InstallRecovery, AMarkedRunsRemainderStaysMarked) {
    ORV_TEST_IN_PRIVATE_MOUNTS();
    killAt("staged file kept", kReplaced / 2);
    std::optional<fs::path> stuck;
    for (const fs::path& file : stagingFilesBelow(data / "abc"))
        if (file.extension() == ".bak") stuck = file;
    ASSERT_TRUE(stuck.has_value());
    orv::testing::writeFile(home / "mounted", "mounted");
    ASSERT_EQ(::mount((home / "mounted").c_str(), stuck->c_str(), nullptr, MS_BIND, nullptr), 0)
        << std::strerror(errno);
    for (int blocked = 0; blocked < 2; ++blocked)
        EXPECT_TRUE(hasLineStarting(installOther(), kKeptRecordLine)) << "installation " << blocked;
    ::umount(stuck->c_str());

    const std::vector<std::string> log = installOther();
    EXPECT_EQ(differences(dataNow(), withInitCutShort(installedVersion2())), "");
    EXPECT_EQ(stagingFilesBelow(data.folder()), std::vector<fs::path>{});
    EXPECT_EQ(countIn(log, kRestoredLine, kRestoredEnd), std::nullopt);
}

// Where a file takes no further link (its limit reached here; FAT has none at all) the old
// file itself is moved aside: killed with every file in place, the very same files come back.
TEST_F(InstallRecovery, FilesMovedAsideComeBack) {
    const std::vector<std::string> full = {data / geometry(0), data / geometry(kReplaced / 2)};
    fs::create_directories(home / "links");
    constexpr int kEnough = 70000; // above ext4's limit of 65,000
    std::vector<struct stat> identities;
    for (const std::string& file : full) {
        int made = 0;
        while (made < kEnough &&
               ::link(file.c_str(), (home / ("links/" + std::to_string(identities.size()) + "_" +
                                             std::to_string(made))).c_str()) == 0)
            ++made;
        if (made == kEnough || errno != EMLINK) GTEST_SKIP() << "no limit of links reached here";
        identities.emplace_back();
        ASSERT_EQ(::stat(file.c_str(), &identities.back()), 0);
    }
    killAt("staged file moved", kEntries);
    expectAsBefore(installOther(), kEntries);
    for (std::size_t i = 0; i < full.size(); ++i) {
        struct stat after {};
        ASSERT_EQ(::stat(full[i].c_str(), &after), 0);
        EXPECT_EQ(after.st_ino, identities[i].st_ino) << full[i];
        EXPECT_EQ(after.st_nlink, identities[i].st_nlink) << full[i];
    }
}

// A user's installation killed in its move; root installs the same package meanwhile (the
// user's record isn't root's to finish). The user's next installation must not "restore"
// the dead run over root's: every file root placed stays, and the log says so.
TEST_F(InstallRecovery, AKilledRunIsNeverReplayedOverAnInstallationMadeSince) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root, to run a host as another user";
    if (!userMayRunHost(kNobody)) GTEST_SKIP() << "the build folder is closed to other users";
    hostUser = kNobody;
    killAt("staged file moved", kEntries / 2);
    hostUser = ::geteuid();
    clearLog();
    ASSERT_EQ(install({package}, data.folder()).codes, std::vector<int>{0});
    ASSERT_TRUE(hasLineStarting(logLines(), kKeptRecordLine)) << "the other user's record";

    hostUser = kNobody;
    const std::vector<std::string> log = installOther();
    EXPECT_EQ(differences(dataNow(), installedVersion2()), "");
    EXPECT_EQ(stagingFilesBelow(data.folder()), std::vector<fs::path>{});
    EXPECT_EQ(countIn(log, kRestoredLine, kRestoredEnd), std::nullopt);
    EXPECT_GE(countIn(log, kKeptNewerLine, kKeptNewerEnd).value_or(0), kEntries / 2);
    EXPECT_FALSE(hasLineStarting(log, kKeptRecordLine));
}

// A file another user put at a replaced file's name after the kill is theirs, not the
// run's: it stays, and only the run's backup of the old file goes.
TEST_F(InstallRecovery, AFileAnotherUserPlacedSinceTheKillStays) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root, to give a file to another user";
    killAt("staged file moved", kEntries);
    const std::string theirs = data / geometry(0);
    orv::testing::writeFile(theirs + ".new", "their file");
    ASSERT_EQ(::chown((theirs + ".new").c_str(), kNobody, kNobody), 0);
    fs::rename(theirs + ".new", theirs);

    const std::vector<std::string> log = installOther();
    auto expected = before;
    expected[geometry(0)] = "their file";
    EXPECT_EQ(differences(dataNow(), withInitCutShort(expected)), "");
    EXPECT_EQ(stagingFilesBelow(data.folder()), std::vector<fs::path>{});
    EXPECT_EQ(countIn(log, kKeptNewerLine, kKeptNewerEnd), 1u);
    EXPECT_EQ(countIn(log, kRestoredLine, kRestoredEnd), kEntries - 1);
}

// The host may name the data folder in other letters than it has on disk: the killed run
// is finished there all the same, and said so.
TEST_F(InstallRecovery, TheDataFolderNamedInOtherLettersIsRecovered) {
    killAt("staged file moved", kEntries / 2);
    std::string otherLetters = data.folder();
    const std::size_t name = otherLetters.rfind("data");
    ASSERT_NE(name, std::string::npos);
    otherLetters.replace(name, 4, "DATA");
    clearLog();
    EXPECT_EQ(install({other}, otherLetters).codes, std::vector<int>{0});
    const std::vector<std::string> log = logLines();
    EXPECT_TRUE(countIn(log, kRestoredLine, kRestoredEnd).has_value()) << ::testing::PrintToString(log);
    EXPECT_EQ(stagingFilesBelow(data.folder()), std::vector<fs::path>{});
    // The other package's profile names the data folder as the host spelt it.
    auto now = dataNow(), expected = withInitCutShort(before);
    now.erase("profiles/def.cfg");
    expected.erase("profiles/def.cfg");
    EXPECT_EQ(differences(now, expected), "");
}

// A run record far larger than any run writes (a sparse 4 GiB file), read by a host whose
// memory couldn't hold it: it is named in the log and left, and the installation goes on.
TEST_F(InstallRecovery, AnOversizedRecordIsLoggedAndLeft) {
    const std::string record = data / (".~orvzip" + std::to_string(deadProcess()) + "_1_0.run");
    orv::testing::writeFile(record, "");
    fs::resize_file(record, std::uintmax_t{4} << 30);

    const orv::testing::ScopedEnv capped("ORVDL_HOST_ADDRESS_SPACE",
                                         kAddressSpaceCanBeCapped ? std::to_string(512u << 20).c_str() : nullptr);
    const std::vector<std::string> log = installOther();
    EXPECT_TRUE(hasLineStarting(log, kKeptRecordLine + record + ". ")) << ::testing::PrintToString(log);
    EXPECT_EQ(fs::file_size(record), std::uintmax_t{4} << 30);
    EXPECT_TRUE(fs::exists(data / "def/geo/x.geo"));
}

// A backup that can't be put back (a mount over it) stays with its record, which the
// next installation after the obstacle is gone finishes.
TEST_F(InstallRecovery, ABackupThatCantBePutBackStaysForALaterRun) {
    ORV_TEST_IN_PRIVATE_MOUNTS();
    killAt("staged file moved", kEntries);
    std::optional<fs::path> stuck;
    for (const fs::path& file : stagingFilesBelow(data / "abc")) {
        if (file.extension() == ".bak") stuck = file;
    }
    ASSERT_TRUE(stuck.has_value());
    orv::testing::writeFile(home / "mounted", "mounted");
    ASSERT_EQ(::mount((home / "mounted").c_str(), stuck->c_str(), nullptr, MS_BIND, nullptr), 0)
        << std::strerror(errno);

    const std::vector<std::string> blocked = installOther();
    EXPECT_TRUE(hasLineStarting(blocked, kKeptRecordLine)) << ::testing::PrintToString(blocked);
    EXPECT_EQ(countIn(blocked, kRestoredLine, kRestoredEnd), kEntries - 1);
    ::umount(stuck->c_str());

    expectAsBefore(installOther(), 1u);
}

// The engine log says what is under way before the first leftover goes, so that a long
// recovery is not taken for a hang: the next installation stopped at its first settled
// item already logged it, and nothing of the end. Killed there, the one after finishes.
TEST_F(InstallRecovery, TheRecoveryIsAnnouncedBeforeItsWork) {
    killAt("staged file moved", kEntries / 2);
    const std::size_t left = stagingFilesBelow(data.folder()).size();
    clearLog();
    const int pid = startHostStoppedAt("leftover settled", {other}, data.folder());
    ASSERT_GT(pid, 0) << "the installation settled nothing";
    const std::vector<std::string> during = logLines();
    EXPECT_EQ(endOfHost(pid, true), 128 + SIGKILL);
    const auto announced = std::find_if(during.begin(), during.end(),
                                        [](const std::string& line) { return line.starts_with(kUndoingLine); });
    ASSERT_NE(announced, during.end()) << ::testing::PrintToString(during);
    EXPECT_TRUE(announced->starts_with(kUndoingLine + data.folder())) << *announced;
    EXPECT_TRUE(announced->ends_with(" changes recorded) ...")) << *announced;
    EXPECT_FALSE(hasLineStarting(during, kRestoredLine));
    EXPECT_FALSE(hasLineStarting(during, kRemovedLine));
    EXPECT_GT(stagingFilesBelow(data.folder()).size(), left / 2) << "the work was done before it was announced";

    expectAsBefore(installOther(), std::nullopt);
}

// A record left for later is finished once per installation, not again by the extraction:
// the warning names the record that stays, the only one in the data folder.
TEST_F(InstallRecovery, ARecordLeftForLaterIsReadOnceAndTheOneLeftIsNamed) {
    ORV_TEST_IN_PRIVATE_MOUNTS();
    killAt("staged file moved", kEntries / 2);
    std::optional<fs::path> stuck;
    for (const fs::path& file : stagingFilesBelow(data / "abc"))
        if (file.extension() == ".tmp") stuck = file;
    ASSERT_TRUE(stuck.has_value());
    orv::testing::writeFile(home / "mounted", "mounted");
    ASSERT_EQ(::mount((home / "mounted").c_str(), stuck->c_str(), nullptr, MS_BIND, nullptr), 0)
        << std::strerror(errno);
    const std::vector<std::string> log = installOther();
    ::umount(stuck->c_str());

    std::vector<std::string> warnings;
    for (const std::string& line : log)
        if (line.starts_with(kKeptRecordLine)) warnings.push_back(line.substr(kKeptRecordLine.size()));
    ASSERT_EQ(warnings.size(), 1u) << ::testing::PrintToString(log);
    std::vector<fs::path> records;
    for (const auto& item : fs::directory_iterator(data.folder()))
        if (item.path().extension() == ".run") records.push_back(item.path());
    ASSERT_EQ(records.size(), 1u);
    EXPECT_TRUE(warnings.front().starts_with(records.front().string() + ". ")) << warnings.front();
    EXPECT_EQ(std::count_if(log.begin(), log.end(),
                            [](const std::string& line) { return line.starts_with(kUndoingLine); }),
              1);

    installOther();
    EXPECT_EQ(differences(dataNow(), withInitCutShort(before)), "");
    EXPECT_EQ(stagingFilesBelow(data.folder()), std::vector<fs::path>{});
}

// A temporary that can't be removed yet (a mount over it) waits in a folder the run made:
// the folder waits with it, and goes once the temporary has gone.
TEST_F(InstallRecovery, AFolderHoldingAFileLeftForLaterGoesWithIt) {
    ORV_TEST_IN_PRIVATE_MOUNTS();
    killAt("staged file moved", 1); // the added files still in their temporaries, in new folders
    std::optional<fs::path> stuck;
    for (const fs::path& file : stagingFilesBelow(data / "abc"))
        if (file.extension() == ".tmp" && file.string().find("/v2_") != std::string::npos) stuck = file;
    ASSERT_TRUE(stuck.has_value());
    orv::testing::writeFile(home / "mounted", "mounted");
    ASSERT_EQ(::mount((home / "mounted").c_str(), stuck->c_str(), nullptr, MS_BIND, nullptr), 0)
        << std::strerror(errno);
    EXPECT_TRUE(hasLineStarting(installOther(), kKeptRecordLine));
    ::umount(stuck->c_str());

    installOther();
    EXPECT_EQ(differences(dataNow(), withInitCutShort(before)), "");
    EXPECT_EQ(stagingFilesBelow(data.folder()), std::vector<fs::path>{});
}

// abc's folder on an ext4 file system of its own, which hands a freed inode number to the
// next file made (at once, as ext4 does): as nothing else makes files there, each number
// freed goes to the next file the test or an installation makes. Few enough entries that
// an extraction makes its files on one thread, in archive order, so that an installation's
// files take the numbers freed before it in the order they were made.
class RecoveryWhereNumbersAreReused : public InstallRecovery {
protected:
    RecoveryWhereNumbersAreReused() : InstallRecovery(80, 40) {}

    void placePackageFolder() override {
        if (!orv::testing::insidePrivateMounts()) return; // the test reruns itself there
        orv::testing::mountInodeReusingDisk(home / "disk", home / "disk.img", std::uint64_t{64} << 20);
        fs::create_directories(home / "disk/abc");
        fs::create_directories(data / "abc");
        if (::mount((home / "disk/abc").c_str(), (data / "abc").c_str(), nullptr, MS_BIND, nullptr) != 0)
            throw std::runtime_error("cannot bind abc's folder: " + std::string(std::strerror(errno)));
    }

    void TearDown() override {
        if (orv::testing::insidePrivateMounts()) {
            ::umount2((data / "abc").c_str(), MNT_DETACH);
            ::umount2((home / "disk").c_str(), MNT_DETACH);
        }
        InstallRecovery::TearDown();
    }

    std::size_t entries() const { return replaced_ + added_; }

    // Each file of version 2 by its path, with its inode number (0: none there).
    std::map<std::string, ino_t> numbersOfVersion2() {
        std::map<std::string, ino_t> numbers;
        for (const orv::testing::RawEntry& entry : version(2)) {
            struct stat info {};
            numbers[entry.name] = ::lstat((data / entry.name).c_str(), &info) == 0 ? info.st_ino : 0;
        }
        return numbers;
    }
};

// Another user's installation killed with every file in place (its record isn't root's to
// finish); root installs the package twice since, and the second time each file takes the
// number the killed run's file at its name had. That user's next installation must take
// them for newer files all the same: no old file comes back, no file added goes.
TEST_F(RecoveryWhereNumbersAreReused, AStaleRecordIsNotReplayedOverFilesGivenItsNumbersSince) {
    ORV_TEST_IN_PRIVATE_MOUNTS();
    if (!userMayRunHost(kNobody)) GTEST_SKIP() << "the build folder is closed to other users";
    // Run again inside the first run's private home, which is closed to other users.
    for (fs::path folder = home.path().parent_path(); folder != folder.root_path(); folder = folder.parent_path())
        fs::permissions(folder, fs::perms::others_exec, fs::perm_options::add);
    hostUser = kNobody;
    killAt("staged file moved", entries());
    const auto killedRuns = numbersOfVersion2();
    hostUser = ::geteuid();
    for (int time = 0; time < 2; ++time) ASSERT_EQ(install({package}, data.folder()).codes, std::vector<int>{0});
    ASSERT_EQ(numbersOfVersion2(), killedRuns) << "the numbers the first installation freed, taken by the second";

    hostUser = kNobody;
    const std::vector<std::string> log = installOther();
    EXPECT_EQ(differences(dataNow(), installedVersion2()), "");
    EXPECT_EQ(stagingFilesBelow(data.folder()), std::vector<fs::path>{});
    EXPECT_EQ(countIn(log, kRestoredLine, kRestoredEnd), std::nullopt);
    EXPECT_EQ(countIn(log, kKeptNewerLine, kKeptNewerEnd), entries());
}

// An installation killed with every file in place, then each of its files written again
// the plain way (removed, then written, as some extractors, copy tools and editors do),
// taking the number the run's file had. The next installation of another package keeps
// every file written since and drops the old copies.
TEST_F(RecoveryWhereNumbersAreReused, FilesWrittenAgainAtAKilledRunsNamesStay) {
    ORV_TEST_IN_PRIVATE_MOUNTS();
    killAt("staged file moved", entries());
    const auto killedRuns = numbersOfVersion2();
    auto expected = withInitCutShort(before);
    for (const auto& [name, number] : killedRuns) {
        fs::remove(data / name);
        orv::testing::writeFile(data / name, "written again: " + name);
        expected[name] = "written again: " + name;
        for (fs::path folder = fs::path(name).parent_path(); !folder.empty(); folder = folder.parent_path())
            expected[folder.string()] = "<folder>";
    }
    ASSERT_EQ(numbersOfVersion2(), killedRuns) << "each file written again took the number freed just before";

    const std::vector<std::string> log = installOther();
    EXPECT_EQ(differences(dataNow(), expected), "");
    EXPECT_EQ(stagingFilesBelow(data.folder()), std::vector<fs::path>{});
    EXPECT_EQ(countIn(log, kRestoredLine, kRestoredEnd), std::nullopt);
    EXPECT_EQ(countIn(log, kKeptNewerLine, kKeptNewerEnd), entries());
}

} // namespace
} // namespace orv::installer::testing
