// HiCAD's copy of a manufacturer's surfaces: a HiCAD folder with its hcsys.ini, the
// manufacturer's BASICS versions in a data folder, real files copied.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "engine_fixture.h"
#include "installer/engine/base/library_state.h"
#include "installer/engine/registration/ofml_surfaces.h"
#include "platform/core/files.h"
#include "testing/machine.h"

namespace orv::installer::testing {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;
using orv::testing::readFile;
using orv::testing::writeFile;

// The names of a folder's entries ("" when it doesn't exist).
std::vector<std::string> entries(const std::string& folder) {
    std::vector<std::string> names;
    // A folder that doesn't exist yields an empty list, so IsEmpty holds both for an empty folder
    // and for one that was never created.
    if (!fs::exists(folder)) return names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename());
    return names;
}

// Builds the app module with code "LS"; when it isn't reported, CopyOfmlSurfaces stops with
// "Lumo.shape not found!" before it touches anything.
TORVModule lumoShape(bool reported) {
    TORVModule module;
    module.Code = "LS";
    module.Reported = reported;
    return module;
}

class OfmlSurfaces : public EngineTest {
protected:
    // Each test starts with HiCAD present at hicadFolder, hcsys.ini inside that folder and the
    // module reported, so CopyOfmlSurfaces gets past its first checks unless a test undoes one of
    // them.
    void SetUp() override {
        EngineTest::SetUp();
        LibraryState& state = libraryState();
        state.HiCAD.HiCADPresent = true;
        state.HiCAD.HiCADFolder = hicadFolder;
        state.HiCAD.HcsysIniPath = hicad.folder() + "hcsys.ini";
        state.AppModules = {lumoShape(true)};
    }
    // Version folders sit directly below BASICS, so basics("10/a.jpg") is the file a.jpg of
    // version 10.
    std::string basics(const std::string& relative) const { return data + "abc/BASICS/" + relative; }

    // Declared before hicad because members are initialised in declaration order and hicad is
    // built from this path.
    std::string hicadFolder = home / "hicad";
    orv::testing::HiCadFolder hicad{hicadFolder};
    std::string data = home / "data/";
    // The standard folder that is used, and written to hcsys.ini, when hcsys.ini names no BC/08
    // path of its own.
    std::string bc08 = home / "hicad/BC/08/";
};

TEST_F(OfmlSurfaces, PicturesAndLibraryOfTheNewestVersionGoToTheStandardFolder) {
    hicad.path("ABC", data + "abc/");
    // Text ordering would put "9" after "10", so picking version 10 shows that versions are
    // compared as numbers; "x" is not a number and is never taken.
    for (const char* name : {"1/old.jpg", "2/old.jpg", "9/old.jpg", "x/old.jpg"}) writeFile(basics(name), "old");
    // Only jpg, bmp and tga files count as pictures, in any case; the png is left behind, and
    // BASICS.MLI wins over abMLI.MLI as the library.
    for (const char* name : {"10/a.jpg", "10/X.JPG", "10/b.bmp", "10/c.Tga", "10/d.png", "10/BASICS.MLI", "10/abMLI.MLI"})
        writeFile(basics(name), name);
    // A folder and a link that both carry a picture's extension, neither of which may appear in
    // MAP.
    fs::create_directories(basics("10/folder.jpg"));
    fs::create_symlink(basics("10/a.jpg"), basics("10/link.jpg"));

    CopyOfmlSurfaces("abc");

    EXPECT_THAT(entries(bc08 + "MAP"), UnorderedElementsAre("a.jpg", "X.JPG", "b.bmp", "c.Tga"));
    EXPECT_EQ(readFile(bc08 + "MAP/X.JPG"), "10/X.JPG");
    EXPECT_EQ(readFile(bc08 + "MLI/abMLI.MLI"), "10/BASICS.MLI");
    // The BC/08 entry is added below the manufacturer's entry, with the Windows line ends the file
    // already uses.
    EXPECT_EQ(readFile(hicad.folder() + "hcsys.ini"),
              "[PFADE]\r\n/HICAD/ABC/=" + data + "abc/\r\n/HICAD/BC/08/=" + bc08 + "\r\n");
    const std::string source = basics("10/");
    EXPECT_THAT(logLines(),
                ElementsAre("Enter function CopyOfmlSurfaces(abc)", "  -> Path BC\\08 set to standard",
                            "  -> Get OFML data version:", "     Path: " + data + "abc/BASICS", "  -> Version: 10",
                            "  Source path : " + source, "  Destination path MAP:  " + bc08 + "MAP/",
                            "    -> JPG copied", "    -> BMP copied", "    -> TGA copied",
                            "  Destination path MLI:  " + bc08 + "MLI/", "    -> BASICS.MLI copied to abMLI.MLI",
                            "Exit function CopyOfmlSurfaces(abc)"));
}

