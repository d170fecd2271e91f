// The registry's limits on hives: key names, value names and depth. A hive file beyond
// them is unreadable (moved aside, an empty hive used); no write goes beyond them; trees
// of any depth are freed and saved without recursion.
#include <pthread.h>

#include <algorithm>
#include <filesystem>

#include <gtest/gtest.h>

#include "platform/registry/hive_file.h"
#include "platform/registry/reg_script.h"
#include "platform/registry/registry.h"
#include "testing/temp_dir.h"

using namespace orv::platform;
using orv::testing::readFile;
using orv::testing::ScopedEnv;
using orv::testing::TempDir;
using orv::testing::writeFile;

namespace {

// The root name that every key line starts with, passed to both parseHive and formatHive.
constexpr const char* kRoot = "HKEY_CURRENT_USER";

std::string repeated(const std::string& part, std::size_t count) {
    std::string text;
    text.reserve(part.size() * count);
    for (std::size_t i = 0; i < count; ++i) text += part;
    return text;
}

// A hive with one key line "[HKEY_CURRENT_USER\" + path + "]" and one value.
std::string hiveWithKey(const std::string& path, const std::string& valueName = "v") {
    // Builds the REGEDIT4 header, a blank line, one key line, and one string value "x", all with
    // CRLF line ends.
    return "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\" + path + "]\r\n\"" + valueName + "\"=\"x\"\r\n";
}

// levels(3): repeated gives "\k\k\k", and substr(1) drops the first backslash to give "k\k\k". The
// depth must be at least 1, because substr(1) on an empty string throws std::out_of_range.
std::string levels(std::size_t depth) { return repeated("\\k", depth).substr(1); }

struct LimitCase {
    const char* what;
    std::string hive;
    bool readable;
};

TEST(HiveLimits, ParserTakesWhatTheRegistryAllowsAndNothingBeyond) {
    const std::string umlaut = "\xC3\xA4";          // one UTF-16 unit in two bytes
    const std::string emoji = "\xF0\x9F\x98\x80";   // two UTF-16 units in four bytes
    // The name limits count UTF-16 units, not bytes. 255 umlauts are 510 bytes but only 255 units,
    // so they pass; 128 emoji are 256 units, one over. The "deep down" case shows that every path
    // segment is checked, not only the first.
    const LimitCase cases[] = {
        {"key name of 255", hiveWithKey(std::string(255, 'n')), true},
        {"key name of 256", hiveWithKey(std::string(256, 'n')), false},
        {"255 two-byte characters", hiveWithKey(repeated(umlaut, 255)), true},
        {"128 surrogate pairs", hiveWithKey(repeated(emoji, 128)), false},
        {"long name deep down", hiveWithKey("a\\b\\" + std::string(256, 'n')), false},
        {"512 levels", hiveWithKey(levels(512)), true},
        {"513 levels", hiveWithKey(levels(513)), false},
        {"value name of 16383", hiveWithKey("k", std::string(16383, 'v')), true},
        {"value name of 16384", hiveWithKey("k", std::string(16384, 'v')), false},
    };
    for (const LimitCase& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.readable) {
            // Only readable hives take the round trip back through formatHive.
            const auto tree = parseHive(c.hive, kRoot);
            // What was read can be saved and read again.
            EXPECT_NO_THROW(parseHive(formatHive(*tree, kRoot), kRoot));
        } else {
            EXPECT_THROW(parseHive(c.hive, kRoot), orv::ERegScriptError);
        }
    }
}

TEST(HiveLimits, TreeFarDeeperThanTheLimitIsFreedWithoutRecursion) {
    // Deep enough to overflow any stack when freed recursively.
    auto root = std::make_unique<RegKey>();
    RegKey* key = root.get();
    // Each step descends into the key just made, building a single chain 400,000 levels deep.
    for (int i = 0; i < 400000; ++i) key = &key->ensureSubkey("k");
    // The bottom key alone is restricted, so anyRestriction has to walk the whole chain to answer
    // true.
    key->setAccess(KeyAccess::DenyWrite);
    EXPECT_TRUE(root->anyRestriction()); // looked for down to the bottom
    // Freeing the chain is the real test: it passes by not overflowing the stack.
    root.reset();
}

// Runs fn on a thread with a small stack, so recursion as deep as the hive shows at once.
void onSmallStack(void (*fn)(void*), void* argument) {
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, 64 * 1024);
    struct Call {
        void (*fn)(void*);
        void* argument;
    } call{fn, argument};
    pthread_t thread;
    // call lives in this frame; pthread_join below waits for the thread, so call outlives its use
    // there.
    ASSERT_EQ(pthread_create(&thread, &attributes,
                             [](void* c) -> void* {
                                 auto* call = static_cast<Call*>(c);
                                 call->fn(call->argument);
                                 return nullptr;
                             },
                             &call),
              0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attributes);
}

