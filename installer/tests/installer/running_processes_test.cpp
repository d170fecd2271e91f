// Running processes and files in use, with real processes and real locks.
#include <gtest/gtest.h>

#include <filesystem>

#include "installer/engine/detection/running_processes.h"
#include "platform/core/files.h"
#include "testing/child_process.h"
#include "testing/private_mounts.h"
#include "testing/temp_dir.h"

namespace orv::installer::testing {
namespace {

namespace fs = std::filesystem;
using orv::testing::LockHolder;
using orv::testing::RenamedSleep;
using orv::testing::ScopedEnv;
using orv::testing::TempDir;
using orv::testing::writeFile;

// In a process table of its own: tests beside it (and anything else on the machine) may
// run a program of the same name.
TEST(RunningProcesses, ARunningTabloMakesItsThreeApplicationsRun) {
    ORV_TEST_WITH_OWN_PROCESSES();
    TempDir folder;
    // The loop streams each code into the failure message, so a failure names which of the three
    // was already reported running before the child started.
    for (const char* code : {"LD", "LDK6SE", "LDK6EXP"}) EXPECT_FALSE(IsApplicationRunning(code)) << code;
    // RenamedSleep starts a child whose program file is named Tablo.EXE inside the temp folder;
    // the assertions below depend on that single program name covering all three codes.
    RenamedSleep tablo(folder / "Tablo.EXE");
    ASSERT_TRUE(tablo.started);
    EXPECT_TRUE(IsApplicationRunning("LD"));
    EXPECT_TRUE(IsApplicationRunning("LDK6SE"));
    EXPECT_TRUE(IsApplicationRunning("LDK6EXP"));
    EXPECT_FALSE(IsApplicationRunning("ld")) << "codes compare exactly";
    EXPECT_FALSE(IsApplicationRunning("LC"));
    EXPECT_FALSE(IsApplicationRunning("LS")) << "no program name: never running";
    // With the second argument true the whole path must match, so a program of the same name in
    // another folder does not count, as the next line shows.
    EXPECT_TRUE(IsProcessRunning(tablo.program, true));
    EXPECT_FALSE(IsProcessRunning(folder / "other/Tablo.EXE", true));
    tablo.child.stop();
    EXPECT_FALSE(IsApplicationRunning("LD")) << "a fresh list at every call";
}

TEST(RunningProcesses, ListFileTable) {
    TempDir folder;
    // The list mixes a Unix path, a Windows path with backslashes and a drive-relative path; each
    // entry is matched by its last component unless a full path is asked for.
    writeFile(folder / "processes", "/opt/lumo/bin/Cart.Exe\nC:\\Program Files\\OSS\\BIN\\OSS.EXE\nD:mig.exe\n/usr/bin/bash\n");
    // ScopedEnv points the process list at this file for this test only, so no live process table
    // is read.
    ScopedEnv list("ORV_PROCESS_LIST_FILE", (folder / "processes").c_str());
    struct Case {
        const char* name;
        bool fullPath;
        bool running;
    };
    const Case cases[] = {
        {"cart.exe", false, true},
        {"oss.exe", false, true},
        {"mig.exe", false, true},
        {"tablo.exe", false, false},
        {"/opt/lumo/bin/cart.exe", true, true},
        {"cart.exe", true, false},
        {"C:/Program Files/OSS/bin/oss.exe", true, true},
        {"bash", false, true},
        {"bas", false, false},
    };
    // Traced: "cart.exe" without full path matches "/opt/lumo/bin/Cart.Exe" by name ignoring case;
    // with full path the bare name fails; "C:/Program Files/OSS/bin/oss.exe" matches the backslash
    // entry; "bas" fails because names compare whole, not by prefix.
    for (const Case& c : cases) EXPECT_EQ(IsProcessRunning(c.name, c.fullPath), c.running) << c.name;
    EXPECT_TRUE(IsApplicationRunning("LC"));
    EXPECT_TRUE(IsApplicationRunning("OSS"));
    EXPECT_TRUE(IsApplicationRunning("MIG"));
    EXPECT_FALSE(IsApplicationRunning("INTERIO"));

    writeFile(folder / "processes", "/opt/lumo/bin/interio.exe\n");
    EXPECT_TRUE(IsApplicationRunning("INTERIO")) << "a fresh list at every call";
    // After the rewrite the list holds only interio.exe, so an earlier match cannot linger.
    EXPECT_FALSE(IsApplicationRunning("LC"));
}

TEST(FilesInUse, ShaperAndAdrwBelowTheInstallFolder) {
    TempDir app;
    // No file under bin yet: a missing file is reported as not in use.
    EXPECT_FALSE(IsShaperInUse(app.path().string())) << "missing file";
    writeFile(app / "bin/shaper.exe", "x");
    writeFile(app / "bin/adrw.arx", "x");
    EXPECT_FALSE(IsShaperInUse(app.path().string()));
    // A trailing slash on the folder is accepted.
    EXPECT_FALSE(IsAdrwInUse(app.path().string() + "/"));

    // A read-only file counts as in use.
    ASSERT_TRUE(platform::setReadOnly(app / "bin/shaper.exe", true));
    EXPECT_TRUE(IsShaperInUse(app.path().string())) << "read-only";

    // LockHolder holds the lock from a separate process until stop().
    LockHolder locker(app / "bin/adrw.arx");
    ASSERT_TRUE(locker.started);
    EXPECT_TRUE(IsAdrwInUse(app.path().string())) << "locked by another process";
    locker.stop();
    EXPECT_FALSE(IsAdrwInUse(app.path().string()));
    EXPECT_FALSE(IsShaperInUse("")) << "an empty folder is never probed";
}

TEST(FilesInUse, NamesAreFoundIgnoringCase) {
    TempDir app;
    // Folder and file are spelled differently from the lowercase bin/shaper.exe above, and the
    // lookup still finds them.
    writeFile(app / "BIN/Shaper.EXE", "x");
    ASSERT_TRUE(platform::setReadOnly(app / "BIN/Shaper.EXE", true));
    EXPECT_TRUE(IsShaperInUse(app.path().string()));
}

} // namespace
} // namespace orv::installer::testing
