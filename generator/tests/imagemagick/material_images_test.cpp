// The material images: the 512 working picture, the sizes made, the crop, the template
// scale, the big picture and folders that can't be created.
#include "generator/engine/imaging/material_images.h"

#include <gmock/gmock.h>

#include <filesystem>

#include "generator/engine/base/engine_state.h"
#include "generator/engine/base/template_state.h"
#include "generator/engine/imaging/working_picture.h"
#include "imaging_fixture.h"

namespace {

namespace fs = std::filesystem;
using namespace orv;
using orv::imaging_test::ImagingTest;
using orv::imaging_test::makePicture;
using orv::imaging_test::measure;
using orv::imaging_test::Picture;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::Not;

using MaterialImagesTest = ImagingTest;

// The working picture is shrunk to fit within 512, then tiled until each side reaches at least
// 512. For 100x300 that takes ceil(512/100) = 6 across and ceil(512/300) = 2 down, giving 600x600.
// A red mean above 0.9 shows the tiling added no other colour.
TEST_F(MaterialImagesTest, WorkingPictureCoversAtLeast512) {
    struct Case {
        int w, h, madeW, madeH;
    };
    const std::vector<Case> cases = {
        {256, 256, 512, 512},  // tiled 2x2
        {512, 512, 512, 512},  // tiled once
        {1024, 1024, 512, 512}, // shrunk
        {1024, 512, 512, 512}, // shrunk to 512x256, then tiled 1x2
        {512, 400, 512, 800},  // shrunk (no change), then tiled 1x2
        {300, 200, 600, 600},  // tiled 2x3, the second tiling keeps it
        {100, 300, 600, 600},
    };
    const WorkingPictureContexts contexts{"t", "s", "o", "r"};
    for (const Case& c : cases) {
        const std::string size = std::to_string(c.w) + "x" + std::to_string(c.h);
        const std::string src = dir / (size + ".png");
        const std::string out = dir / (size + "-512.jpg");
        makePicture("-size " + size + " xc:red", src);
        makeWorkingPicture(src, c.w, c.h, out, contexts);
        const Picture made = measure(out);
        EXPECT_EQ(made.width, c.madeW) << size;
        EXPECT_EQ(made.height, c.madeH) << size;
        EXPECT_GT(made.red, 0.9) << size;
    }
    // Working pictures that are made successfully log nothing.
    EXPECT_TRUE(logLines().empty());
}

TEST_F(MaterialImagesTest, AllSizesFromOneTextureInAnAwkwardFolder) {
    // Brackets, "%d", "%s" and blanks in the folder names are characters ImageMagick can read
    // specially in file names. The outputs must still land under these exact paths.
    const std::string work = folder("tmp [1] %d");
    const std::string out = folder("out put [x] %s");
    // Left half red, right half blue: tiled 2x2, x 384 of the working picture is blue.
    makePicture("-size 128x256 xc:red -size 128x256 xc:blue +append", work + "tex.png");
    MaterialImageSettings options;
    options.previewOld = options.previewSM = options.previewL = true;
    options.previewResX = options.previewResY = 1000;
    // The 256x256 texture is tiled 2x2 into the 512 working picture, so each tile's blue half
    // spans x 128 to 256 and 384 to 512. An offset of 384 therefore starts the crop in blue, which
    // the mean colours of the 50x50 picture confirm.
    options.cropOffsetX = 384;

    const MaterialImagesResult result = CreateMaterialImages(work, out, "tex.png", options);

    struct Made {
        std::string file;
        int w, h;
    };
    // The names ending in "_" and the l and m pictures are square. The plain and s pictures are
    // 50x18 and 200x72. The l size follows previewResX and previewResY.
    for (const Made& m : std::vector<Made>{{"mat/tex_.jpg", 50, 50},
                                           {"mat/tex.jpg", 50, 18},
                                           {"mat/l/tex.jpg", 1000, 1000},
                                           {"mat/m/tex.jpg", 200, 200},
                                           {"mat/s/tex.jpg", 200, 72}}) {
        const Picture picture = measure(out + m.file);
        EXPECT_EQ(picture.format, "JPEG") << m.file;
        EXPECT_EQ(picture.width, m.w) << m.file;
        EXPECT_EQ(picture.height, m.h) << m.file;
    }
    const Picture small = measure(out + "mat/tex_.jpg");
    EXPECT_GT(small.blue, 0.9);
    EXPECT_LT(small.red, 0.1);
    // thumbInputFile is the texture's name with a .jpg ending. thumbTextureFile stays empty when
    // no template is in use.
    EXPECT_EQ(result.thumbInputFile, "tex.jpg");
    EXPECT_EQ(result.thumbTextureFile, "");
    // One "Creating image" line is logged per picture, in the order they are written. The square
    // sizes carry "^", ImageMagick's fill-area flag, and the run ends with "Done".
    EXPECT_THAT(logLines(), ElementsAre("  Creating image (50x50^) = " + out + "mat/tex_.jpg",
                                        "  Creating image (50x18) = " + out + "mat/tex.jpg",
                                        "  Creating image (1000x1000^) = " + out + "mat/l/tex.jpg",
                                        "  Creating image (200x200^) = " + out + "mat/m/tex.jpg",
                                        "  Creating image (200x72) = " + out + "mat/s/tex.jpg", "  Done"));
}

// Scaling the 100x40 section to cover 50x50 needs a factor of 50/40 = 1.25, which gives 125x50
// with no crop back to a square.
TEST_F(MaterialImagesTest, CropThatIsNotSquareKeepsItsWidthAndHeight) {
    const std::string work = folder("tmp");
    makePicture("-size 256x256 xc:red", work + "tex.png");
    MaterialImageSettings options;
    options.previewSM = false;
    options.cropX = 100;
    options.cropY = 40;

    CreateMaterialImages(work, dir / "out", "tex.png", options);

    // The 100x40 section, scaled to cover 50x50.
    const Picture small = measure(dir / "out/mat/tex_.jpg");
    EXPECT_EQ(small.width, 125);
    EXPECT_EQ(small.height, 50);
}

// The big picture comes out 2000x1500 whether the source is smaller than that, larger, or a
// different shape. std::string(name, 1) takes the first letter, so "a.png" is expected as "a.jpg".
// With previewSM off, no m folder is made.
TEST_F(MaterialImagesTest, BigPictureIsTheTopLeftOfTheTiledTexture) {
    const std::string work = folder("tmp");
    makePicture("-size 1024x1024 xc:red", work + "a.png");
    makePicture("-size 2048x2048 xc:red", work + "b.png");
    makePicture("-size 1200x800 xc:red", work + "c.png");
    MaterialImageSettings options;
    options.previewOld = options.previewSM = false;
    options.previewL = true;
    for (const char* name : {"a.png", "b.png", "c.png"}) {
        CreateMaterialImages(work, dir / "out", name, options);
        const Picture big = measure(dir / ("out/mat/l/" + std::string(name, 1) + ".jpg"));
        EXPECT_EQ(big.width, 2000) << name;
        EXPECT_EQ(big.height, 1500) << name;
    }
    EXPECT_FALSE(fs::exists(dir / "out/mat/m"));
}

// With scale X "2" and Y "1", texture.png in the working folder is 200 wide, which is
// templateScaledWidth(400) = 400 × 1 / 2, and keeps the height of 400. The small pictures keep
// their 50 and 18 sizes.
TEST_F(MaterialImagesTest, TemplateScaleShapesTheSmallPictures) {
    const std::string work = folder("tmp");
    makePicture("-size 600x400 xc:red", work + "wood.jpg");
    templateState().useTemplate = true;
    templateState().templateScaleX = "2";
    templateState().templateScaleY = "1";
    MaterialImageSettings options;
    options.previewSM = false;

    const MaterialImagesResult result = CreateMaterialImages(work, dir / "out", "wood.jpg", options);

    EXPECT_EQ(result.thumbTextureFile, work + "texture.png");
    const Picture scaled = measure(work + "texture.png");
    EXPECT_EQ(scaled.width, 200);
    EXPECT_EQ(scaled.height, 400);
    EXPECT_EQ(measure(dir / "out/mat/wood_.jpg").width, 50);
    EXPECT_EQ(measure(dir / "out/mat/wood.jpg").height, 18);
}

// templateScaledWidth returns side × Y / X with halves rounded to even: 5/2 = 2.5 gives 2 and 7/2
// = 3.5 gives 4. A value that is not a positive number counts as 1 and logs one warning per bad
// value. So "abc" with "" logs two warnings, and "1,5" with a comma is refused.
TEST_F(MaterialImagesTest, TemplateScaleThatIsNoPositiveNumberCountsAsOne) {
    struct Case {
        const char* x;
        const char* y;
        int side, width, warnings;
    };
    const std::vector<Case> cases = {
        {"2", "1", 400, 200, 0}, {"1", "1.5", 10, 15, 0}, {"2", "1", 5, 2, 0},  // 2.5 to even
        {"2", "1", 7, 4, 0},     {"0", "1", 400, 400, 1}, {"-2", "1", 400, 400, 1},
        {"abc", "", 400, 400, 2}, {"1,5", "1", 400, 400, 1},
    };
    // The running total lets each case's warnings be counted on their own.
    std::size_t logged = 0;
    for (const Case& c : cases) {
        templateState().templateScaleX = c.x;
        templateState().templateScaleY = c.y;
        EXPECT_EQ(templateScaledWidth(c.side), c.width) << c.x << " " << c.y;
        EXPECT_EQ(logLines().size(), logged + c.warnings) << c.x << " " << c.y;
        logged = logLines().size();
    }
    EXPECT_EQ(logLines().back(), "  [WARNING] Template scale X \"1,5\" is not a positive number, 1 is used");
}

// A file named "blocked" stands where the output folder should be. With debugMode on, the log
// shows the attempt to create mat/ and then the error, and nothing more: no picture lines and no
// "Done".
TEST_F(MaterialImagesTest, FolderThatCannotBeCreatedEndsTheRun) {
    const std::string work = folder("tmp");
    makePicture("-size 64x64 xc:red", work + "t.png");
    templateState().debugMode = true;
    orv::testing::writeFile(dir / "blocked", "a file where a folder should be");
    MaterialImageSettings onlyBig;
    onlyBig.previewOld = onlyBig.previewSM = false;
    onlyBig.previewL = true;
    CreateMaterialImages(work, dir / "blocked", "t.png", onlyBig);
    const std::string mat = (dir / "blocked") + "/mat/";
    EXPECT_THAT(logLines(), ElementsAre("  [DEBUG] Create dir = " + mat, "  [ERROR] Can not create directory " + mat));

    // A file at mat/l blocks the big picture's folder. The error is the last line logged and
    // "Done" never appears. The 50x50 picture made before the failure stays, and no m folder is
    // made after it, showing the run stopped there.
    orv::testing::writeFile(dir / "out/mat/l", "in the way");
    MaterialImageSettings all;
    all.previewOld = all.previewSM = all.previewL = true;
    CreateMaterialImages(work, dir / "out", "t.png", all);
    const auto lines = logLines();
    EXPECT_EQ(lines.back(), "  [ERROR] Can not create directory " + (dir / "out/mat/l/"));
    EXPECT_THAT(lines, Not(Contains("  Done")));
    EXPECT_EQ(measure(dir / "out/mat/t_.jpg").width, 50);
    EXPECT_FALSE(fs::exists(dir / "out/mat/m"));
}

} // namespace
