// What an extraction stages beside its targets: the record a run keeps of its temporaries
// and backups, the removal of what a killed run left, and the all-or-nothing move that
// puts back every file it replaced when the file system refuses one rename.
#include "foundation/zip/zip_reader.h"
#include "foundation/zip/zip_staging_record.h"

#include "foundation/tests/zip/zip_test_support.h"
#include "platform/core/file_identity.h"
#include "platform/core/process.h"
#include "testing/private_mounts.h"
#include "testing/syscall_gate.h"
#include "testing/temp_dir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <thread>
#include <utility>

namespace fs = std::filesystem;

namespace orv {
namespace {

using testing::pathsBelow;
using testing::RawEntry;
using testing::readFile;
using testing::snapshot;
using testing::TempDir;
using testing::writeFile;

// Paths below root whose name is of the layer's staging family (temporaries, backups, records).
std::vector<std::string> stagingLeftovers(const fs::path& root) { return testing::pathsBelow(root, ".~orvzip"); }

// The process id of a child that has ended and been waited for.
pid_t deadProcess() {
    const pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    ::waitpid(child, nullptr, 0);
    return child;
}

std::string recordName(const platform::ProcessIdentity& writer) {
    return ".~orvzip" + std::to_string(writer.pid) + "_" + std::to_string(writer.startTime) + "_0.run";
}

// The identity a record gives the file a run placed, "<device>:<inode>:<birth>:<generation>"
// (either of the last two empty where the file system gives none); "0:0::1" for no file.
std::string identityOf(const fs::path& file) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    platform::FileIdentity identity;
    const bool read = fd >= 0 && platform::identityOfOpenFile(fd, identity);
    if (fd >= 0) ::close(fd);
    if (!read) return "0:0::1";
    const auto text = [](const auto& known) { return known ? std::to_string(*known) : std::string(); };
    return std::to_string(identity.device) + ":" + std::to_string(identity.inode) + ":" + text(identity.birth) + ":" +
           text(identity.generation);
}

std::string temporaryItem(const std::string& path) { return "t" + path + '\0'; }
std::string backupItem(const std::string& path, const std::string& target, const std::string& placed) {
    return "b" + path + '\0' + target + '\0' + placed + '\0';
}

std::string newFileItem(const std::string& path, const std::string& placed) { return "n" + path + '\0' + placed + '\0'; }
std::string folderItem(const std::string& path) { return "d" + path + '\0'; }
const std::string kAllMoved = "m";

// A record of a writer that died, in root.
fs::path deadRecord(const fs::path& root, const std::string& items, int serialNumber = 0) {
    const fs::path record =
        root / (".~orvzip" + std::to_string(deadProcess()) + "_1_" + std::to_string(serialNumber) + ".run");
    writeFile(record, items);
    return record;
}

TEST(ZipStaging, ADeadRunsRecordIsHonouredWithinItsRulesOnly) {
    TempDir dir;
    const fs::path root = dir.path() / "data";
    const fs::path outside = dir.path() / "outside";
    writeFile(root / "sub/.~orvzip7_1.tmp", "temporary");
    writeFile(root / "sub/kept.txt", "the new file");
    writeFile(root / "sub/.~orvzip7_2.bak", "the old file");
    writeFile(root / "sub/.~orvzip7_3.bak", "a file moved aside");
    writeFile(outside / ".~orvzip7_4.tmp", "outside the root");
    fs::create_directory_symlink(outside, root / "linked");
    writeFile(root / "sub/notours.txt", "not of the layer's naming");
    writeFile(outside / "target.txt", "a link's target");
    fs::create_symlink(outside / "target.txt", root / "sub/.~orvzip7_5.tmp");
    fs::create_directories(root / "sub/.~orvzip7_6.tmp");
    writeFile(root / "sub/.~orvzip7_7.tmp", "named by an item a kill cut short");
    writeFile(root / "sub/.~orvzip7_8.tmp", "named by a live run");
    writeFile(root / "sub/.~orvzip7_9.tmp", "named by a run whose process id went to another");
    writeFile(outside / "added.txt", "outside the root");
    writeFile(root / "sub/.~orvzip7_10.bak", "a backup named for a file elsewhere");

    const std::string items = temporaryItem("sub/.~orvzip7_1.tmp") +
                              backupItem("sub/.~orvzip7_2.bak", "kept.txt", identityOf(root / "sub/kept.txt")) +
                              backupItem("sub/.~orvzip7_3.bak", "aside.txt", "0:0::1") +
                              temporaryItem("../outside/.~orvzip7_4.tmp") +
                              temporaryItem((outside / ".~orvzip7_4.tmp").string()) +
                              temporaryItem("linked/.~orvzip7_4.tmp") + temporaryItem("sub/notours.txt") +
                              temporaryItem("sub/.~orvzip7_5.tmp") + temporaryItem("sub/.~orvzip7_6.tmp") +
                              newFileItem("../outside/added.txt", identityOf(outside / "added.txt")) +
                              newFileItem("linked/added.txt", identityOf(outside / "added.txt")) +
                              backupItem("sub/.~orvzip7_10.bak", "../../outside/target.txt",
                                         identityOf(outside / "target.txt")) +
                              "tsub/.~orvzip7_7.tmp"; // no end: the write a kill cut short
    const platform::ProcessIdentity me = platform::thisProcess();
    deadRecord(root, items);
    writeFile(root / recordName({me.pid, me.startTime + 1}), temporaryItem("sub/.~orvzip7_9.tmp"));
    writeFile(root / recordName(me), temporaryItem("sub/.~orvzip7_8.tmp")); // alive: this process

    const ZipRecovery recovery = recoverInterruptedRuns(root.string() + "/");
    EXPECT_EQ(recovery.temporaries, 2u);
    EXPECT_EQ(recovery.restored, 2u);
    EXPECT_TRUE(recovery.kept.empty());

    const auto after = snapshot(dir.path());
    EXPECT_FALSE(after.contains("data/sub/.~orvzip7_1.tmp"));
    EXPECT_FALSE(after.contains("data/sub/.~orvzip7_2.bak"));
    EXPECT_EQ(readFile(root / "sub/kept.txt"), "the old file");
    EXPECT_FALSE(after.contains("data/sub/.~orvzip7_3.bak"));
    EXPECT_EQ(readFile(root / "sub/aside.txt"), "a file moved aside");
    EXPECT_EQ(readFile(outside / ".~orvzip7_4.tmp"), "outside the root");
    EXPECT_EQ(readFile(outside / "added.txt"), "outside the root");
    EXPECT_TRUE(after.contains("data/sub/notours.txt"));
    EXPECT_TRUE(fs::is_symlink(root / "sub/.~orvzip7_5.tmp"));
    EXPECT_EQ(readFile(outside / "target.txt"), "a link's target");
    EXPECT_TRUE(fs::is_directory(root / "sub/.~orvzip7_6.tmp"));
    EXPECT_TRUE(after.contains("data/sub/.~orvzip7_10.bak"));
    EXPECT_TRUE(after.contains("data/sub/.~orvzip7_7.tmp"));
    EXPECT_TRUE(after.contains("data/sub/.~orvzip7_8.tmp"));
    EXPECT_FALSE(after.contains("data/sub/.~orvzip7_9.tmp"));
    // The dead runs' records went; the live one's stays.
    EXPECT_TRUE(fs::exists(root / recordName(me)));
    EXPECT_EQ(std::count_if(fs::directory_iterator(root), fs::directory_iterator(),
                            [](const auto& item) { return item.path().extension() == ".run"; }),
              1);
}

// A run's record names what it changes before it is changed: a writer killed at any point
// leaves nothing the next look misses. A live run's record and files stay.
struct Staging {
    std::unique_ptr<ZipStagingRecord> record;
    std::vector<std::unique_ptr<ZipFileOutput>> files; // go before their record
};

Staging stage(const fs::path& root, const std::string& folder, const std::string& content) {
    Staging staging{std::make_unique<ZipStagingRecord>(root.string() + "/"), {}};
    fs::create_directories(root / folder);
    for (int i = 0; i <= 50; ++i) {
        const std::string name = i < 50 ? "f" + std::to_string(i) : "old.txt";
        staging.files.push_back(std::make_unique<ZipFileOutput>(root / folder / name, ZipFileOutput::Target::checked,
                                                                staging.record.get()));
        staging.files.back()->write(content.data(), content.size());
        staging.files.back()->finish(0, nullptr);
    }
    staging.files.back()->replaceKeepingOld(nullptr); // old.txt kept under a backup name
    return staging;
}

TEST(ZipStaging, WhatAKilledWriterStagedIsFoundByItsRecord) {
    TempDir dir;
    const fs::path root = dir.path() / "data";
    writeFile(root / "a/old.txt", "old");
    const pid_t child = ::fork();
    if (child == 0) {
        [[maybe_unused]] const Staging staged = stage(root, "a", "killed");
        ::_exit(0); // as a kill: nothing is cleaned up
    }
    ASSERT_EQ(::waitpid(child, nullptr, 0), child);
    ASSERT_EQ(stagingLeftovers(root).size(), 52u); // 50 temporaries, a backup, the record
    ASSERT_EQ(readFile(root / "a/old.txt"), "killed");
    writeFile(root / "b/old.txt", "old");
    {
        const Staging live = stage(root, "b", "live");
        const ZipRecovery recovery = recoverInterruptedRuns(root.string());
        EXPECT_EQ(recovery.temporaries, 50u);
        EXPECT_EQ(recovery.restored, 1u);
        EXPECT_EQ(stagingLeftovers(root).size(), 52u) << "what a live run staged went";
    }
    EXPECT_EQ(stagingLeftovers(root), std::vector<std::string>{});
    // Both replacements were undone: the killed run's by its record, the live one's by itself.
    EXPECT_EQ(readFile(root / "a/old.txt"), "old");
    EXPECT_EQ(readFile(root / "b/old.txt"), "old");
}

// What a run killed at each point of its changes leaves, and what recovery makes of it: a
// run not marked is undone whole, a marked one keeps its files. A file placed by the run
// that another has replaced since stays, and its backup goes.
TEST(ZipStaging, EveryPointAKillCanHitIsRecovered) {
    const std::string tmp = "a/.~orvzip9_1.tmp", bak = "a/.~orvzip9_2.bak";
    using Files = std::map<std::string, std::string>;
    const Files old{{"a", "<dir>"}, {"a/f.txt", "old"}};
    struct Case {
        const char* point;
        std::string items;
        Files files;
        bool backupLinked; // bak is a second link of a/f.txt
        Files expected;
        std::size_t temporaries, restored;
        bool replacedSince = false; // what the run placed was replaced by another file
    };
    const auto with = [](Files files, const Files& more) {
        for (const auto& [path, bytes] : more) files[path] = bytes;
        return files;
    };
    // <f> and <g>: the files the run places at a/f.txt and a/n/m/g.txt.
    const std::string replacing = temporaryItem(tmp) + backupItem(bak, "f.txt", "<f>");
    const std::string adding = folderItem("a/n") + folderItem("a/n/m") + temporaryItem("a/n/m/.~orvzip9_3.tmp") +
                               newFileItem("a/n/m/g.txt", "<g>");
    const Files added{{"a/n", "<dir>"}, {"a/n/m", "<dir>"}, {"a/n/m/g.txt", "new"}};
    const std::vector<Case> cases{
        {"temporary recorded", temporaryItem(tmp), old, false, old, 0, 0},
        {"temporary written", temporaryItem(tmp), with(old, {{tmp, "new"}}), false, old, 1, 0},
        {"backup recorded", replacing, with(old, {{tmp, "new"}}), false, old, 1, 0},
        {"backup linked", replacing, with(old, {{tmp, "new"}}), true, old, 2, 0},
        {"old file moved aside", replacing, {{"a", "<dir>"}, {tmp, "new"}, {bak, "old"}}, false, old, 1, 1},
        {"new file in place", replacing, {{"a", "<dir>"}, {"a/f.txt", "new"}, {bak, "old"}}, false, old, 0, 1},
        {"old file put back by the undo", replacing, old, false, old, 0, 0},
        {"folders recorded", folderItem("a/n") + folderItem("a/n/m"), old, false, old, 0, 0},
        {"folders made", adding, with(old, {{"a/n", "<dir>"}, {"a/n/m", "<dir>"}}), false, old, 0, 0},
        {"added file recorded", adding, with(old, {{"a/n", "<dir>"}, {"a/n/m", "<dir>"}, {"a/n/m/.~orvzip9_3.tmp", "new"}}),
         false, old, 1, 0},
        {"added file in place", adding, with(old, added), false, old, 0, 1},
        {"added file beside a file of another", adding, with(old, with(added, {{"a/n/other.txt", "other"}})), false,
         with(old, {{"a/n", "<dir>"}, {"a/n/other.txt", "other"}}), 0, 1},
        {"all moved", replacing + adding + kAllMoved, with(old, with(added, {{"a/f.txt", "new"}, {bak, "old"}})), false,
         with(old, with(added, {{"a/f.txt", "new"}})), 1, 0},
        {"all moved, backup dropped", replacing + adding + kAllMoved, with(old, with(added, {{"a/f.txt", "new"}})),
         false, with(old, with(added, {{"a/f.txt", "new"}})), 0, 0},
        {"new file replaced since", replacing, {{"a", "<dir>"}, {"a/f.txt", "newer"}, {bak, "old"}}, false,
         {{"a", "<dir>"}, {"a/f.txt", "newer"}}, 0, 0, true},
        {"added file replaced since", adding, with(old, with(added, {{"a/n/m/g.txt", "newer"}})), false,
         with(old, with(added, {{"a/n/m/g.txt", "newer"}})), 0, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.point);
        TempDir dir;
        const fs::path root = dir.path() / "data";
        for (const auto& [path, bytes] : c.files) {
            if (bytes == "<dir>") fs::create_directories(root / path);
            else writeFile(root / path, bytes);
        }
        if (c.backupLinked) fs::create_hard_link(root / "a/f.txt", root / bak);
        // The file placed: the temporary while it is there, else what has the final name.
        const auto placed = [&](const std::string& temporary, const std::string& target) {
            if (c.replacedSince) return std::string("0:0::1");
            return fs::exists(root / temporary) ? identityOf(root / temporary) : identityOf(root / target);
        };
        std::string items = c.items;
        for (const auto& [mark, identity] : {std::pair{std::string("<f>"), placed(tmp, "a/f.txt")},
                                            std::pair{std::string("<g>"), placed("a/n/m/.~orvzip9_3.tmp", "a/n/m/g.txt")}})
            for (std::size_t at; (at = items.find(mark)) != std::string::npos;) items.replace(at, mark.size(), identity);
        deadRecord(root, items);

        const ZipRecovery recovery = recoverInterruptedRuns(root.string());
        EXPECT_EQ(snapshot(root), c.expected);
        EXPECT_EQ(recovery.temporaries, c.temporaries);
        EXPECT_EQ(recovery.restored, c.restored);
        EXPECT_EQ(recovery.superseded, c.replacedSince ? 1u : 0u);
        EXPECT_TRUE(recovery.kept.empty());
    }
}

// A record that can't tell the files its run placed from files made since at the same
// numbers, as an older version wrote it ("<device>:<inode>") or as a run writes it where the
// file system gives neither a birth time nor a generation, undoes nothing a person might
// miss: every file at the run's names stays, so does every backup, and the record stays
// with them, named with why. Only the temporaries go.
TEST(ZipStaging, ARecordThatCantTellItsFilesFromLaterOnesUndoesNone) {
    for (const char* spelling : {"older version", "no birth time, no generation"}) {
        SCOPED_TRACE(spelling);
        TempDir dir;
        const fs::path root = dir.path() / "data";
        writeFile(root / "a/f.txt", "new");
        writeFile(root / "a/.~orvzip9_2.bak", "old");
        writeFile(root / "a/n/g.txt", "added");
        writeFile(root / "a/.~orvzip9_1.tmp", "temporary");
        const auto unprovable = [&](const fs::path& file) {
            struct stat info {};
            EXPECT_EQ(::lstat(file.c_str(), &info), 0);
            return std::to_string(info.st_dev) + ":" + std::to_string(info.st_ino) +
                   (std::string(spelling) == "older version" ? "" : "::");
        };
        deadRecord(root, temporaryItem("a/.~orvzip9_1.tmp") +
                             backupItem("a/.~orvzip9_2.bak", "f.txt", unprovable(root / "a/f.txt")) +
                             folderItem("a/n") + newFileItem("a/n/g.txt", unprovable(root / "a/n/g.txt")));
        const std::map<std::string, std::string> kept{
            {"a", "<dir>"}, {"a/f.txt", "new"}, {"a/.~orvzip9_2.bak", "old"}, {"a/n", "<dir>"}, {"a/n/g.txt", "added"}};

        for (int time = 0; time < 2; ++time) { // and as often as it is read again
            const ZipRecovery recovery = recoverInterruptedRuns(root.string());
            EXPECT_EQ(recovery.temporaries, time == 0 ? 1u : 0u);
            EXPECT_EQ(recovery.restored + recovery.superseded, 0u);
            ASSERT_EQ(recovery.kept.size(), 1u);
            EXPECT_TRUE(recovery.kept.front().reason.starts_with("It can't tell the files it placed from files made "
                                                                 "since"))
                << recovery.kept.front().reason;
            auto now = snapshot(root);
            now.erase(fs::path(recovery.kept.front().record).filename().string());
            EXPECT_EQ(now, kept);
        }
    }
}

// A record that isn't what a run writes is left as it is and named with the reason; the
// other records of the folder are still honoured.
TEST(ZipStaging, ARecordThatCantBeHonouredIsLeftAndNamed) {
    struct Case {
        const char* record;
        std::string items;
        std::uintmax_t size; // grown to, sparse; 0: as written
        uid_t owner;         // 0: this process's user
        const char* reason;
    };
    const std::string item = temporaryItem("a/.~orvzip9_1.tmp");
    constexpr std::uint64_t kMostItems = 1000;
    std::string tooMany;
    for (std::uint64_t i = 0; i <= kMostItems; ++i) tooMany += item;
    const std::vector<Case> cases{
        {"larger than a run writes", item, kMostItems * ZipStagingRecord::kLongestItem + 1, 0,
         "It is larger than a run writes"},
        {"more items than a run writes", tooMany, 0, 0, "It holds more items than a run writes"},
        {"of no kind", item + "x", 0, 0, "Not a record of an extraction: no item"},
        {"an item longer than any", item + "t" + std::string(5000, 'a') + '\0', 0, 0,
         "Not a record of an extraction: an item there is longer"},
        {"an item after the end", item + kAllMoved + item, 0, 0, "Not a record of an extraction: an item follows"},
        {"another user's", item, 0, 4321, "It belongs to another user"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.record);
        TempDir dir;
        const fs::path root = dir.path() / "data";
        writeFile(root / "a/.~orvzip9_1.tmp", "named by the record left");
        writeFile(root / "b/.~orvzip9_2.tmp", "named by a sound record");
        const fs::path record = deadRecord(root, c.items);
        if (c.size > 0) fs::resize_file(record, c.size);
        if (c.owner != 0 && ::chown(record.c_str(), c.owner, c.owner) != 0) GTEST_SKIP() << "needs root, to chown";
        deadRecord(root, temporaryItem("b/.~orvzip9_2.tmp"), 1);

        const ZipRecovery recovery = recoverInterruptedRuns(root.string(), kMostItems);
        ASSERT_EQ(recovery.kept.size(), 1u);
        EXPECT_EQ(recovery.kept.front().record, record.string());
        EXPECT_TRUE(recovery.kept.front().reason.starts_with(c.reason)) << recovery.kept.front().reason;
        EXPECT_EQ(fs::file_size(record), c.size > 0 ? c.size : c.items.size());
        EXPECT_TRUE(fs::exists(root / "a/.~orvzip9_1.tmp"));
        EXPECT_EQ(recovery.temporaries, 1u);
        EXPECT_FALSE(fs::exists(root / "b/.~orvzip9_2.tmp"));
    }
}

// The bound of a record is what a run may need, not one item less: a run takes exactly as
// many items as the bound and a recovery honours such a record; one more is refused by both.
TEST(ZipStaging, ARecordOfExactlyTheBoundIsWrittenAndHonoured) {
    constexpr std::uint64_t kMostItems = 300;
    TempDir dir;
    const fs::path root = dir.path() / "data";
    fs::create_directories(root);
    std::string items;
    {
        ZipStagingRecord record(root, kMostItems);
        for (std::uint64_t i = 0; i + 1 < kMostItems; ++i)
            ASSERT_TRUE(record.addTemporary(root / (".~orvzip9_" + std::to_string(i) + ".tmp"), nullptr));
        ASSERT_TRUE(record.markAllMoved(nullptr)) << "the last item the bound allows";
        std::string reason;
        EXPECT_FALSE(record.addFolder(root / "one-more", &reason));
        EXPECT_EQ(reason, "The extraction's record of its changes is full");
        items = readFile(record.file());
    }
    for (std::uint64_t i = 0; i + 1 < kMostItems; ++i)
        writeFile(root / (".~orvzip9_" + std::to_string(i) + ".tmp"), "temporary");
    deadRecord(root, items);
    const ZipRecovery recovery = recoverInterruptedRuns(root.string(), kMostItems);
    EXPECT_TRUE(recovery.kept.empty()) << recovery.kept.front().reason;
    EXPECT_EQ(recovery.temporaries, kMostItems - 1);
    EXPECT_EQ(stagingLeftovers(root), std::vector<std::string>{});
}

// Anyone who may write the folder can plant a record, naming any file below it for
// removal: a file of another user stays, and so does one reached through a link.
TEST(ZipStaging, APlantedRecordReachesNoFileOfAnotherUser) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root, to give files to another user";
    TempDir dir;
    const fs::path root = dir.path() / "data";
    writeFile(root / "a/theirs.txt", "another user's file");
    ASSERT_EQ(::chown((root / "a/theirs.txt").c_str(), 4321, 4321), 0);
    writeFile(root / "a/.~orvzip9_1.tmp", "another user's temporary");
    ASSERT_EQ(::chown((root / "a/.~orvzip9_1.tmp").c_str(), 4321, 4321), 0);
    writeFile(root / "a/.~orvzip9_2.bak", "another user's backup");
    ASSERT_EQ(::chown((root / "a/.~orvzip9_2.bak").c_str(), 4321, 4321), 0);
    writeFile(root / "a/mine.txt", "a file of this user");
    fs::create_directories(root / "their_folder");
    ASSERT_EQ(::chown((root / "their_folder").c_str(), 4321, 4321), 0);
    const auto before = snapshot(root);

