// Running processes and files in use, with real processes: a renamed copy of sleep, a lock
// held by flock(1) in a child, read-only and missing files, and the list file tests use.
#include "platform/core/files.h"
#include "platform/core/running_processes.h"
#include "testing/child_process.h"
#include "testing/temp_dir.h"

#include <gmock/gmock.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace orv::platform {
namespace {

using orv::testing::LockHolder;
using orv::testing::readFile;
using orv::testing::RenamedSleep;
using orv::testing::ScopedEnv;
using orv::testing::TempDir;
using orv::testing::writeFile;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Not;

// RenamedSleep runs sleep under a new program path; the list must hold that path and this test's
// own executable, and must drop the path once the child is stopped.
TEST(RunningProcesses, ListTheProgramOfEveryProcess) {
    TempDir dir;
    // Not a name the installer's tests look for: they run beside this one.
    RenamedSleep planner(dir / "Planner.EXE");
    ASSERT_TRUE(planner.started);
    const auto programs = runningProcesses();
    EXPECT_THAT(programs, Contains(planner.program));
    EXPECT_THAT(programs, Contains(fs::read_symlink("/proc/self/exe").string()));
    planner.child.stop();
    EXPECT_THAT(runningProcesses(), Not(Contains(planner.program)));
}

// The file's lines are the list: CRLF and LF both end a line, the empty line is skipped and the
// last line needs no newline. A variable naming a missing file yields an empty list, not the
// system's.
TEST(RunningProcesses, ListFileReplacesTheSystemList) {
    TempDir dir;
    writeFile(dir / "list", "C:\\Prog\\Tablo.exe\r\n\r\n/opt/cart/bin/cart.exe\nlast");
    {
        // Scoped so the variable is restored before the next ScopedEnv sets it again.
        ScopedEnv list("ORV_PROCESS_LIST_FILE", (dir / "list").c_str());
        EXPECT_THAT(runningProcesses(), ElementsAre("C:\\Prog\\Tablo.exe", "/opt/cart/bin/cart.exe", "last"));
    }
    ScopedEnv missing("ORV_PROCESS_LIST_FILE", (dir / "missing").c_str());
    EXPECT_THAT(runningProcesses(), IsEmpty());
}

// The plain check counts a read-only file as in use; a missing file is not.
TEST(FileInUse, MissingPlainAndReadOnlyFiles) {
    TempDir dir;
    writeFile(dir / "plain", "x");
    writeFile(dir / "readonly", "x");
    fs::permissions(dir / "readonly", fs::perms(0444));
    EXPECT_FALSE(isFileInUse(dir / "missing"));
    EXPECT_FALSE(isFileInUse(dir / "plain"));
    EXPECT_TRUE(isFileInUse(dir / "readonly"));
}

TEST(FileInUse, ForWritingAlsoWhenTheUserMayNotWrite) {
    TempDir dir;
    struct Case {
        const char* name;
        uid_t owner;
        gid_t group;
        unsigned mode;
        bool inUse;
    };
    // Rights as the permission bits give them to this process's user, root too.
    const Case cases[] = {
        {"own", ::geteuid(), ::getegid(), 0644, false},
        {"own read-only", ::geteuid(), ::getegid(), 0444, true},
        {"another owner's", 65534, 65534, 0644, true},
        {"another owner's, writable by all", 65534, 65534, 0646, false},
        {"another owner's, writable by its group", 65534, ::getegid(), 0664, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = dir / c.name;
        writeFile(file, "x");
        ASSERT_EQ(::chown(file.c_str(), c.owner, c.group), 0);
        ASSERT_EQ(::chmod(file.c_str(), c.mode), 0);
        // isFileInUseForWriting weighs owner, group and other bits against this process's ids: the
        // own 0644 file is free, another owner's 0644 file is in use, and 0646, or 0664 with a
        // matching group, free it again.
        EXPECT_EQ(isFileInUseForWriting(file), c.inUse);
        // isFileInUse looks only at the owner write bit 0200: another owner's 0644 file has it and
        // so is not in use here, while 0444 lacks it.
        EXPECT_EQ(isFileInUse(file), (c.mode & 0200) == 0) << "the plain test only knows the attribute";
    }
    EXPECT_FALSE(isFileInUseForWriting(dir / "missing"));
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0644), 0);
    // A fifo isn't a regular file and gets the same answer as a missing one.
    EXPECT_FALSE(isFileInUseForWriting(dir / "fifo")) << "no regular file: missing";
}

