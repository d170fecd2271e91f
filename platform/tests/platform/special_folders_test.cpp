// Special folders follow the environment at every call and never create anything.
#include "platform/core/special_folders.h"
#include "testing/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

namespace orv::platform {
namespace {

using orv::testing::ScopedEnv;
using orv::testing::TempDir;

// Each case sets one variable on top of HOME=/h with the seven others cleared. A trailing slash is
// dropped, and an empty value falls back just like an unset one. Each temp variable is honoured
// when it is the only one set, and with none set the cache folder under HOME is used.
TEST(SpecialFolders, FollowTheEnvironmentTable) {
    struct Case {
        const char* variable;
        const char* value;
        std::function<std::string()> folder;
        const char* expected;
    };
    // Every case starts from HOME=/h and nothing else set.
    const Case cases[] = {
        {"HOME", "/h", userProfileFolder, "/h"},
        {"HOME", "/h/", userProfileFolder, "/h"},
        {"XDG_DATA_HOME", "/data/", userAppDataFolder, "/data"},
        {"XDG_DATA_HOME", "", userAppDataFolder, "/h/.local/share"}, // empty counts as unset
        {"ORV_COMMON_APPDATA", "/common", commonAppDataFolder, "/common"},
        {"XDG_DOCUMENTS_DIR", "/docs", documentsFolder, "/docs"},
        {"XDG_DOCUMENTS_DIR", nullptr, documentsFolder, "/h"},
        {"TMPDIR", "/t1", tempFolder, "/t1"},
        {"TEMP", "/t2", tempFolder, "/t2"},
        {"TMP", "/t3", tempFolder, "/t3"},
        {"XDG_CACHE_HOME", "/cache", tempFolder, "/cache"},
        {"TMP", nullptr, tempFolder, "/h/.cache"},
    };
    const char* all[] = {"XDG_DATA_HOME", "ORV_COMMON_APPDATA", "XDG_DOCUMENTS_DIR", "TMPDIR",
                         "TEMP",          "TMP",                "XDG_CACHE_HOME"};
    for (const auto& c : cases) {
        // ScopedEnv objects are destroyed in reverse order, so `set`, then `cleared`, then `home`
        // restore the environment for the next case.
        ScopedEnv home("HOME", "/h");
        std::vector<std::unique_ptr<ScopedEnv>> cleared;
        // All seven are unset for this case, so only the one variable under test can affect the
        // result.
        for (const char* name : all) cleared.push_back(std::make_unique<ScopedEnv>(name, nullptr));
        ScopedEnv set(c.variable, c.value);
        EXPECT_EQ(c.folder(), c.expected) << c.variable << "=" << (c.value ? c.value : "(unset)");
    }
}

TEST(SpecialFolders, FallBackWithoutCreatingAnything) {
    TempDir dir;
    const std::string home = dir / "no-such-home";
    ScopedEnv setHome("HOME", home.c_str());
    ScopedEnv common("ORV_COMMON_APPDATA", nullptr);
    ScopedEnv data("XDG_DATA_HOME", nullptr);
    const std::string commonFolder = commonAppDataFolder();
    // The common folder is /var/lib only when that folder is writable. Otherwise it is HOME's
    // .local/share, so either answer passes depending on the machine.
    EXPECT_TRUE(commonFolder == "/var/lib" ? isWritableFolder("/var/lib") : commonFolder == home + "/.local/share");
    // Every folder function is called with a HOME that does not exist, and none of them may create
    // it.
    for (auto folder : {userProfileFolder, userAppDataFolder, documentsFolder, tempFolder}) folder();
    EXPECT_FALSE(std::filesystem::exists(home));

    // With HOME unset, the account's home is used instead, and it must never be empty or "/".
    ScopedEnv noHome("HOME", nullptr);
    const std::string account = userProfileFolder(); // the account's home, never "/"
    EXPECT_FALSE(account.empty());
    EXPECT_NE(account, "/");
}

// Only an existing folder qualifies; a regular file, a missing path and the empty string all give
// false.
TEST(SpecialFolders, WritableFolderTest) {
    TempDir dir;
    orv::testing::writeFile(dir / "file", "");
    EXPECT_TRUE(isWritableFolder(dir.path().string()));
    EXPECT_FALSE(isWritableFolder(dir / "file"));
    EXPECT_FALSE(isWritableFolder(dir / "missing"));
    EXPECT_FALSE(isWritableFolder(""));
}

} // namespace
} // namespace orv::platform