    deadRecord(root, newFileItem("a/theirs.txt", identityOf(root / "a/theirs.txt")) +
                         temporaryItem("a/.~orvzip9_1.tmp") +
                         backupItem("a/.~orvzip9_2.bak", "mine.txt", identityOf(root / "a/mine.txt")) +
                         folderItem("their_folder"));
    const ZipRecovery recovery = recoverInterruptedRuns(root.string());
    EXPECT_EQ(snapshot(root), before);
    EXPECT_EQ(recovery.temporaries + recovery.restored, 0u);
}

// A record is read in blocks: items that straddle the blocks' ends are read whole, and the
// folders, removed last to first, are found wherever they are.
TEST(ZipStaging, ALongRecordIsReadInPieces) {
    TempDir dir;
    const fs::path root = dir.path() / "data";
    std::string items;
    for (int folder = 0; folder < 20; ++folder) {
        const std::string made = "a/" + std::to_string(folder) + std::string(200, 'f');
        fs::create_directories(root / made);
        items += folderItem(made);
        for (int i = 0; i < 150; ++i) {
            const std::string path = made + "/.~orvzip9_" + std::to_string(i) + ".tmp";
            writeFile(root / path, "temporary");
            items += temporaryItem(path);
        }
    }
    // Folders in thousands, nested three deep, so that a folder and the one made in it
    // are recorded far apart, across the groups the folders are worked on in.
    for (int i = 0; i < 3000; ++i) {
        const std::string made = "a/x" + std::to_string(i);
        fs::create_directories(root / made / "y/z");
        items += folderItem(made) + folderItem(made + "/y") + folderItem(made + "/y/z");
    }
    ASSERT_GT(items.size(), 2u * 256 * 1024);
    deadRecord(root, items + "ta/0"); // and one a kill cut short
    const ZipRecovery recovery = recoverInterruptedRuns(root.string());
    EXPECT_EQ(recovery.temporaries, 3000u);
    EXPECT_TRUE(recovery.kept.empty());
    EXPECT_EQ(pathsBelow(root), std::vector<std::string>{"a"});
}