TEST(HiveLimits, DeepestHiveIsSavedWithoutRecursion) {
    // Every key takes the longest allowed name, and the chain is kMaxKeyDepth deep: the largest
    // hive the limits allow.
    const std::string name(kMaxKeyNameLength, 'n');
    RegKey root;
    RegKey* key = &root;
    for (std::size_t i = 0; i < kMaxKeyDepth; ++i) key = &key->ensureSubkey(name);
    key->setValue("bottom", ValueType::String, "x");
    struct Job {
        const RegKey* root;
        std::string text;
    } job{&root, {}};
    onSmallStack([](void* j) {
        auto* job = static_cast<Job*>(j);
        job->text = formatHive(*job->root, kRoot);
    }, &job);
    // The deepest key is written last, and its line spells the full path of all kMaxKeyDepth
    // names, followed by its value.
    const std::string last = "[" + std::string(kRoot) + repeated("\\" + name, kMaxKeyDepth) + "]\r\n\"bottom\"=\"x\"\r\n";
    ASSERT_GE(job.text.size(), last.size());
    EXPECT_EQ(job.text.substr(job.text.size() - last.size()), last);
    // Names hold only 'n', so each '[' opens a key line. The count equals the depth, which means
    // the root gets no line of its own.
    EXPECT_EQ(std::count(job.text.begin(), job.text.end(), '['), static_cast<std::ptrdiff_t>(kMaxKeyDepth));
    EXPECT_NO_THROW(parseHive(job.text, kRoot));
}

// Members initialize in declaration order, so dir exists before env points ORV_REGISTRY_DIR at it
// and before userHive is built from it.
class HiveLimitsInFile : public ::testing::Test {
protected:
    TempDir dir;
    ScopedEnv env{"ORV_REGISTRY_DIR", dir.path().c_str()};
    std::string userHive = dir / "user.reg";

    // Returns the full paths of the hive files that were moved aside.
    std::vector<std::string> movedAside() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
            if (entry.path().filename().string().starts_with("user.reg.unreadable-")) names.push_back(entry.path());
        return names;
    }
};

TEST_F(HiveLimitsInFile, DeeplyNestedHiveIsMovedAsideAndAnEmptyOneUsed) {
    // One key 400,000 levels deep: a 3.2 MB file.
    const std::string hive = hiveWithKey(repeated("\\level_n", 400000).substr(1));
    ASSERT_GT(hive.size(), 3'000'000u);
    writeFile(userHive, hive);
    std::vector<std::string> errors;
    // The log is cleared below, before errors goes out of scope.
    setHiveErrorLog([&](const std::string& message) { errors.push_back(message); });
    Registry reg;
    // The key is not found because an empty hive replaced the one that was too deep.
    EXPECT_FALSE(reg.keyExists("\\level_n"));
    ASSERT_TRUE(reg.openKey("\\Software\\After", true)); // the empty hive takes changes
    reg.writeString("v", "1");
    setHiveErrorLog({});

    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("deeper than 512 levels"), std::string::npos) << errors[0];
    const auto aside = movedAside();
    ASSERT_EQ(aside.size(), 1u);
    // The file that was moved aside keeps the original bytes unchanged.
    EXPECT_EQ(readFile(aside[0]), hive);
    // The save writes a new user.reg holding only the key created after the move.
    EXPECT_EQ(findKey(*parseHive(readFile(userHive), kRoot), {"Software", "After"})->findValue("v")->data, "1");
}

TEST_F(HiveLimitsInFile, LongValueNameMakesTheHiveUnreadable) {
    const std::string hive = hiveWithKey("Software", std::string(100000, 'v'));
    writeFile(userHive, hive);
    std::vector<std::string> errors;
    setHiveErrorLog([&](const std::string& message) { errors.push_back(message); });
    Registry reg;
    EXPECT_FALSE(reg.keyExists("\\Software"));
    setHiveErrorLog({});
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("longer than 16383"), std::string::npos) << errors[0];
    ASSERT_EQ(movedAside().size(), 1u);
}

TEST_F(HiveLimitsInFile, WritesBeyondTheLimitsAreRefusedAndNothingIsSaved) {
    Registry reg;
    ASSERT_TRUE(reg.openKey("\\Software", true));
    reg.writeString(std::string(16383, 'v'), "longest");
    // An overlong value name throws, while an overlong key name below makes createKey and openKey
    // return false instead.
    EXPECT_THROW(reg.writeString(std::string(16384, 'v'), "too long"), orv::ERegistryException);

    EXPECT_TRUE(reg.createKey("\\Software\\" + std::string(255, 'n')));
    EXPECT_FALSE(reg.createKey("\\Software\\" + std::string(256, 'n')));
    EXPECT_FALSE(reg.openKey("\\Software\\" + std::string(256, 'n'), true));

    Registry deep;
    EXPECT_TRUE(deep.openKey("\\" + levels(512), true));
    EXPECT_FALSE(deep.openKey("\\" + levels(513), true));
    // A relative "k" under the key at depth 512 would be level 513.
    EXPECT_FALSE(deep.openKey("k", true)); // one more below the deepest key
    // The refused opens leave the current key where it was.
    EXPECT_EQ(deep.currentPath(), levels(512));

    // The saved hive is still a readable one: this process and any other can load it.
    const auto tree = parseHive(readFile(userHive), kRoot);
    const RegKey* software = findKey(*tree, {"Software"});
    ASSERT_NE(software, nullptr);
    // Only the 255-character key and the 16383-character value exist; the refused writes left
    // nothing behind.
    EXPECT_EQ(software->subkeys().size(), 1u);
    EXPECT_EQ(software->values().size(), 1u);
    EXPECT_EQ(movedAside().size(), 0u);
}

} // namespace
