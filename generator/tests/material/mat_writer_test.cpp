// The definition writer: option snapshots to lines, the ImageMagick queries it makes.
#include "generator/engine/material/mat_writer.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "generator/engine/base/engine_state.h"
#include "generator/engine/base/template_state.h"
#include "generator/engine/imaging/image_magick.h"
#include "material_fixture.h"

namespace {

using namespace orv;
using namespace orv::testing;
using Lines = std::vector<std::string>;

// The texture wood.png comes with three companion maps. woody_normal.png shares the prefix but not
// the "wood_" name, so the writer must leave it out.
class MatWriter : public MaterialTest {
protected:
    MatWriter() {
        writeFile(in() + "wood.png", "png");
        writeFile(in() + "wood_normal.png", "png");
        writeFile(in() + "wood_metallic.jpg", "jpg");
        // Companion maps are found whatever their extension; the definition line then carries
        // "txt".
        writeFile(in() + "wood_roughness.txt", "any extension");
        writeFile(in() + "woody_normal.png", "not a companion");
    }
    // CreateMatFile answers false on success and true on a write failure (see
    // WriteFailureAnswersTrue). The helper checks for success and returns the stored lines.
    Lines write(MaterialOptions options) {
        EXPECT_FALSE(CreateMatFile(work(), "wood.png", options, images));
        return fileLines(work() + "wood.mat");
    }
    // The recorder's fixed means of 0.5, 0.25 and 1 become the dif and amb colours.
    RecordingImages images;
};

TEST_F(MatWriter, OptionsToLines) {
    // With no options, the lines are dif and amb from the mean colour, then the texture, then the
    // normal, metallic and roughness maps in that order.
    const Lines colour = {"dif 0.5 0.25 1", "amb 0.5 0.25 1", "tex image png wood", "bumps png wood_normal",
                          "metallic image jpg wood_metallic", "roughness image txt wood_roughness"};
    // Option lines follow the base lines, which is the order the writer emits them.
    auto with = [&](Lines extra) {
        Lines lines = colour;
        lines.insert(lines.end(), extra.begin(), extra.end());
        return lines;
    };
    // In planar mode, comboMapping 0 means planar, 1 box and 2 import. comboPrj 0, 1 and 2 pick
    // prjx, prjy and prjz. comboRAuto 1 means scaled (it writes rauto) and 0 means tiled (it
    // writes nothing extra). The offsets use a decimal comma.
    MaterialOptions planar;
    planar.cbMapping = true;
    planar.editOffsetX = "0,5";
    planar.editOffsetY = "1,25";
    planar.comboMapping = 0;
    planar.comboPrj = 1;
    planar.comboRAuto = 1;
    const struct {
        const char* name;
        std::function<void(MaterialOptions&)> set;
        Lines expected;
    } cases[] = {
        {"nothing", [](MaterialOptions&) {}, colour},
        {"surface",
         [](MaterialOptions& o) {
             o.cbSPE = true;
             o.lblRVal = "1.00", o.lblGVal = "0.50", o.lblBVal = "0.25";
             o.cbPHONG = true;
             o.lblPhongVal = "0.35";
             o.cbTRA = true;
             // trackTRA counts tenths and is always written with one decimal: 3 gives "tra 0.3",
             // 10 gives "tra 1.0" and 0 gives "tra 0.0".
             o.trackTRA = 3;
             o.cbSHI = true;
             o.trackSHI = 20;
         },
         with({"spe 1.00 0.50 0.25", "reflection 0.35", "tra 0.3", "shi 20"})},
        {"tra 10", [](MaterialOptions& o) { o.cbTRA = true, o.trackTRA = 10; }, with({"tra 1.0"})},
        {"tra 9", [](MaterialOptions& o) { o.cbTRA = true, o.trackTRA = 9; }, with({"tra 0.9"})},
        {"tra 0", [](MaterialOptions& o) { o.cbTRA = true, o.trackTRA = 0; }, with({"tra 0.0"})},
        {"planar y scaled", [&](MaterialOptions& o) { o = planar; }, with({"offset 0.5 1.25 0", "prjy", "rauto"})},
        {"planar z tiled, one offset empty",
         [&](MaterialOptions& o) { o = planar, o.comboPrj = 2, o.comboRAuto = 0, o.editOffsetY = ""; },
         with({"prjz"})},
        {"box auto scaled", [&](MaterialOptions& o) { o = planar, o.comboMapping = 1, o.comboAuto = "auto"; },
         with({"offset 0.5 1.25 0", "auto"})},
        {"box yzx scaled", [&](MaterialOptions& o) { o = planar, o.comboMapping = 1, o.comboAuto = "yzx"; },
         with({"offset 0.5 1.25 0", "rauto yzx"})},
        {"box xyz tiled",
         [&](MaterialOptions& o) { o = planar, o.comboMapping = 1, o.comboAuto = "xyz", o.comboRAuto = 0; },
         with({"offset 0.5 1.25 0", "auto xyz"})},
        {"import", [&](MaterialOptions& o) { o = planar, o.comboMapping = 2; }, with({"offset 0.5 1.25 0", "import"})},
        {"mapping off ignores its controls", [&](MaterialOptions& o) { o = planar, o.cbMapping = false; }, colour},
    };
    for (const auto& c : cases) {
        // Fresh options for every case keep one setter's changes from leaking into the next case.
        MaterialOptions options;
        c.set(options);
        EXPECT_EQ(write(options), c.expected) << c.name;
    }
}

// The options are taken by reference and the offsets come back normalised: "0,5" becomes "0.5".
TEST_F(MatWriter, OffsetsAreWrittenBackWithPoints) {
    MaterialOptions options;
    options.cbMapping = true;
    options.editOffsetX = "0,5";
    options.editOffsetY = "1,25";
    ASSERT_FALSE(CreateMatFile(work(), "wood.png", options, images));
    EXPECT_EQ(options.editOffsetX, "0.5");
    EXPECT_EQ(options.editOffsetY, "1.25");
}

TEST_F(MatWriter, TemplateTypeMonochromeAndFailures) {
    // Template and engine state live outside the fixture, so the fixture resets them in its
    // constructor and its destructor.
    TemplateState& tpl = templateState();
    tpl.useTemplate = true;
    tpl.tplValues.type = "wood";
    MaterialOptions shininess;
    shininess.cbSHI = true;
    shininess.trackSHI = 7;
    EXPECT_EQ(write(shininess).front(), "type wood");

    tpl.useTemplate = false;
    // removeTexture keeps the dif and amb colour but drops the texture and every map line.
    engineState().removeTexture = true;
    EXPECT_EQ(write(shininess), (Lines{"dif 0.5 0.25 1", "amb 0.5 0.25 1", "shi 7"}));

    // ImageMagick can't read the texture: an empty first line, then the options.
    engineState().removeTexture = false;
    images.fail = true;
    EXPECT_EQ(write(shininess), (Lines{"", "shi 7"}));
    // The longer old content must not survive; the result shows only the new lines.
    writeFile(work() + "wood.mat", "old content that is longer than the new one\r\n");
    tpl.useTemplate = true;
    EXPECT_EQ(write(shininess), (Lines{"type wood", "shi 7"}));

    // An answer ending in a line feed is a line end of its own, collapsed like the others.
    tpl.useTemplate = false;
    images.fail = false;
    images.meanB = "1\n";
    EXPECT_EQ(write(shininess), (Lines{"dif 0.5 0.25 1", "amb 0.5 0.25 1", "tex image png wood", "bumps png wood_normal",
                                       "metallic image jpg wood_metallic", "roughness image txt wood_roughness",
                                       "shi 7"}));
}

TEST_F(MatWriter, QueriesAndTheirContexts) {
    // The folder and file names contain blanks, to check the escaping of paths in commands and the
    // blanks kept in the written names.
    const std::string folder = root / "my input/";
    writeFile(folder + "oak tree.png", "png");
    writeFile(folder + "oak tree_normal.png", "png");
    engineState().inputFolder = folder;
    MaterialOptions options;
    ASSERT_FALSE(CreateMatFile(work(), "oak tree.png", options, images));
    const std::string texture = escapeBlanks(folder + "oak tree.png");
    // The mean colour is computed once for dif and amb; the names need the header only.
    ASSERT_EQ(images.calls.size(), 3u);
    EXPECT_EQ(images.calls[0].command, "-format dif###%[fx:mean.r]###%[fx:mean.g]###%[fx:mean.b] " + texture);
    EXPECT_EQ(images.calls[0].context, "CreateMatFile - dif");
    EXPECT_EQ(images.calls[1].command, "-ping -format tex###image###%e###%[basename] " + texture);
    // The tex and bumps contexts end in a blank, while the dif context doesn't.
    EXPECT_EQ(images.calls[1].context, "CreateMatFile - tex ");
    EXPECT_EQ(images.calls[2].command,
              "-format bumps###%e###%[basename] " + escapeBlanks(folder + "oak tree_normal.png"));
    EXPECT_EQ(images.calls[2].context, "CreateMatFile - bumps ");
    EXPECT_EQ(fileLines(work() + "oak tree.mat"),
              (Lines{"dif 0.5 0.25 1", "amb 0.5 0.25 1", "tex image png oak tree", "bumps png oak tree_normal"}));
}

TEST_F(MatWriter, WriteFailureAnswersTrue) {
    MaterialOptions options;
    // A folder that can't be written makes CreateMatFile answer true.
    EXPECT_TRUE(CreateMatFile(root / "no/such/folder", "wood.png", options, images));
}

// This test uses real ImageMagick: imConvert makes solid 8x8 images, and the call without a
// recorder goes to the real tools.
TEST_F(MatWriter, RealImageMagick) {
    std::string error;
    ASSERT_TRUE(imConvert("-size 8x8 xc:#FF0000 " + escapeBlanks(in() + "red.png"), "test", error)) << error;
    ASSERT_TRUE(imConvert("-size 8x8 xc:#8080FF " + escapeBlanks(in() + "red_normal.png"), "test", error)) << error;
    MaterialOptions options;
    options.cbSHI = true;
    options.trackSHI = 40;
    EXPECT_FALSE(CreateMatFile(work(), "red.png", options));
    // A solid #FF0000 texture has means 1, 0 and 0, so dif and amb read "1 0 0".
    EXPECT_EQ(fileLines(work() + "red.mat"),
              (Lines{"dif 1 0 0", "amb 1 0 0", "tex image png red", "bumps png red_normal", "shi 40"}));
}

} // namespace