// What a recovery tells its listener, and when: of each record before any of its items is
// acted on (how many it holds, whether its run had every file in place), then how far it
// has come, never going back, and last that all its items are settled.
TEST(ZipStaging, TheListenerHearsOfARecordBeforeItsWorkAndOfItsEnd) {
    struct Heard final : ZipRecoveryListener {
        explicit Heard(fs::path root) : root(std::move(root)) {}
        void recordStarted(const fs::path& record, std::uint64_t count, bool marked) override {
            started.push_back(record);
            items = count;
            allMoved = marked;
            leftAtStart = stagingLeftovers(root).size();
            pathsAtStart = pathsBelow(root).size();
        }
        void recordProgressed(std::uint64_t done, std::uint64_t count) override {
            EXPECT_EQ(count, items);
            progress.push_back(done);
        }
        fs::path root;
        std::vector<fs::path> started;
        std::uint64_t items = 0;
        bool allMoved = false;
        std::size_t leftAtStart = 0, pathsAtStart = 0;
        std::vector<std::uint64_t> progress;
    };
    for (const bool marked : {false, true}) {
        SCOPED_TRACE(marked ? "marked" : "not marked");
        TempDir dir;
        const fs::path root = dir.path() / "data";
        std::string items;
        std::uint64_t count = 0;
        for (int i = 0; i < 600; ++i) {
            const std::string made = "a/x" + std::to_string(i);
            const std::string temporary = made + "/y/.~orvzip9_" + std::to_string(i) + ".tmp";
            writeFile(root / temporary, "temporary");
            items += folderItem(made) + folderItem(made + "/y") + temporaryItem(temporary);
            count += 3;
        }
        if (marked) {
            items += kAllMoved;
            ++count;
        }
        const fs::path record = deadRecord(root, items);
        const std::size_t paths = pathsBelow(root).size();
        Heard heard(root);

        const ZipRecovery recovery = recoverInterruptedRuns(root.string(), ZipStagingRecord::kMostItems, &heard);
        EXPECT_EQ(recovery.temporaries, 600u);
        EXPECT_EQ(heard.started, std::vector<fs::path>{record});
        EXPECT_EQ(heard.items, count);
        EXPECT_EQ(heard.allMoved, marked);
        EXPECT_EQ(heard.leftAtStart, 601u) << "leftovers went before the record was told of";
        EXPECT_EQ(heard.pathsAtStart, paths);
        ASSERT_FALSE(heard.progress.empty());
        EXPECT_TRUE(std::is_sorted(heard.progress.begin(), heard.progress.end()));
        EXPECT_EQ(heard.progress.back(), count);
        EXPECT_EQ(pathsBelow(root).size(), marked ? 1u + 1200u : 1u) << "a marked run keeps its folders";
    }
}

