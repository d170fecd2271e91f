// Input conversion: packages, .mat files and textures into the working folder.
#include "generator/engine/material/input_conversion.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "generator/engine/base/engine_state.h"
#include "generator/engine/base/run_log.h"
#include "generator/engine/imaging/image_magick.h"
#include "material_fixture.h"
#include "generator/tests/run_log_lines.h"

namespace {

using namespace orv;
using namespace orv::testing;
using Lines = std::vector<std::string>;
namespace fs = std::filesystem;

// Adds the run log lines, a recorder of ImageMagick calls and default options to the material
// fixture.
class InputConversion : public MaterialTest {
protected:
    static Lines logLines() { return orv::testing::runLogLines(); }
    RecordingImages images;
    MaterialOptions options;
};

// The package's definition is renamed after the package. oak.mat refers to oak, the texture is
// copied to oak.png, and name.csv becomes oak.msr.
TEST_F(InputConversion, PackageWithDiffuseDefinition) {
    initLog();
    writeZip(in() + "oak.tesk", {{"diffuse.mat", "dif 0.5 0.5 0.5\r\ntex image png diffuse\r\nshi 10\r\n"},
                                 {"diffuse.png", "texture"},
                                 {"name.csv", "any;Eiche\r\nde;Eiche\r\n"}});
    EXPECT_EQ(CreateMatFromPackage(in(), "oak.tesk", options, images), "oak.mat");
    EXPECT_EQ(fileLines(work() + "oak.mat"), (Lines{"dif 0.5 0.5 0.5", "tex image png oak", "shi 10"}));
    EXPECT_EQ(readFile(work() + "oak.png"), "texture");
    EXPECT_TRUE(fs::exists(work() + "diffuse.png"));
    EXPECT_TRUE(fs::exists(work() + "diffuse.mat"));
    // Both name.csv and oak.msr come out with \r\n turned into \n.
    EXPECT_EQ(readFile(work() + "name.csv"), "any;Eiche\nde;Eiche\n");
    EXPECT_EQ(readFile(work() + "oak.msr"), "any;Eiche\nde;Eiche\n");
    EXPECT_EQ(logLines(), (Lines{"+ Creating OFML material oak.mat", "+ Creating description of material oak.msr file",
                                 "+ Creating texture oak.png"}));
    // The package brings its own texture, so no ImageMagick call is made.
    EXPECT_TRUE(images.calls.empty());
}

TEST_F(InputConversion, PackageWithoutDefinitionGivesNothing) {
    writeZip(in() + "empty.tesk", {{"preview.jpeg", "jpeg"}});
    // Without a .mat the result is empty, yet the package contents are still extracted into work.
    EXPECT_EQ(CreateMatFromPackage(in(), "empty.tesk", options, images), "");
    EXPECT_TRUE(fs::exists(work() + "preview.jpeg"));
}

// A bare .mat keeps its .msr byte for byte, including the \r\n, and no name.csv is written. Its
// bump map is found ignoring case, and wood.jpg beside it is not taken as the texture.
TEST_F(InputConversion, MatWithMsrAndPlainColour) {
    initLog();
    writeFile(in() + "wood.mat", "dif 0.5 0.25 1\r\nbumps png Wood_Normal\r\n");
    writeFile(in() + "wood.msr", "any;Holz\r\n");
    writeFile(in() + "wood.jpg", "beside the .mat: not used");
    writeFile(in() + "wood_normal.png", "normal");
    EXPECT_EQ(CreateMatFromPackage(in(), "wood.mat", options, images), "wood.mat");
    EXPECT_EQ(readFile(work() + "wood.msr"), "any;Holz\r\n");
    EXPECT_FALSE(fs::exists(work() + "name.csv"));
    EXPECT_EQ(readFile(work() + "Wood_Normal.png"), "normal"); // found ignoring case, copied to the wanted name
    EXPECT_EQ(fileLines(work() + "wood.mat"), (Lines{"dif 0.5 0.25 1", "bumps png Wood_Normal"}));
    ASSERT_EQ(images.calls.size(), 1u);
    EXPECT_EQ(images.calls[0].tool, "convert");
    // For 0.5 0.25 1, each value is multiplied by 255 and the fraction dropped: 127.5 gives 127
    // (7F), 63.75 gives 63 (3F) and 1 gives 255 (FF).
    EXPECT_EQ(images.calls[0].command, "-size 512x512 xc:#7F3FFF " + escapeBlanks(work() + "wood.jpg"));
    EXPECT_EQ(images.calls[0].context, "(generate texture from mat file)");
    EXPECT_EQ(logLines(), (Lines{"+ Creating OFML material wood.mat", "+ Texture wood (.jpg|.png) does not exist",
                                 "- will be generated from mat file"}));
}

TEST_F(InputConversion, PlainColourFromDif) {
    const struct {
        const char* dif;
        const char* colour; // "" when no texture is made
    } cases[] = {
        {"1 0.5 0", "#FF7F00"}, {"0.5 0.25 1", "#7F3FFF"}, {"2 -1 0.5", "#FF007F"},
        {"0.5 0.25", ""},       {"0.5  0.25 1", ""},        {"a b c", ""},
        {"1 1 1 1", ""},
    };
    for (const auto& c : cases) {
        // Each case starts with an empty work, so no m.mat or m.jpg is left over from the case
        // before.
        fs::remove_all(work());
        fs::create_directories(work());
        writeFile(in() + "m.mat", std::string("dif ") + c.dif + "\r\n");
        images.calls.clear();
        CreateMatFromPackage(in(), "m.mat", options, images);
        if (*c.colour) {
            ASSERT_EQ(images.calls.size(), 1u) << c.dif;
            EXPECT_EQ(images.calls[0].command, std::string("-size 512x512 xc:") + c.colour + " " + work() + "m.jpg");
        } else {
            EXPECT_TRUE(images.calls.empty()) << c.dif;
        }
    }
}

TEST_F(InputConversion, MatTextureFoundIgnoringCase) {
    writeFile(in() + "birch.mat", "tex image png Bark\r\n");
    writeFile(in() + "bark.png", "texture");
    EXPECT_EQ(CreateMatFromPackage(in(), "birch.mat", options, images), "birch.mat");
    // The definition's "Bark" is found as bark.png and copied under the material's name.
    EXPECT_EQ(readFile(work() + "birch.png"), "texture");
    EXPECT_EQ(fileLines(work() + "birch.mat"), (Lines{"tex image png birch"}));
}

TEST_F(InputConversion, TextureWithItsMaps) {
    writeFile(in() + "wood.png", "texture");
    writeFile(in() + "wood_normal.png", "normal");
    writeFile(in() + "wood_roughness.jpg", "rough");
    writeFile(in() + "wood.msr", "any;Holz\r\n");
    options.cbMapping = true;
    // The decimal comma in "0,5" is accepted and appears as 0.5 in the offset line.
    options.editOffsetX = "0,5";
    options.editOffsetY = "1";
    options.comboMapping = 2;
    // The maps are found by the _normal and _roughness suffixes and each keeps its own format. The
    // .msr is copied unchanged as both name.csv and wood.msr, and "import" ends the definition.
    EXPECT_EQ(CreateMatFromTexture(in(), "wood.png", options, images), "wood.mat");
    EXPECT_EQ(fileLines(work() + "wood.mat"),
              (Lines{"dif 0.5 0.25 1", "amb 0.5 0.25 1", "tex image png wood", "bumps png wood_normal",
                     "roughness image jpg wood_roughness", "offset 0.5 1 0", "import"}));
    EXPECT_EQ(readFile(work() + "wood.png"), "texture");
    EXPECT_EQ(readFile(work() + "wood_normal.png"), "normal");
    EXPECT_EQ(readFile(work() + "wood_roughness.jpg"), "rough");
    EXPECT_EQ(readFile(work() + "name.csv"), "any;Holz\r\n");
    EXPECT_EQ(readFile(work() + "wood.msr"), "any;Holz\r\n");
}

// A wood.mat beside the texture is copied unchanged and no colour texture is made. A map it names
// without a suffix, bump.png, is copied as bump_normal.png.
TEST_F(InputConversion, DefinitionBesideTextureIsTakenAndGenericMapsRenamed) {
    writeFile(in() + "wood.png", "texture");
    writeFile(in() + "wood.mat", "tex image png wood\r\nbumps png bump\r\n");
    writeFile(in() + "bump.png", "normal");
    EXPECT_EQ(CreateMatFromTexture(in(), "wood.png", options, images), "wood.mat");
    EXPECT_TRUE(images.calls.empty()); // no writer
    EXPECT_EQ(readFile(work() + "wood.mat"), "tex image png wood\r\nbumps png bump\r\n");
    EXPECT_EQ(readFile(work() + "bump_normal.png"), "normal");
    EXPECT_FALSE(fs::exists(work() + "bump.png"));

    fs::remove_all(work());
    fs::create_directories(work());
    fs::remove(in() + "wood.mat");
    writeFile(in() + "WOOD.PNG", "texture");
    // With an upper-case texture name the returned name is WOOD.mat, but no WOOD.mat appears in
    // work.
    EXPECT_EQ(CreateMatFromTexture(in(), "WOOD.PNG", options, images), "WOOD.mat");
    EXPECT_FALSE(fs::exists(work() + "WOOD.mat"));
}

TEST_F(InputConversion, PackageTextureForThePreview) {
    // The package holds two definitions. The preview texture is bark.jpg, named by oak.mat, which
    // matches the package's name, and not diffuse.png from diffuse.mat.
    writeZip(in() + "oak.tesk", {{"diffuse.mat", "tex image png diffuse\r\n"},
                                 {"oak.mat", "tex image jpg bark\r\n"},
                                 {"bark.jpg", "bark"},
                                 {"diffuse.png", "diffuse"}});
    writeFile(work() + "leftover.txt", "from an earlier run");
    ExtractPackageTexture(in(), out(), "oak.tesk", images);
    EXPECT_EQ(readFile(preview() + "oak.jpg"), "bark");
    // The leftover is gone, so work is emptied before extraction.
    EXPECT_FALSE(fs::exists(work() + "leftover.txt"));

    // Unlike the cases in PlainColourFromDif, this line has extra blanks and a fourth number, and
    // the first three values still give the colour.
    writeFile(in() + "plain.mat", "dif  1 0.5   0 7\r\n");
    ExtractPackageTexture(in(), out(), "plain.mat", images);
    ASSERT_EQ(images.calls.size(), 1u);
    EXPECT_EQ(images.calls[0].command, "-size 512x512 xc:#FF7F00 " + work() + "plain.jpg");
}

// Runs real ImageMagick, since no recorder is passed.
TEST_F(InputConversion, RealPlainColourTexture) {
    // A blank in the working folder's path still names one file.
    const std::string work = root / "work dir/";
    fs::create_directories(work);
    engineState().tempFolder = work;
    writeFile(in() + "red.mat", "dif 1 0 0\r\n");
    EXPECT_EQ(CreateMatFromPackage(in(), "red.mat", options), "red.mat");
    std::string size, error;
    // ### separates the width, height and colour means in the output.
    ASSERT_TRUE(imIdentify("-format %w###%h###%[fx:mean.r]###%[fx:mean.g] " + escapeBlanks(work + "red.jpg"), "test",
                           size, error))
        << error;
    // The first eight characters are "512 512 ", so the rest begins with the red mean, which must
    // be near 1 for dif 1 0 0.
    EXPECT_EQ(size.substr(0, 8), "512 512 ");
    EXPECT_GT(std::stod(size.substr(8)), 0.95);
}

} // namespace
