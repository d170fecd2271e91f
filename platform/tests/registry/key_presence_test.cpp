// Keys held by a hive whatever their access, and the 64-bit machine test built on it.
#include "platform/registry/key_presence.h"

#include <gtest/gtest.h>

#include "testing/temp_dir.h"

namespace orv::platform {
namespace {

using orv::testing::ScopedEnv;
using orv::testing::TempDir;
using orv::testing::writeFile;

// One machine hive per case: name labels the trace, hive is the key text written after the
// REGEDIT4 header (null writes no file at all), and wow64 is what isWow64 must return.
struct MachineCase {
    const char* name;
    const char* hive;
    bool wow64;
};

// Only SOFTWARE\Wow6432Node directly under HKEY_LOCAL_MACHINE counts, in any letter case; the same
// name under Classes does not, and a deny-all marker on the key still counts as present.
TEST(KeyPresence, SixtyFourBitMachineHasWow6432Node) {
    const MachineCase cases[] = {
        {"32-bit", "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft]\r\n", false},
        {"64-bit", "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Wow6432Node\\Microsoft]\r\n", true},
        {"other case", "[HKEY_LOCAL_MACHINE\\software\\WOW6432NODE]\r\n", true},
        {"refused", "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Wow6432Node]\r\n; orv-access: deny-all\r\n", true},
        {"elsewhere", "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Classes\\Wow6432Node]\r\n", false},
        {"no hive", nullptr, false},
    };
    for (const MachineCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own folder with ORV_REGISTRY_DIR pointing at it, so no hive from an
        // earlier case is seen.
        TempDir dir;
        ScopedEnv env("ORV_REGISTRY_DIR", dir.path().c_str());
        if (c.hive) writeFile(dir / "machine.reg", std::string("REGEDIT4\r\n\r\n") + c.hive);
        EXPECT_EQ(isWow64(), c.wow64);
    }
}

// keyPresent takes a path with or without a leading or trailing backslash, in any case; a deny-all
// key is present, while a path that names no key, including the empty one, is not.
TEST(KeyPresence, RefusedKeyIsPresentMissingIsNot) {
    TempDir dir;
    ScopedEnv env("ORV_REGISTRY_DIR", dir.path().c_str());
    writeFile(dir / "machine.reg", "REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\A\\Denied]\r\n; orv-access: deny-all\r\n\r\n"
                                   "[HKEY_LOCAL_MACHINE\\A\\Open]\r\n");
    EXPECT_TRUE(keyPresent(RootKey::LocalMachine, "\\A\\Denied"));
    EXPECT_TRUE(keyPresent(RootKey::LocalMachine, "A\\open\\"));
    EXPECT_FALSE(keyPresent(RootKey::LocalMachine, "A\\Missing"));
    // Denied has no subkeys in the file, so a path below it is absent, not refused.
    EXPECT_FALSE(keyPresent(RootKey::LocalMachine, "A\\Denied\\Below"));
    EXPECT_FALSE(keyPresent(RootKey::LocalMachine, ""));
}

} // namespace
} // namespace orv::platform
