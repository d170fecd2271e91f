// The dialog's pictures with real ImageMagick: the 512-pixel working picture and the
// crop frame's colour.
#include <gtest/gtest.h>

#include <filesystem>

#include "crop_fixture.h"
#include "generator/engine/base/engine_state.h"
#include "generator/engine/base/template_state.h"
#include "generator/ui/thumbnail_steps.h"

namespace orv::crop_test {
namespace {

using ThumbnailImages = CropTest;

TEST_F(ThumbnailImages, WorkingPictureSizes) {
    struct Case {
        const char* size;
        bool withTemplate;
        int width, height;
    };
    const Case cases[] = {
        {"256x256", false, 512, 512},  // tiled 2x2
        {"300x200", false, 600, 600},  // tiled 2x3, the second tiling keeps it
        {"1024x512", false, 512, 512}, // shrunk to 512x256, then tiled 1x2
        {"512x512", false, 512, 512},  // tiled once
        {"600x400", true, 600, 800},   // template scale 2 1: 400x400, then 200x400, tiled 3x2
    };
    const std::string out = engineState().tempFolder + "texture.png";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        templateState().useTemplate = c.withTemplate;
        templateState().templateScaleX = "2";
        templateState().templateScaleY = "1";
        std::filesystem::remove(out);
        const std::string source = input + "tex " + c.size + ".png";
        makePicture(c.size, "gray", source);
        EXPECT_EQ(ConvertToBmp(source, out), out);
        const Size made = pictureSize(out);
        EXPECT_EQ(made.width, c.width);
        EXPECT_EQ(made.height, c.height);
    }
}

TEST_F(ThumbnailImages, WorkingPictureOfMissingInput) {
    const std::string out = engineState().tempFolder + "texture.png";
    EXPECT_EQ(ConvertToBmp(input + "missing.png", out), "");
    EXPECT_FALSE(std::filesystem::exists(out));
    // The input is found ignoring case, as the system always has.
    makePicture("64x64", "gray", input + "Wood.png");
    EXPECT_EQ(ConvertToBmp(input + "wood.PNG", out), out);
}

TEST_F(ThumbnailImages, FrameColourOfLightAndDarkPictures) {
    makePicture("32x32", "white", input + "white.png");
    makePicture("32x32", "black", input + "black.png");
    EXPECT_EQ(getFrameColor(input + "white.png"), FrameColor::Black);
    EXPECT_EQ(getFrameColor(input + "black.png"), FrameColor::White);
    // No picture, no answer: black.
    EXPECT_EQ(getFrameColor(input + "missing.png"), FrameColor::Black);
}

} // namespace
} // namespace orv::crop_test