TEST_F(OfmlSurfaces, TheNamedFolderIsUsedAndItsFilesReplaced) {
    const std::string own = home / "own/bc08/";
    // Registers its own BC/08 folder, so the standard folder bc08 must never be created.
    hicad.path("ABC", data + "abc/").path("BC/08", own);
    writeFile(basics("3/a.jpg"), "new");
    writeFile(basics("3/abMLI.MLI"), "library");
    writeFile(own + "MAP/A.jpg", "old");
    fs::create_symlink(basics("3/a.jpg"), basics("3/pic.bmp")); // a link is no picture to list
    CopyOfmlSurfaces("ABC"); // the entry is found ignoring case

    // The old "A.jpg" is overwritten under its existing spelling instead of gaining a second
    // "a.jpg" beside it.
    EXPECT_THAT(entries(own + "MAP"), ElementsAre("A.jpg"));
    EXPECT_EQ(readFile(own + "MAP/A.jpg"), "new");
    // The destination name follows the case of the argument: "ABC" gives ABMLI.MLI where "abc"
    // gave abMLI.MLI.
    EXPECT_EQ(readFile(own + "MLI/ABMLI.MLI"), "library");
    EXPECT_FALSE(fs::exists(bc08));
    const std::vector<std::string> lines = logLines();
    EXPECT_THAT(lines, ::testing::Contains("  -> Path BC\\08 found in HCSYS.INI"));
    EXPECT_THAT(lines, ::testing::Contains("    -> ABMLI.MLI copied"));
    EXPECT_THAT(lines, ::testing::Not(::testing::Contains("    -> BMP copied")));
}

TEST_F(OfmlSurfaces, StopsWhereSomethingIsMissing) {
    struct Case {
        const char* what;
        bool lumoShapeReported;
        bool registered;
        std::vector<const char*> files;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"Lumo.shape not reported", false, true, {"1/a.jpg"}, {"  -> Lumo.shape not found!"}},
        {"manufacturer not in HCSYS.INI", true, false, {"1/a.jpg"}, {"  -> No abc found!"}},
        {"no integer version", true, true, {"new/a.jpg", "0/a.jpg"},
         {"  -> Path BC\\08 set to standard", "  -> Get OFML data version:", "     Path: " + data + "abc/BASICS",
          "  -> No Version found", "  Error: No valid Version in " + data + "abc/BASICS"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from a fresh HiCAD folder and no data, because the fixture's setup runs
        // only once for the whole loop.
        fs::remove_all(home / "hicad");
        fs::remove_all(data);
        orv::testing::HiCadFolder fresh(hicadFolder);
        if (c.registered) fresh.path("ABC", data + "abc/");
        // Taken before the call so the cases that stop early can show hcsys.ini was left
        // untouched.
        const std::string ini = readFile(hicadFolder + "/hcsys.ini");
        for (const char* file : c.files) writeFile(basics(file), "x");
        // Reset for every case, since an earlier case may have left the module unreported.
        libraryState().AppModules = {lumoShape(c.lumoShapeReported)};
        clearLog();

        CopyOfmlSurfaces("abc");

        std::vector<std::string> expected = {"Enter function CopyOfmlSurfaces(abc)"};
        expected.insert(expected.end(), c.lines.begin(), c.lines.end());
        expected.push_back("Exit function CopyOfmlSurfaces(abc)");
        EXPECT_EQ(logLines(), expected);
        EXPECT_FALSE(fs::exists(bc08));
        // The single-line cases stop before the BC/08 path is settled, so the ini must be byte for
        // byte as before; the version case has already logged "set to standard", so its ini isn't
        // compared.
        if (c.lines.size() == 1) {
            EXPECT_EQ(readFile(hicadFolder + "/hcsys.ini"), ini);
        }
    }
}

TEST_F(OfmlSurfaces, WithoutALibraryFileOnlyThePicturesAreCopied) {
    hicad.path("ABC", data + "abc/");
    writeFile(basics("1/a.bmp"), "x");
    writeFile(basics("1/deMLI.MLI"), "another manufacturer's");
    // hcsys.ini is made read-only, yet the BC/08 entry still has to end up in it.
    platform::setReadOnly(hicad.folder() + "hcsys.ini", true);
    CopyOfmlSurfaces("abc");
    EXPECT_THAT(entries(bc08 + "MAP"), ElementsAre("a.bmp"));
    EXPECT_THAT(entries(bc08 + "MLI"), IsEmpty());
    // end()[-2] is the line just before "Exit function", the last thing the copy reported.
    EXPECT_EQ(logLines().end()[-2], "    Error: No valid MLI file found!");
    EXPECT_THAT(readFile(hicad.folder() + "hcsys.ini"), ::testing::HasSubstr("/HICAD/BC/08/=" + bc08));
}

} // namespace
} // namespace orv::installer::testing
