// Load sequence, host callbacks and the record fields of the boundary.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "engine_fixture.h"
#include "installer/engine/host_callbacks.h"
#include "installer/engine/library_lifecycle.h"
#include "installer/engine/library_state.h"
#include "installer/engine/record_fields.h"

namespace orv::installer::testing {
namespace {

using ::testing::ElementsAre;

orvdl_bool ORVDL_CALL getList(const char*, TManuPkgFileList*, int32_t) { return 1; }
orvdl_bool ORVDL_CALL setList(const char*, TManuPkgFileList) { return 1; }
void ORVDL_CALL deleteList(TManuPkgFileList) {}

void* ORVDL_CALL allThree(const char* name) {
    const std::string n = name;
    if (n == "getManuPkgFileList") return reinterpret_cast<void*>(&getList);
    if (n == "setManuPkgFileList") return reinterpret_cast<void*>(&setList);
    if (n == "deleteList") return reinterpret_cast<void*>(&deleteList);
    return nullptr;
}

void* ORVDL_CALL withoutDeleteList(const char* name) {
    return std::string(name) == "deleteList" ? nullptr : allThree(name);
}

using HostCallbacksTest = EngineTest;

TEST_F(HostCallbacksTest, AllThreeFound) {
    EXPECT_TRUE(initCallbacks(&allThree));
    EXPECT_EQ(libraryState().Callbacks.deleteList, &deleteList);
    EXPECT_THAT(logLines(), ElementsAre("Enter function initCallbacks", "Exit function initCallbacks"));
}

TEST_F(HostCallbacksTest, AMissingOneReplacesTheEarlierAnswerAndGivesFalse) {
    ASSERT_TRUE(initCallbacks(&allThree));
    EXPECT_FALSE(initCallbacks(&withoutDeleteList));
    EXPECT_EQ(libraryState().Callbacks.getManuPkgFileList, &getList);
    EXPECT_EQ(libraryState().Callbacks.deleteList, nullptr);
    EXPECT_FALSE(initCallbacks(nullptr));
    EXPECT_EQ(libraryState().Callbacks.getManuPkgFileList, nullptr);
    EXPECT_EQ(logLines().size(), 6u);
}

using LoadSequence = EngineTest;

TEST_F(LoadSequence, StartsFromEmptyStateWithTheLogFoldersMade) {
    libraryState().DefaultDataFolder = "/data/OFML";
    libraryState().CommandList = {"init;abc"};
    libraryState().Progress.ZipTotalSize = 5;
    std::filesystem::remove_all(home / "appdata/Orvelin");
    loadLibrary();
    EXPECT_EQ(libraryState().DefaultDataFolder, "");
    EXPECT_TRUE(libraryState().CommandList.empty());
    EXPECT_EQ(libraryState().Progress.ZipTotalSize, 0u);
    EXPECT_TRUE(std::filesystem::is_directory(home / "appdata/Orvelin/Lumo.refresh/MIG"));
    EXPECT_EQ(libraryState().EngineLogFile, logFile);
}

TEST(RecordFields, LongTextsAreCutAtACharacterBoundary) {
    char field[6];
    EXPECT_TRUE(copyToField(field, sizeof field, "abcde"));
    EXPECT_STREQ(field, "abcde");
    EXPECT_FALSE(copyToField(field, sizeof field, "abcdef"));
    EXPECT_STREQ(field, "abcde");
    EXPECT_FALSE(copyToField(field, sizeof field, "abc\xC3\xA4\xC3\xB6")); // "abcäö": ä fits, ö doesn't
    EXPECT_STREQ(field, "abc\xC3\xA4");
    EXPECT_FALSE(copyToField(field, sizeof field, "abcd\xE2\x82\xAC")); // "abcd€": € doesn't fit
    EXPECT_STREQ(field, "abcd");
    EXPECT_TRUE(fitsField("abcde", 6));
    EXPECT_FALSE(fitsField("abcdef", 6));
}

} // namespace
} // namespace orv::installer::testing