// A writing run finishes what killed runs left in its folder first, unless its caller
// did so itself just before: then a record left for later is read once, by the caller.
TEST(ZipStaging, ARunRecoversItsFolderUnlessToldItsCallerDid) {
    for (const bool recovers : {true, false}) {
        SCOPED_TRACE(recovers ? "recovering" : "told not to");
        TempDir dir;
        const fs::path root = dir.path() / "data";
        writeFile(root / "a/.~orvzip9_1.tmp", "a killed run's temporary");
        const fs::path record = deadRecord(root, temporaryItem("a/.~orvzip9_1.tmp"));
        testing::writeRawArchive(dir / "a.zip", {{"b/new.txt", "new"}});
        const auto reader = ZipReader::openFile(dir / "a.zip");
        if (!recovers) reader->setRecoversInterruptedRuns(false);

        EXPECT_TRUE(reader->run(ZipRunMode::extractAllOrNothing, root.string(), nullptr).ok());
        EXPECT_EQ(readFile(root / "b/new.txt"), "new");
        EXPECT_EQ(fs::exists(record), !recovers);
        EXPECT_EQ(fs::exists(root / "a/.~orvzip9_1.tmp"), !recovers);
    }
}

// Old files and new ones; the rename of one target is refused (a bind mount over it).
class RefusedRename : public ::testing::TestWithParam<std::size_t> {};

