// Load sequence, host callbacks and the record fields of the boundary.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "engine_fixture.h"
#include "installer/engine/base/host_callbacks.h"
#include "installer/engine/detection/library_lifecycle.h"
#include "installer/engine/base/library_state.h"
#include "installer/engine/base/record_fields.h"

namespace orv::installer::testing {
namespace {

using ::testing::ElementsAre;

// Stub callbacks that do nothing and report success, so only their addresses matter.
orvdl_bool ORVDL_CALL getList(const char*, TManuPkgFileList*, int32_t) { return 1; }
orvdl_bool ORVDL_CALL setList(const char*, TManuPkgFileList) { return 1; }
void ORVDL_CALL deleteList(TManuPkgFileList) {}

// Resolver that knows the three callback names and gives null for anything else.
void* ORVDL_CALL allThree(const char* name) {
    const std::string n = name;
    if (n == "getManuPkgFileList") return reinterpret_cast<void*>(&getList);
    if (n == "setManuPkgFileList") return reinterpret_cast<void*>(&setList);
    if (n == "deleteList") return reinterpret_cast<void*>(&deleteList);
    return nullptr;
}

// The same resolver with deleteList missing.
void* ORVDL_CALL withoutDeleteList(const char* name) {
    return std::string(name) == "deleteList" ? nullptr : allThree(name);
}

using HostCallbacksTest = EngineTest;

TEST_F(HostCallbacksTest, AllThreeFound) {
    // Finding all three gives true, and the state holds the resolved addresses.
    EXPECT_TRUE(initCallbacks(&allThree));
    EXPECT_EQ(libraryState().Callbacks.deleteList, &deleteList);
    EXPECT_THAT(logLines(), ElementsAre("Enter function initCallbacks", "Exit function initCallbacks"));
}

TEST_F(HostCallbacksTest, AMissingOneReplacesTheEarlierAnswerAndGivesFalse) {
    ASSERT_TRUE(initCallbacks(&allThree));
    // A second call replaces the whole set, not just the missing entry. The found ones are taken
    // over, the missing one becomes null, and the answer is false.
    EXPECT_FALSE(initCallbacks(&withoutDeleteList));
    EXPECT_EQ(libraryState().Callbacks.getManuPkgFileList, &getList);
    EXPECT_EQ(libraryState().Callbacks.deleteList, nullptr);
    // A null resolver clears every callback. Each of the three calls logs an enter and an exit
    // line, hence six.
    EXPECT_FALSE(initCallbacks(nullptr));
    EXPECT_EQ(libraryState().Callbacks.getManuPkgFileList, nullptr);
    EXPECT_EQ(logLines().size(), 6u);
}

// A host that records what the library asks of it.
struct RecordingHost {
    // calls collects one line per host call; answer is what get and set return.
    static inline std::vector<std::string> calls;
    static inline bool answer = true;
    // Writable arrays, because the list hands out char pointers; list ends with a null entry.
    static inline char first[] = "abc/a.geo";
    static inline char second[] = "abc/b.geo";
    static inline char* list[] = {first, second, nullptr};

