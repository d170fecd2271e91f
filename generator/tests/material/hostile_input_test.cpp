// Hostile packages and definitions: nothing outside the working folders is read, written,
// copied or packed.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "foundation/zip/zip_types.h"
#include "generator/engine/material/input_conversion.h"
#include "generator/engine/material/template_merge.h"
#include "generator/engine/material/tesk_package.h"
#include "material_fixture.h"

namespace {

using namespace orv;
using namespace orv::testing;
namespace fs = std::filesystem;

// Every file below a folder, as paths relative to it.
std::set<std::string> filesBelow(const fs::path& folder) {
    // Directories are left out, so an empty folder created during the run is not reported.
    std::set<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (!entry.is_directory()) files.insert(fs::relative(entry.path(), folder).string());
    }
    return files;
}

TEST_F(MaterialTest, HostileInputStaysInsideTheWorkingFolders) {
    // The definition names its maps by relative escapes with / and with \, and by an absolute
    // path, for the texture, bump, metallic and roughness maps.
    const std::string evilDefinition = "dif 1 1 1\r\ntex image png ../../x\r\nbumps png ../secret\r\n"
                                       "metallic image png ..\\secret\r\nroughness image /etc/passwd\r\n";
    // These decoys sit outside in/. If any escape were followed, the content "outside" would show
    // up in a working folder or in the package.
    writeFile(root / "x.png", "outside");
    writeFile(root / "secret.png", "outside");
    writeZip(in() + "evil.tesk", {{"evil.mat", evilDefinition}});
    // An entry leaving the folder refuses the whole package: none of it is written.
    writeZip(in() + "escape.tesk", {{"../evil.txt", "escape"},
                                    {"..\\..\\evil2.txt", "escape"},
                                    {"sub/../../evil3.txt", "escape"},
                                    {"/abs-evil.txt", "escape"},
                                    {"escape.mat", evilDefinition}});
    writeFile(in() + "bad.mat", "tex image png ../x\r\nbumps png ../secret\r\n");
    // Records every file before the calls, so that anything new outside the allowed folders can be
    // caught.
    const std::set<std::string> before = filesBelow(root.path());

    RecordingImages images;
    MaterialOptions options;
    // The package with escaping references is still accepted under its definition's name; only the
    // references are refused.
    EXPECT_EQ(CreateMatFromPackage(in(), "evil.tesk", options, images), "evil.mat");
    createPackage("evil", "evil.mat");
    // Package entries must be bare names without / or \, and none may be one of the decoys.
    for (const std::string& entry : zipEntryNames(out() + "evil.tesk")) {
        EXPECT_EQ(entry.find_first_of("/\\"), std::string::npos) << entry;
        EXPECT_NE(entry, "x.png");
        EXPECT_NE(entry, "secret.png");
    }
    // Empties work so that the next check sees only what the escaping package writes.
    for (const auto& entry : fs::directory_iterator(work())) fs::remove(entry.path());

    EXPECT_THROW(CreateMatFromPackage(in(), "escape.tesk", options, images), EZipError);
    // The whole package is refused before any of it is written.
    EXPECT_TRUE(fs::is_empty(work()));
    // A bare .mat with escaping references is also accepted under its own name.
    EXPECT_EQ(CreateMatFromPackage(in(), "bad.mat", options, images), "bad.mat");
    ExtractPackageTexture(in(), out(), "evil.tesk", images);
    EXPECT_THROW(ExtractPackageTexture(in(), out(), "escape.tesk", images), EZipError);
    writeZip(root / "tpl/t.tesk", {{"t.mat", "bumps png ../../x\r\n"}});
    const TemplateMaps maps = ExtractTemplateMaps(root / "tpl", bump(), root / "tpl/t.tesk");
    // The template's escaping bump reference yields no normal map.
    EXPECT_EQ(maps.normal, "");
    writeZip(root / "tpl/escape.tesk", {{"t.mat", "dif 1 1 1\r\n"}, {"../tpl-evil.txt", "escape"}});
    EXPECT_THROW(ExtractTemplateMaps(root / "tpl", bump(), root / "tpl/escape.tesk"), EZipError);

    // Outside work/, bump/, preview/ and the package in out/, nothing new and nothing changed.
    for (const std::string& file : filesBelow(root.path())) {
        // tpl/ holds the test's own template zips, and out/evil.tesk is the package that
        // createPackage wrote.
        if (before.count(file) || file.starts_with("work/") || file.starts_with("bump/") ||
            file.starts_with("preview/") || file == "out/evil.tesk" || file.starts_with("tpl/"))
            continue;
        ADD_FAILURE() << "unexpected file " << file;
    }
    // No escaping entry was written anywhere, inside or above the test folder.
    for (const std::string& file : filesBelow(root.path())) EXPECT_FALSE(file.ends_with("evil.txt")) << file;
    // Checks the folder above the test folder and the one above that for the escaping names.
    for (const fs::path& above : {root.path().parent_path(), root.path().parent_path().parent_path()}) {
        for (const char* name : {"evil.txt", "evil2.txt", "evil3.txt", "tpl-evil.txt"})
            EXPECT_FALSE(fs::exists(above / name)) << above / name;
    }
    // The decoy itself must not be overwritten.
    EXPECT_EQ(readFile(root / "x.png"), "outside");
    for (const char* folder : {"work", "preview", "bump"}) {
        if (!fs::exists(root.path() / folder)) continue; // a refused package left it removed
        for (const std::string& file : filesBelow(root.path() / folder)) {
            // No file in a working folder may carry the decoys' content.
            EXPECT_NE(readFile(root.path() / folder / file), "outside") << folder << "/" << file;
        }
    }
}

} // namespace
