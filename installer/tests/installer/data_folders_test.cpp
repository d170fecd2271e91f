// The data-folder search over fixture machines: candidates from HiCAD and from the
// applications' configuration and profile files, the registry test, the default folder.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

#include "detection_fixture.h"
#include "installer/engine/detection/data_folders.h"
#include "installer/engine/base/library_state.h"

namespace orv::installer::testing {
namespace {

using orv::testing::AppInstall;
using orv::testing::DataFolder;
using orv::testing::HiCadFolder;
using orv::testing::makerKey;
using orv::testing::ScopedEnv;
using ::testing::ElementsAre;

// Builds applications and data folders on the fixture machine, runs dataFolders and reads back the
// part of the detection log that the search wrote.
class DataFoldersTest : public DetectionTest {
protected:
    // An application with a 1.0 default.cfg, registered in the machine hive.
    AppInstall install(const std::string& key, const std::string& mainFile, const std::string& folder) {
        AppInstall app(machine(folder));
        app.file(mainFile);
        // The Path value under the maker key is what lets detection see the install; it reaches
        // disk only when prepareMachine saves the hive.
        hive.text(makerKey(key), "Path", app.folder());
        return app;
    }

    // Runs the search; the folders found and the lines it wrote after the detection pass.
    std::vector<FoundDataFolder> search(std::int32_t* count = nullptr) {
        // Saving the hive and rereading HICAD before every search lets a test change the machine
        // and search again, as the default-folder test does three times.
        prepareMachine();
        clearDetectLog();
        std::vector<FoundDataFolder> folders;
        const std::int32_t n = dataFolders(folders);
        if (count) *count = n;
        return folders;
    }

    // Keeps the lines after the last "|============================ " separator, whose trailing
    // blank is part of the match. If there is no separator, last stays 0 and the whole log is
    // returned.
    std::vector<std::string> searchLines() const {
        const std::vector<std::string> lines = detectLines();
        std::size_t last = 0;
        for (std::size_t i = 0; i < lines.size(); ++i)
            if (lines[i] == "|============================ ") last = i + 1;
        return {lines.begin() + last, lines.end()};
    }