TEST(FileInUse, LockHeldByAnotherProcess) {
    TempDir dir;
    const std::string file = dir / "locked.dat";
    writeFile(file, "x");
    // Until stop, the lock belongs to another process; after it, the same file must read as free.
    LockHolder holder(file);
    ASSERT_TRUE(holder.started);
    EXPECT_TRUE(isFileInUse(file));
    holder.stop();
    EXPECT_FALSE(isFileInUse(file));
}

TEST(FileInUse, RecordLockOfThisProcess) {
    TempDir dir;
    const std::string file = dir / "record.dat";
    writeFile(file, "x");
    const int fd = open(file.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    // Value-initialised, so l_start and l_len are zero and the write lock covers the whole file.
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    ASSERT_EQ(fcntl(fd, F_SETLK, &lock), 0);
    // The lock is this process's own, and the check must still see it.
    EXPECT_TRUE(isFileInUse(file));
    // Closing the descriptor drops the process's record lock, so the file is free again.
    close(fd);
    EXPECT_FALSE(isFileInUse(file));
}

TEST(FileInUse, ProgramOfARunningProcess) {
    TempDir dir;
    RenamedSleep planner(dir / "Planner.EXE");
    // The running program file counts as in use only while its process lives.
    EXPECT_TRUE(isFileInUse(planner.program));
    planner.child.stop();
    EXPECT_FALSE(isFileInUse(planner.program));
}

TEST(FileInUse, MappedFile) {
    TempDir dir;
    const std::string file = dir / "mapped.dat";
    writeFile(file, std::string(4096, 'x'));
    const int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    void* mapping = mmap(nullptr, 4096, PROT_READ, MAP_SHARED, fd, 0);
    // The descriptor is closed before the check, so only the mapping keeps the file in use; munmap
    // frees it.
    close(fd);
    ASSERT_NE(mapping, MAP_FAILED);
    EXPECT_TRUE(isFileInUse(file));
    munmap(mapping, 4096);
    EXPECT_FALSE(isFileInUse(file));
}

// A tree deletion that keeps files in use takes one look at the processes for the whole
// tree: a running program and a mapped file stay, whatever else is in the tree.
TEST(FileInUse, TreeDeletionKeepsProgramsAndMappedFiles) {
    TempDir dir;
    fs::create_directories(dir / "tree/bin");
    RenamedSleep planner(dir / "tree/bin/Planner.EXE");
    ASSERT_TRUE(planner.started);
    const std::string mapped = dir / "tree/data/mapped.dat";
    writeFile(mapped, std::string(4096, 'x'));
    writeFile(dir / "tree/data/free.dat", "");
    const int fd = open(mapped.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    void* mapping = mmap(nullptr, 4096, PROT_READ, MAP_SHARED, fd, 0);
    close(fd);
    ASSERT_NE(mapping, MAP_FAILED);

    // Keep mode leaves the running program and the mapped file, removes free.dat and returns false
    // because the tree is still there.
    EXPECT_FALSE(deleteTree(dir / "tree", dir.path(), FilesInUse::Keep));
    EXPECT_TRUE(fs::exists(planner.program));
    EXPECT_TRUE(fs::exists(mapped));
    EXPECT_FALSE(fs::exists(dir / "tree/data/free.dat"));
    munmap(mapping, 4096);
    planner.child.stop();
    // With the mapping gone and the child stopped, nothing is in use, so a second call removes the
    // whole tree and returns true.
    EXPECT_TRUE(deleteTree(dir / "tree", dir.path(), FilesInUse::Keep));
    EXPECT_FALSE(fs::exists(dir / "tree"));
}

// A program named in the list file counts as in use though nothing runs it; its neighbour in the
// same folder doesn't.
TEST(FileInUse, ProgramNamedInTheListFile) {
    TempDir dir;
    writeFile(dir / "bin/shaper.exe", "");
    writeFile(dir / "bin/other.exe", "");
    writeFile(dir / "list", dir / "bin/shaper.exe" + "\n");
    ScopedEnv list("ORV_PROCESS_LIST_FILE", (dir / "list").c_str());
    EXPECT_TRUE(isFileInUse(dir / "bin/shaper.exe"));
    EXPECT_FALSE(isFileInUse(dir / "bin/other.exe"));
}

// No temporary file of a copy is left beside the destination.
std::vector<std::string> entries(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    // directory_iterator gives no order, so names are sorted before comparison.
    std::sort(names.begin(), names.end());
    return names;
}

TEST(CopyFile, CopiesInBlocksWithModeAndTime) {
    TempDir dir;
    std::string content;
    // Numbers joined by commas until the content reaches 200000 bytes, so a copy that dropped or
    // repeated a part would differ.
    for (int i = 0; content.size() < 200000; ++i) content += std::to_string(i) + ",";
    writeFile(dir / "src/data.bin", content);
    fs::permissions(dir / "src/data.bin", fs::perms(0640));
    // A day back, so a copy that stamped the current time would fail the check below.
    const auto time = fs::last_write_time(dir / "src/data.bin") - std::chrono::hours(24);
    fs::last_write_time(dir / "src/data.bin", time);
    // The existing destination holds other content and must be replaced entirely.
    writeFile(dir / "dst/data.bin", "old and longer than nothing");

    ASSERT_TRUE(copyFile(dir / "src/data.bin", dir / "dst/data.bin"));
    EXPECT_EQ(readFile(dir / "dst/data.bin"), content);
    EXPECT_EQ(fs::status(dir / "dst/data.bin").permissions(), fs::perms(0640));
    EXPECT_EQ(fs::last_write_time(dir / "dst/data.bin"), time);
    // new.bin didn't exist before, so copyFile must create a destination as well as replace one.
    ASSERT_TRUE(copyFile(dir / "src/data.bin", dir / "dst/new.bin"));
    EXPECT_THAT(entries(dir.path() / "dst"), ElementsAre("data.bin", "new.bin"));
}

// A folder holding a read-only file, a file another process holds a lock on, and a folder.
struct BusyFolder {
    // The lock is taken last, after every file exists; holder is optional so a test can stop it
    // early, as DeleteFile does.
    BusyFolder() {
        writeFile(dir / "readonly", "old");
        fs::permissions(dir / "readonly", fs::perms(0444));
        writeFile(dir / "locked", "old");
        fs::create_directories(dir / "folder");
        holder.emplace(dir / "locked");
        EXPECT_TRUE(holder->started);
    }
    // dir is declared before holder, so holder is destroyed first and the lock goes before the
    // folder is removed.
    TempDir dir;
    std::optional<LockHolder> holder;
};

// Each refusal leaves every file as it was: a read-only or locked destination, a folder, the
// source itself, a missing source and a destination whose folder doesn't exist.
TEST(CopyFile, RefusesAndLeavesTheDestination) {
    BusyFolder busy;
    const TempDir& dir = busy.dir;
    writeFile(dir / "src", "new");

    EXPECT_FALSE(copyFile(dir / "src", dir / "readonly"));
    EXPECT_FALSE(copyFile(dir / "src", dir / "locked"));
    EXPECT_FALSE(copyFile(dir / "src", dir / "folder"));
    EXPECT_FALSE(copyFile(dir / "src", dir / "src"));
    EXPECT_FALSE(copyFile(dir / "missing", dir / "new"));
    EXPECT_FALSE(copyFile(dir / "src", dir / "no/folder/new"));
    EXPECT_EQ(readFile(dir / "readonly"), "old");
    EXPECT_EQ(readFile(dir / "locked"), "old");
    EXPECT_EQ(readFile(dir / "src"), "new");
    // locked.ready is in the listing though no test writes it; nothing else may be, so no
    // temporary survives a refused copy.
    EXPECT_THAT(entries(dir.path()), ElementsAre("folder", "locked", "locked.ready", "readonly", "src"));
}

// deleteFile removes only a free regular file; once the holder stops, the locked file can go too.
TEST(DeleteFile, DeletesOnlyWhatIsFree) {
    BusyFolder busy;
    const TempDir& dir = busy.dir;
    writeFile(dir / "plain", "x");

    EXPECT_TRUE(deleteFile(dir / "plain"));
    EXPECT_FALSE(deleteFile(dir / "readonly"));
    EXPECT_FALSE(deleteFile(dir / "locked"));
    EXPECT_FALSE(deleteFile(dir / "folder"));
    EXPECT_FALSE(deleteFile(dir / "missing"));
    EXPECT_THAT(entries(dir.path()), ElementsAre("folder", "locked", "locked.ready", "readonly"));
    busy.holder->stop();
    EXPECT_TRUE(deleteFile(dir / "locked"));
}

} // namespace
} // namespace orv::platform