    static orvdl_bool ORVDL_CALL get(const char* m, TManuPkgFileList* l, int32_t flag) {
        // Records the module, the flag and whether the list pointer was already set on entry, then
        // hands out the static list.
        calls.push_back(std::string("get ") + m + " " + std::to_string(flag) + (*l ? " set" : " null"));
        *l = list;
        return answer;
    }
    static orvdl_bool ORVDL_CALL set(const char* m, TManuPkgFileList l) {
        std::string call = std::string("set ") + m;
        // Walks the entries up to the null terminator. A null list is recorded with a "null"
        // suffix.
        for (char** e = l; e && *e; ++e) call += std::string(" ") + *e;
        calls.push_back(l ? call : call + " null");
        return answer;
    }
    static void ORVDL_CALL release(TManuPkgFileList l) {
        // Tells whether the list given back is the very one get handed out.
        calls.push_back(l == list ? "delete the same list" : "delete another list");
    }
    static void* ORVDL_CALL resolve(const char* name) {
        const std::string n = name;
        if (n == "getManuPkgFileList") return reinterpret_cast<void*>(&get);
        if (n == "setManuPkgFileList") return reinterpret_cast<void*>(&set);
        if (n == "deleteList") return reinterpret_cast<void*>(&release);
        return nullptr;
    }
};

TEST_F(HostCallbacksTest, ListsGoBackAndForthThroughTheHost) {
    RecordingHost::calls.clear();
    RecordingHost::answer = true;
    ASSERT_TRUE(initCallbacks(&RecordingHost::resolve));
    clearLog();
    // The library asks with flag 1 and a null list, and reads both entries. It then gives that
    // same list to deleteList.
    EXPECT_THAT(callGetManuPkgFileList("abc"), ElementsAre("abc/a.geo", "abc/b.geo"));
    callSetManuPkgFileList("abc", std::vector<std::string>{"abc/x.geo"});
    // Passing no list hands a null list to set. Successful calls leave the log empty.
    callSetManuPkgFileList("abc", std::nullopt);
    EXPECT_THAT(RecordingHost::calls, ElementsAre("get abc 1 null", "delete the same list", "set abc abc/x.geo",
                                                  "set abc null"));
    EXPECT_TRUE(logLines().empty());

    RecordingHost::answer = false;
    // A false answer from the host is logged, but the entries are still returned.
    EXPECT_EQ(callGetManuPkgFileList("abc").size(), 2u) << "false is logged, the work goes on";
    callSetManuPkgFileList("abc", std::nullopt);
    EXPECT_THAT(logLines(), ElementsAre("*** ERROR! getManuPkgFileList returned false",
                                        "*** ERROR! setManuPkgFileList returned false"));
}

TEST_F(HostCallbacksTest, MissingCallbacksAreNotCalledAndCountAsFalse) {
    ASSERT_FALSE(initCallbacks(nullptr));
    // Without callbacks nothing is called: get gives an empty list and set gives false. Both are
    // logged as if the host had answered false.
    EXPECT_TRUE(callGetManuPkgFileList("abc").empty());
    EXPECT_FALSE(callSetManuPkgFileList("abc", std::nullopt));
    EXPECT_THAT(logLines(), ElementsAre("Enter function initCallbacks", "Exit function initCallbacks",
                                        "*** ERROR! getManuPkgFileList returned false",
                                        "*** ERROR! setManuPkgFileList returned false"));
}

using LoadSequence = EngineTest;

TEST_F(LoadSequence, StartsFromEmptyStateWithTheLogFoldersMade) {
    libraryState().DefaultDataFolder = "/data/OFML";
    libraryState().CommandList = {"init;abc"};
    libraryState().Progress.ZipTotalSize = 5;
    // The log folders are removed first, so that their creation by loadLibrary is proven.
    std::filesystem::remove_all(home / "appdata/Orvelin");
    // loadLibrary resets the state: the data folder, the command list and the progress totals go
    // back to empty or zero.
    loadLibrary();
    EXPECT_EQ(libraryState().DefaultDataFolder, "");
    EXPECT_TRUE(libraryState().CommandList.empty());
    EXPECT_EQ(libraryState().Progress.ZipTotalSize, 0u);
    EXPECT_TRUE(std::filesystem::is_directory(home / "appdata/Orvelin/Lumo.refresh/MIG"));
    EXPECT_EQ(libraryState().EngineLogFile, logFile);
}

TEST(RecordFields, LongTextsAreCutAtACharacterBoundary) {
    // Six bytes hold five bytes of text plus the terminating null.
    char field[6];
    EXPECT_TRUE(copyToField(field, sizeof field, "abcde"));
    EXPECT_STREQ(field, "abcde");
    // Too long: the copy is cut to what fits, and the call gives false.
    EXPECT_FALSE(copyToField(field, sizeof field, "abcdef"));
    EXPECT_STREQ(field, "abcde");
    // Seven bytes for five places. abc plus the two bytes of ä fill five, and the two bytes of ö
    // are dropped whole.
    EXPECT_FALSE(copyToField(field, sizeof field, "abc\xC3\xA4\xC3\xB6")); // "abcäö": ä fits, ö doesn't
    EXPECT_STREQ(field, "abc\xC3\xA4");
    // abcd takes four of five places. The euro sign needs three bytes, so it is dropped rather
    // than split.
    EXPECT_FALSE(copyToField(field, sizeof field, "abcd\xE2\x82\xAC")); // "abcd€": € doesn't fit
    EXPECT_STREQ(field, "abcd");
    // fitsField uses the same limit: five bytes fit in six, six do not.
    EXPECT_TRUE(fitsField("abcde", 6));
    EXPECT_FALSE(fitsField("abcdef", 6));
}

} // namespace
} // namespace orv::installer::testing