    static std::vector<std::string> paths(const std::vector<FoundDataFolder>& folders) {
        std::vector<std::string> result;
        for (const FoundDataFolder& f : folders) result.push_back(f.Path);
        return result;
    }
};

// The same folder reached as "Data" and as "DATA" through two applications yields one record and a
// count of 1. The path is compared ignoring case because the spelling that is kept is not pinned
// down.
TEST_F(DataFoldersTest, OneFolderInTwoLetterCasesGivesOneRecord) {
    DataFolder data(machine("Data"));
    data.series("abc_base").profile("abc", data.folder()).installDb();
    AppInstall ld = install("Lumo.tablo", "bin/tablo.exe", "ld");
    ld.web10("abc;standard_DE_1", data / "profiles");
    AppInstall ls = install("Lumo.shape", "bin/shaper.exe", "ls");
    ls.web10("ABC", machine("ls-profiles"));
    orv::testing::writeManufacturerProfile(machine("ls-profiles/ABC.cfg"), machine("DATA"));
    std::int32_t count = 0;
    const auto folders = search(&count);
    EXPECT_EQ(count, 1);
    ASSERT_EQ(folders.size(), 1u);
    EXPECT_TRUE(folders[0].HasInstallDb);
    EXPECT_EQ(libraryState().DefaultDataFolder, folders[0].Path);
    EXPECT_TRUE(platform::equalsIgnoreCase(folders[0].Path, data.folder()));
    EXPECT_THAT(searchLines(), ElementsAre("| Nr of folders found = 1", "| 1. " + folders[0].Path,
                                           "|    Is DATA folder.", "|    Folder contains data. Add to folders list.",
                                           "| Total nr of DATA folders is 1", "|=================================="));
}

// The count covers only folders that were added. An empty data folder is listed and rejected, a
// missing one is listed with no verdict line, and only the full one is returned.
TEST_F(DataFoldersTest, EmptyMissingAndUnconfiguredCandidates) {
    DataFolder full(machine("full")), empty(machine("empty"));
    full.series("abc_x");
    empty.profilesFolder();
    const std::string missing = machine("missing/");
    AppInstall ld = install("Lumo.tablo", "bin/tablo.exe", "ld");
    ld.web10("abc;def;gone", machine("profiles"));
    orv::testing::writeManufacturerProfile(machine("profiles/abc.cfg"), full.folder());
    orv::testing::writeManufacturerProfile(machine("profiles/def.cfg"), empty.folder());
    orv::testing::writeManufacturerProfile(machine("profiles/gone.cfg"), missing);
    // Without default.cfg an application names no folder, whatever its profiles say.
    AppInstall ls = install("Lumo.shape", "bin/shaper.exe", "ls");
    ls.dataProfile("xyz", machine("xyz-data"));
    std::int32_t count = 0;
    const auto folders = search(&count);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(paths(folders), std::vector<std::string>{full.folder()});
    EXPECT_THAT(searchLines(),
                ElementsAre("| Nr of folders found = 3", "| 1. " + empty.folder(), "|    Is DATA folder.",
                            "|    Folder is empty. Do not add to folders list.", "| 2. " + full.folder(),
                            "|    Is DATA folder.", "|    Folder contains data. Add to folders list.",
                            "| 3. " + missing, "|    Is DATA folder.", "| Total nr of DATA folders is 1",
                            "|=================================="));
}

// A leading ";" adds an empty piece, which stands for the application's own data/ folder, searched
// before the named pieces. With a final ";" instead, no empty piece appears and the named folder
// is missed as well.
TEST_F(DataFoldersTest, EmptyProfilePieceUsesTheApplicationsOwnDataFolder) {
    AppInstall ld = install("Lumo.tablo", "bin/tablo.exe", "ld");
    DataFolder own(machine("ld/data")), named(machine("named"));
    own.series("s1");
    named.series("s2");
    ld.web10("abc;def", ";" + machine("nowhere")).dataProfile("def", named.folder());
    EXPECT_EQ(paths(search()), (std::vector<std::string>{ld.folder() + "data/", named.folder()}));
    ld.web10("abc;def", machine("nowhere") + ";"); // a final ";" adds no empty piece
    EXPECT_EQ(paths(search()), std::vector<std::string>{});
}

// With a web11 setup the manufacturers come from the registration file rather than from a profile
// list.
TEST_F(DataFoldersTest, ManufacturersOfTheRegistrationFile) {
    DataFolder data(machine("data11"));
    data.series("abc_1").registration("abc").profile("abc", data.folder());
    AppInstall ld = install("Lumo.tablo", "bin/tablo.exe", "ld");
    ld.web11(data.registrationPath(), data / "profiles");
    EXPECT_EQ(paths(search()), std::vector<std::string>{data.folder()});
}

// Folders keep their order across searches. The default is the last folder with an install
// database, or the last one added when none has one.
TEST_F(DataFoldersTest, DefaultIsTheLastWithInstallDbElseTheLastAdded) {
    DataFolder first(machine("a-data")), second(machine("b-data"));
    first.series("s");
    second.series("s");
    AppInstall ld = install("Lumo.tablo", "bin/tablo.exe", "ld");
    ld.web10("m1;m2", machine("profiles"));
    orv::testing::writeManufacturerProfile(machine("profiles/m1.cfg"), first.folder());
    orv::testing::writeManufacturerProfile(machine("profiles/m2.cfg"), second.folder());
    auto folders = search();
    EXPECT_EQ(paths(folders), (std::vector<std::string>{first.folder(), second.folder()}));
    EXPECT_EQ(libraryState().DefaultDataFolder, second.folder());
    first.installDb();
    folders = search();
    EXPECT_TRUE(folders[0].HasInstallDb);
    EXPECT_FALSE(folders[1].HasInstallDb);
    EXPECT_EQ(libraryState().DefaultDataFolder, first.folder());
    second.installDb(); // both: the last one with it
    folders = search();
    EXPECT_TRUE(folders[0].HasInstallDb && folders[1].HasInstallDb);
    EXPECT_EQ(libraryState().DefaultDataFolder, second.folder());
}

// A HICAD folder that exists is added directly and logged as the ORV env folder.
TEST_F(DataFoldersTest, HiCADFolder) {
    HiCadFolder hicad(machine("HiCAD"));
    {
        ScopedEnv env("HICAD", hicad.folder().c_str());
        const auto folders = search();
        EXPECT_EQ(paths(folders), std::vector<std::string>{hicad.folder()});
        EXPECT_THAT(searchLines(), ElementsAre("| Nr of folders found = 1", "| 1. " + hicad.folder(),
                                               "|    Is ORV env folder. Add to folders list.",
                                               "| Total nr of DATA folders is 1", "|=================================="));
    }
    {
        // A HICAD folder that does not exist writes an error block at the very start of the log.
        // The search then counts 0 candidates, yet the folder, with '/' appended, is still
        // returned, counted and made the default.
        const std::string missing = machine("NoHiCAD");
        ScopedEnv env("HICAD", missing.c_str());
        prepareMachine();
        clearDetectLog();
        std::vector<FoundDataFolder> folders;
        EXPECT_EQ(dataFolders(folders), 1);
        EXPECT_EQ(paths(folders), std::vector<std::string>{missing + "/"});
        EXPECT_EQ(libraryState().DefaultDataFolder, missing + "/");
        const auto lines = detectLines();
        EXPECT_THAT(std::vector<std::string>(lines.begin(), lines.begin() + 5),
                    ElementsAre("|---- ERROR ---------------------------------------",
                                "| HICAD environment variable was found,", "| HICAD = " + missing,
                                "| but windows report that folder does not exist.",
                                "|--------------------------------------------------"));
        EXPECT_THAT(searchLines(), ElementsAre("| Nr of folders found = 0", "| Total nr of DATA folders is 1",
                                               "|=================================="));
    }
}

// setDefaultDataFolder appends '/' and returns 0; an empty name returns -1 and keeps the previous
// default. A search that finds nothing also leaves the default as it was.
TEST_F(DataFoldersTest, NothingFoundKeepsTheDefault) {
    EXPECT_EQ(setDefaultDataFolder("/somewhere/Data"), 0);
    EXPECT_EQ(libraryState().DefaultDataFolder, "/somewhere/Data/");
    // Starts at -1 so the check proves the search wrote the count.
    std::int32_t count = -1;
    EXPECT_TRUE(search(&count).empty());
    EXPECT_EQ(count, 0);
    EXPECT_EQ(libraryState().DefaultDataFolder, "/somewhere/Data/");
    EXPECT_EQ(setDefaultDataFolder(""), -1);
    EXPECT_EQ(libraryState().DefaultDataFolder, "/somewhere/Data/");
}

} // namespace
} // namespace orv::installer::testing