TEST_P(RefusedRename, PutsEveryReplacedFileBackAndRemovesEveryNewOne) {
    ORV_TEST_IN_PRIVATE_MOUNTS();
    constexpr std::size_t kFiles = 800;
    TempDir dir;
    const fs::path root = dir.path() / "data";
    std::vector<RawEntry> entries;
    for (std::size_t i = 0; i < kFiles; ++i) {
        // Two in three replace a file; the rest are new, a third of those in new folders.
        const bool replaces = i % 3 != 2 || i == GetParam();
        const std::string folder =
            replaces || i % 9 != 8 ? "m/s" + std::to_string(i % 7) : "m/new" + std::to_string(i % 4);
        const std::string name = folder + "/f" + std::to_string(i) + ".geo";
        if (replaces) writeFile(root / name, "old " + std::to_string(i));
        entries.push_back({name, "new " + std::to_string(i)});
    }
    testing::writeRawArchive(dir / "a.zip", entries);
    const auto before = snapshot(root);
    const std::string busy = (root / entries[GetParam()].name).string();
    writeFile(dir / "mounted", "mounted");
    ASSERT_EQ(::mount((dir / "mounted").c_str(), busy.c_str(), nullptr, MS_BIND, nullptr), 0) << std::strerror(errno);

    const auto reader = ZipReader::openFile(dir / "a.zip");
    const ZipRunReport report = reader->run(ZipRunMode::extractAllOrNothing, root.string(), nullptr);
    ::umount(busy.c_str());

    ASSERT_EQ(report.failures.size(), 1u);
    const std::string& message = report.failures.front().message;
    EXPECT_TRUE(message.starts_with("Cannot create file \"" + busy + "\". ")) << message;
    EXPECT_GT(message.size(), ("Cannot create file \"" + busy + "\". ").size()) << "no reason given";
    EXPECT_EQ(snapshot(root), before);
    EXPECT_EQ(stagingLeftovers(root), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(FirstMiddleLast, RefusedRename, ::testing::Values(0u, 400u, 799u));

// The calls by which a move thread replaces a file, and those that start a thread.
#ifdef SYS_link
const std::initializer_list<long> kMoveCalls = {SYS_clone, SYS_clone3,   SYS_link,     SYS_linkat,
                                                SYS_rename, SYS_renameat, SYS_renameat2};
#else
const std::initializer_list<long> kMoveCalls = {SYS_clone, SYS_clone3, SYS_linkat, SYS_renameat, SYS_renameat2};
#endif

bool startsAThread(long number) { return number == SYS_clone || number == SYS_clone3; }

// The paths a held link or rename names.
std::vector<std::string> pathsOf(const testing::SyscallGate::Call& call) {
    const auto text = [&](std::size_t i) { return testing::SyscallGate::textArgument(call, i); };
#ifdef SYS_link
    if (call.number == SYS_link || call.number == SYS_rename) return {text(0), text(1)};
#endif
    return {text(1), text(3)};
}

// Three move threads, each held at the gate at its first file until all three hold one:
// so each tried its file before any failure was known. The first of them took the first
// batch (the mover is held starting the second thread until then). They are let go one by
// one, each once the one before has ended: another thread first, the first batch's second,
// the mover last. Returns the files the threads held, in the order let go.
std::vector<std::string> moveThreadsInTurn(testing::SyscallGate& gate, const std::vector<std::string>& files) {
    using Call = testing::SyscallGate::Call;
    std::vector<Call> held;
    std::set<pid_t> released;
    std::optional<Call> secondStart;
    std::size_t starts = 0, threads = 0;
    std::vector<std::string> order;
    const auto fileOf = [&](const Call& call) {
        for (const std::string& path : pathsOf(call))
            if (std::find(files.begin(), files.end(), path) != files.end()) return path;
        return std::string("<none>");
    };
    const auto letGo = [&](const Call& call) {
        order.push_back(fileOf(call));
        released.insert(call.thread);
        gate.letThrough(call);
    };
    const auto awaitEnd = [&](pid_t thread) {
        const int end = testing::threadEndDescriptor(thread);
        if (end < 0 && errno == ESRCH) return; // ended already
        ASSERT_GE(end, 0) << std::strerror(errno);
        while (const auto call = gate.next(end)) gate.letThrough(*call); // only threads let go call now
        ::close(end);
    };
    while (const auto call = gate.next()) {
        if (startsAThread(call->number)) {
            if (++starts == 2 && held.empty()) secondStart = *call;
            else gate.letThrough(*call);
            continue;
        }
        if (released.contains(call->thread)) {
            gate.letThrough(*call);
            continue;
        }
        held.push_back(*call);
        if (secondStart) gate.letThrough(*std::exchange(secondStart, std::nullopt));
        if (call->thread == gate.watchedThread()) threads = 1 + starts;
        if (held.size() != threads) continue;
        const auto mover = std::find_if(held.begin(), held.end(),
                                        [&](const Call& c) { return c.thread == gate.watchedThread(); });
        if (threads != 3 || mover == held.begin()) {
            ADD_FAILURE() << (threads != 3 ? "the move ran on " + std::to_string(threads) + " threads, not the three given"
                                           : std::string("the mover took the first batch"));
            for (const Call& c : held) letGo(c);
            continue;
        }
        const Call first = held.front();
        const Call other = held[mover == held.begin() + 1 ? 2 : 1];
        letGo(other);
        awaitEnd(other.thread);
        letGo(first);
        awaitEnd(first.thread);
        letGo(*mover);
    }
    return order;
}

// When several threads of the move meet refused files at once, the report names the first
// in the order added (archive order), whichever thread failed first or last.
TEST(ZipStaging, TheFirstRefusalInArchiveOrderIsReportedWhateverTheThreadsTiming) {
    ORV_TEST_IN_PRIVATE_MOUNTS();
    if (const int probe = testing::threadEndDescriptor(static_cast<pid_t>(::syscall(SYS_gettid))); probe >= 0)
        ::close(probe);
    else
        GTEST_SKIP() << "no descriptor for a thread's end here: " << std::strerror(errno);
    constexpr std::size_t kFiles = 96; // enough batches for three threads
    TempDir dir;
    const fs::path root = dir.path() / "data";
    std::vector<std::string> files;
    for (std::size_t i = 0; i < kFiles; ++i) {
        files.push_back((root / ("f" + std::to_string(i) + ".geo")).string());
        writeFile(files.back(), "old " + std::to_string(i));
    }
    const auto before = snapshot(root);
    ZipStagedFiles staged;
    std::optional<ZipStagingRecord> record(std::in_place, root);
    for (std::size_t i = 0; i < kFiles; ++i) {
        auto file = std::make_unique<ZipFileOutput>(files[i], ZipFileOutput::Target::checked, &*record);
        const std::string data = "new " + std::to_string(i);
        ASSERT_TRUE(file->write(data.data(), data.size()));
        ASSERT_TRUE(file->finish(0, nullptr));
        staged.add(std::move(file));
    }
    // Every file refused, so each thread fails at the first it takes.
    writeFile(dir / "mounted", "mounted");
    for (const std::string& file : files)
        ASSERT_EQ(::mount((dir / "mounted").c_str(), file.c_str(), nullptr, MS_BIND, nullptr), 0) << std::strerror(errno);

    testing::SyscallGate gate;
    bool moved = true;
    std::string message;
    std::thread mover([&] {
        if (gate.closeOnThisThread(kMoveCalls)) moved = staged.moveIntoPlace(3, &message);
        gate.finish();
    });
    const std::vector<std::string> order = gate.closed() ? moveThreadsInTurn(gate, files) : std::vector<std::string>{};
    mover.join();
    for (const std::string& file : files) ::umount(file.c_str());
    record.reset(); // the staged files went already
    if (!gate.closed()) GTEST_SKIP() << gate.why();

    ASSERT_EQ(order.size(), 3u);
    EXPECT_EQ(order[1], files.front()) << "the first batch's thread failed second";
    EXPECT_NE(order[0], files.front());
    EXPECT_NE(order[2], files.front());
    EXPECT_FALSE(moved);
    EXPECT_EQ(message, "Cannot create file \"" + files.front() + "\". " + std::strerror(EXDEV));
    EXPECT_EQ(snapshot(root), before);
}

// Where the file system gives a file no further link (its limit reached here; FAT has
// none at all), the old file itself steps aside, and the very same file comes back when a
// later rename is refused.
TEST(ZipStaging, AFileThatTakesNoFurtherLinkIsMovedAsideAndPutBack) {
    ORV_TEST_IN_PRIVATE_MOUNTS();
    TempDir dir;
    const fs::path root = dir.path() / "data";
    const fs::path full = root / "a/full.txt", busy = root / "a/busy.txt";
    writeFile(full, "old full");
    writeFile(busy, "old busy");
    fs::create_directories(dir.path() / "links");
    constexpr int kEnough = 70000; // above ext4's limit of 65,000
    int made = 0;
    while (made < kEnough && ::link(full.c_str(), (dir.path() / "links" / std::to_string(made)).c_str()) == 0) ++made;
    if (made == kEnough || errno != EMLINK) GTEST_SKIP() << "no limit of links reached here";
    const auto linksBefore = fs::hard_link_count(full);
    struct stat before {};
    ASSERT_EQ(::stat(full.c_str(), &before), 0);
    testing::writeRawArchive(dir / "a.zip", {{"a/full.txt", "new full"}, {"a/busy.txt", "new busy"}});
    writeFile(dir / "mounted", "mounted");
    ASSERT_EQ(::mount((dir / "mounted").c_str(), busy.c_str(), nullptr, MS_BIND, nullptr), 0) << std::strerror(errno);

    const ZipRunReport report =
        ZipReader::openFile(dir / "a.zip")->run(ZipRunMode::extractAllOrNothing, root.string(), nullptr);
    ::umount(busy.c_str());

    ASSERT_EQ(report.failures.size(), 1u);
    EXPECT_TRUE(report.failures.front().message.starts_with("Cannot create file \"" + busy.string() + "\". "));
    struct stat after {};
    ASSERT_EQ(::stat(full.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(fs::hard_link_count(full), linksBefore);
    EXPECT_EQ(readFile(full), "old full");
    EXPECT_EQ(readFile(busy), "old busy");
    EXPECT_EQ(stagingLeftovers(root), std::vector<std::string>{});
}

// The old file stepped aside (it takes no further link), then its replacement's rename is
// refused (a mount over the temporary): the undo gives the name back its very file, of
// which the backup was the only copy.
TEST(ZipStaging, AFileMovedAsideComesBackWhenItsReplacementIsRefused) {
    ORV_TEST_IN_PRIVATE_MOUNTS();
    TempDir dir;
    const fs::path root = dir.path() / "data";
    const fs::path full = root / "a/full.txt";
    writeFile(full, "old full");
    fs::create_directories(dir.path() / "links");
    constexpr int kEnough = 70000; // above ext4's limit of 65,000
    int made = 0;
    while (made < kEnough && ::link(full.c_str(), (dir.path() / "links" / std::to_string(made)).c_str()) == 0) ++made;
    if (made == kEnough || errno != EMLINK) GTEST_SKIP() << "no limit of links reached here";
    struct stat before {};
    ASSERT_EQ(::stat(full.c_str(), &before), 0);
    {
        ZipStagingRecord record(root);
        auto file = std::make_unique<ZipFileOutput>(full.string(), ZipFileOutput::Target::checked, &record);
        ASSERT_TRUE(file->write("new full", 8));
        ASSERT_TRUE(file->finish(0, nullptr));
        std::vector<std::string> temporaries;
        for (const std::string& path : stagingLeftovers(root))
            if (path.ends_with(".tmp")) temporaries.push_back((root / path).string());
        ASSERT_EQ(temporaries.size(), 1u);
        writeFile(dir / "mounted", "mounted");
        ASSERT_EQ(::mount((dir / "mounted").c_str(), temporaries.front().c_str(), nullptr, MS_BIND, nullptr), 0)
            << std::strerror(errno);
        ZipStagedFiles staged;
        staged.add(std::move(file));
        std::string message;
        EXPECT_FALSE(staged.moveIntoPlace(1, &message));
        EXPECT_TRUE(message.starts_with("Cannot create file \"" + full.string() + "\". ")) << message;
        ::umount(temporaries.front().c_str());
        fs::remove(temporaries.front());
    }
    ASSERT_TRUE(fs::exists(full)) << "the old file's only copy went";
    struct stat after {};
    ASSERT_EQ(::stat(full.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(readFile(full), "old full");
    EXPECT_EQ(stagingLeftovers(root), std::vector<std::string>{});
}

} // namespace
} // namespace orv
