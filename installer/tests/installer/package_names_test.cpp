// Package names, manufacturer folders and getPackageInfo.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>

#include "engine_fixture.h"
#include "installer/engine/base/library_state.h"
#include "installer/engine/base/package_names.h"

namespace orv::installer::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

using PackageNames = EngineTest;

// Each case pins both the series GetSerie returns and the exact lines it logs. With a full name
// such as "abc_office_chairs_DE_3", the first part is the manufacturer, the last two are version
// and region, and everything between is the series, underscores included. A name lacking those
// parts logs a second Manufacturer line and takes its series from the rest: "abc_chairs" gives
// "chairs" and "abc__DE_3" gives "_DE_3". A name with no underscore is its own series, and an
// empty name logs nothing.
TEST_F(PackageNames, SerieOfAPackageNameAndTheLinesItLogs) {
    struct Case {
        const char* name;
        const char* series;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"abc_chairs_DE_3", "chairs",
         {" >>> Manufacturer = abc", " >>> Version = 3", " >>> Region = DE", " >>> Serie = chairs"}},
        {"abc_office_chairs_DE_3", "office_chairs",
         {" >>> Manufacturer = abc", " >>> Version = 3", " >>> Region = DE", " >>> Serie = office_chairs"}},
        {"abc_chairs", "chairs",
         {" >>> Manufacturer = abc", " >>> Version = ", " >>> Region = ", " >>> Manufacturer = abc",
          " >>> Serie = chairs"}},
        {"abc", "abc",
         {" >>> Manufacturer = ", " >>> Version = ", " >>> Region = ", " >>> Manufacturer = ",
          " >>> Serie = abc"}},
        {"abc__DE_3", "_DE_3",
         {" >>> Manufacturer = abc", " >>> Version = 3", " >>> Region = DE", " >>> Manufacturer = abc",
          " >>> Serie = _DE_3"}},
        {"", "", {}},
    };
    for (const Case& c : cases) {
        // Labels a failed expectation with the package name of its case.
        SCOPED_TRACE(c.name);
        // Cleared per case so the expected lines cover this GetSerie call alone.
        clearLog();
        EXPECT_EQ(GetSerie(c.name), c.series);
        EXPECT_THAT(logLines(), ElementsAreArray(c.lines));
    }
}

// A path ending in a slash loses its last folder, keeping the slash before it ("/abc/" gives "/").
// A path without a trailing slash comes back unchanged, and "" and "/" both give "".
TEST_F(PackageNames, ParentFolder) {
    const std::pair<const char*, const char*> cases[] = {
        {"/data/OFML/abc/", "/data/OFML/"}, {"abc/", ""},
        {"/data/OFML/abc", "/data/OFML/abc"}, {"", ""}, {"/", ""}, {"/abc/", "/"},
    };
    for (const auto& [path, parent] : cases) EXPECT_EQ(GetParentFolder(path), parent) << path;
}

// With or without a trailing slash, the default data folder yields the same "<folder>/abc/". An
// empty default folder yields "", yet the call still logs its one Path line, with nothing after
// the equals sign.
TEST_F(PackageNames, ManufacturerFolderLiesBelowTheDefaultDataFolder) {
    const std::pair<const char*, const char*> cases[] = {
        {"/data/OFML", "/data/OFML/abc/"}, {"/data/OFML/", "/data/OFML/abc/"}, {"", ""},
    };
    for (const auto& [folder, path] : cases) {
        SCOPED_TRACE(folder);
        // GetHerstPath reads the default folder from the shared library state, so each case sets
        // it there first.
        libraryState().DefaultDataFolder = folder;
        clearLog();
        EXPECT_EQ(GetHerstPath("abc"), path);
        EXPECT_THAT(logLines(), ElementsAre(std::string("  -> Path = ") + path));
    }
}

// A slash is appended only to a non-empty folder, so an empty setting never turns into "/".
TEST_F(PackageNames, DefaultFolderIsNeverTheRoot) {
    libraryState().DefaultDataFolder = "";
    EXPECT_EQ(GetDefaultFolder(), "");
    libraryState().DefaultDataFolder = "/data/OFML";
    EXPECT_EQ(GetDefaultFolder(), "/data/OFML/");
}

// The first pointer must still read abc's folder after the second call, so each call hands back
// its own string rather than one reused buffer. The package id is taken after the last separator,
// whether "/" or "\\".
TEST_F(PackageNames, PackageInfoHandsBackANewCopyOfTheManufacturerFolder) {
    libraryState().DefaultDataFolder = "/data/OFML";
    const char* first = nullptr;
    const char* second = nullptr;
    EXPECT_EQ(getPackageInfo("/updates/abc_chairs_DE_3", &first), 0);
    EXPECT_EQ(getPackageInfo("C:\\Updates\\xyz_tables_EN_1", &second), 0);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_STREQ(first, "/data/OFML/abc/");
    EXPECT_STREQ(second, "/data/OFML/xyz/");
    // Per call: the id without its folder, the id cut to the manufacturer, GetHerstPath's own Path
    // line, the result, then a second Path line before the exit line.
    EXPECT_THAT(logLines(), ElementsAre("Enter function getPackageInfo", "sPkgID = <abc_chairs_DE_3>",
                                        "sPkgID = <abc>", "  -> Path = /data/OFML/abc/",
                                        "GetHerstPath(sPkgID) = </data/OFML/abc/>",
                                        "  -> Path = /data/OFML/abc/", "Exit function getPackageInfo",
                                        "Enter function getPackageInfo", "sPkgID = <xyz_tables_EN_1>",
                                        "sPkgID = <xyz>", "  -> Path = /data/OFML/xyz/",
                                        "GetHerstPath(sPkgID) = </data/OFML/xyz/>",
                                        "  -> Path = /data/OFML/xyz/", "Exit function getPackageInfo"));
}

// A null or empty package name still succeeds and yields the default data folder. A null out
// pointer is the one input that returns -1.
TEST_F(PackageNames, PackageInfoEdges) {
    libraryState().DefaultDataFolder = "/data/OFML";
    const char* path = nullptr;
    EXPECT_EQ(getPackageInfo(nullptr, &path), 0);
    EXPECT_STREQ(path, "/data/OFML/") << "no package: the default data folder itself";
    EXPECT_EQ(getPackageInfo("", &path), 0);
    EXPECT_STREQ(path, "/data/OFML/");
    EXPECT_EQ(getPackageInfo("abc_chairs_DE_3", nullptr), -1);

    // The default folder is cleared after the earlier calls, which showed that it was otherwise
    // honoured.
    libraryState().DefaultDataFolder = "";
    EXPECT_EQ(getPackageInfo("abc_chairs_DE_3", &path), 0);
    EXPECT_STREQ(path, "") << "no default data folder: no manufacturer folder either";
}

} // namespace
} // namespace orv::installer::testing
