// The sphere preview: size and format, and the texture's colour kept.
#include "generator/engine/imaging/sphere_preview.h"

#include <gmock/gmock.h>

#include <filesystem>

#include "generator/engine/base/template_state.h"
#include "imaging_fixture.h"
#include "testing/temp_dir.h"

namespace {

using namespace orv;
using orv::imaging_test::ImagingTest;
using orv::imaging_test::makePicture;
using orv::imaging_test::measure;
using orv::imaging_test::Picture;
using ::testing::HasSubstr;
using ::testing::Not;

using SpherePreview = ImagingTest;

TEST_F(SpherePreview, RedTextureGivesRedSphereOnGrey) {
    // Both the folder and the texture name contain a blank.
    const std::string work = folder("tesk tmp");
    makePicture("-size 1024x512 xc:red", work + "red tex.jpg");
    ASSERT_TRUE(CreateThumbnail(work, "red tex.jpg"));
    const Picture preview = measure(work + "preview.jpeg");
    EXPECT_EQ(preview.format, "JPEG");
    EXPECT_EQ(preview.width, 100);
    EXPECT_EQ(preview.height, 100);
    // The red mean must exceed the green mean by more than 0.2, showing that the texture colour
    // survives the shading.
    EXPECT_GT(preview.red, preview.green + 0.2);
    // A pure red sphere has no green, so green above 0.1 must come from the background around it.
    EXPECT_GT(preview.green, 0.1); // the grey around the sphere
    // The 1024x512 texture is cut to a 300 square.
    EXPECT_EQ(measure(work + "tmp.png").width, 300);
    EXPECT_TRUE(logLines().empty());
}

TEST_F(SpherePreview, SmallJpegTexture) {
    const std::string work = folder("tmp");
    makePicture("-size 100x100 xc:green", work + "g.jpg");
    ASSERT_TRUE(CreateThumbnail(work, "g.jpg"));
    const Picture preview = measure(work + "preview.jpeg");
    EXPECT_EQ(preview.width, 100);
    EXPECT_GT(preview.green, preview.red + 0.1);
    // A 100x100 texture is smaller than 300, so its square is 100 wide.
    EXPECT_EQ(measure(work + "tmp.png").width, 100);
}

TEST_F(SpherePreview, MissingTextureIsLoggedAndTheStepsGoOn) {
    const std::string work = folder("tmp");
    // Without a texture the steps still run. The log records the failed width lookup and the
    // failed preview step, and the background, which needs no texture, is still made.
    CreateThumbnail(work, "none.png");
    const auto lines = logLines();
    ASSERT_GE(lines.size(), 6u);
    EXPECT_THAT(lines[2], HasSubstr("(getWidth)"));
    EXPECT_THAT(lines[5], HasSubstr("IM >> CreatePreview  >> "));
    EXPECT_EQ(measure(work + "sphere_bg.png").width, 100);
}

// The background, look-up picture, mask and overlay depend on nothing: a later preview gets
// the bytes ImageMagick wrote for an earlier one, and its run log (with -debug) shows none
// of their commands.
TEST_F(SpherePreview, FixedPicturesAreMadeOnceAndWrittenAgain) {
    // Debug mode puts the commands into the run log, so a command that does not appear there was
    // not run.
    templateState().debugMode = true;
    const std::string first = folder("first");
    const std::string second = folder("second");
    makePicture("-size 64x64 xc:red", first + "t.png");
    makePicture("-size 64x64 xc:blue", second + "t.png");
    ASSERT_TRUE(CreateThumbnail(first, "t.png"));
    const std::size_t firstLines = logLines().size();
    ASSERT_TRUE(CreateThumbnail(second, "t.png"));
    const auto lines = logLines();
    ASSERT_GT(lines.size(), firstLines);
    // Only the lines added after firstLines belong to the second preview.
    for (std::size_t i = firstLines; i < lines.size(); ++i)
        for (const char* command : {"xc:lightgray", "xc: -channel R", "xc:black", "-shade"})
            EXPECT_THAT(lines[i], Not(HasSubstr(command)));
    // The second folder's fixed pictures must be the exact bytes made for the first preview.
    for (const char* picture : {"sphere_bg.png", "sphere_lut.png", "sphere_mask.png", "sphere_overlay.png"})
        EXPECT_EQ(orv::testing::readFile(second + picture), orv::testing::readFile(first + picture)) << picture;
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(second), std::filesystem::directory_iterator()), 8)
        << "the texture, tmp.png, four sphere pictures, preview.png and preview.jpeg; no temporary";
}

} // namespace
