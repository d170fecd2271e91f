// The sphere preview is the very bytes the first command sequence made: the preview is
// made again here by that sequence (one command per step, as ImageMagick processes) and
// compared with what CreateThumbnail writes.
#include "generator/engine/imaging/sphere_preview.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "imaging_fixture.h"
#include "platform/core/run_process.h"
#include "testing/temp_dir.h"

namespace {

using namespace orv;
using orv::imaging_test::ImagingTest;
using orv::imaging_test::makePicture;

// Runs convert with the argument list as given, so each argument stays one word, including the -fx
// expressions that contain blanks. ASSERT_TRUE only returns from this helper.
void convert(const std::vector<std::string>& args) {
    std::vector<std::string> argv{"convert"};
    argv.insert(argv.end(), args.begin(), args.end());
    const platform::ProcessOutcome run = platform::runProcess(argv, true);
    // In every call in this file the last argument is the output file, so the message names the
    // step that failed.
    ASSERT_TRUE(run.started && run.exitCode == 0) << args.front() << " ... " << args.back();
}

// The first sequence of the preview's steps, in `work`, of the texture `name` with the
// square's side `side`.
void firstSequence(const std::string& work, const std::string& name, const std::string& side) {
    const std::string w = work;
    // Cuts a side x side square from the top left. The 120x200 texture uses 120 so that the crop
    // stays inside it.
    convert({w + name, "-crop", side + "x" + side + "+0+0", w + "tmp.png"});
    convert({"-size", "100x100", "xc:lightgray", w + "sphere_bg.png"});
    // The look-up picture divides each column's offset from the centre by sqrt(1 - 4*yy^2), the
    // half-width of the disc in that row. Where yy = 0.3, 4 * 0.09 = 0.36 and sqrt(0.64) = 0.8, so
    // offsets grow by 1/0.8.
    convert({"-size", "90x90", "xc:", "-channel", "R", "-fx", "yy=(j+.5)/h-.5; (i/w-.5)/(sqrt(1-4*yy^2))+.5",
             "-separate", "+channel", w + "sphere_lut.png"});
    // The mask is a white disc of radius 44.5 centred in 90x90, with its edge softened by a
    // 1-pixel Gaussian.
    convert({"-size", "90x90", "xc:black", "-fill", "white", "-draw", "circle 44.5,44.5 44.5,0", "-gaussian", "1x1",
             w + "sphere_mask.png"});
    // The overlay is the blurred mask shaded as a lit relief, stretched in contrast, coloured
    // grey20 and composited onto the mask.
    convert({w + "sphere_mask.png", "(", "+clone", "-blur", "0x6", "-shade", "110x30", "-contrast-stretch", "0%",
             "+sigmoidal-contrast", "20x85%", "-fill", "grey20", "-colorize", "100%", ")", "-composite",
             w + "sphere_overlay.png"});
    // Thumbnails the square to 90x90 and moves each pixel to the column that the look-up value
    // times the width names. It then hard-lights the overlay and uses the mask as opacity, which
    // cuts the result to the disc.
    convert({w + "tmp.png", "-thumbnail", "90x90", w + "sphere_lut.png", "-fx", "p{ v*w, j }", w + "sphere_overlay.png",
             "-compose", "HardLight", "-composite", w + "sphere_mask.png", "-alpha", "off", "-compose", "CopyOpacity",
             "-composite", w + "preview.png"});
    // Brightens the sphere by 5%.
    convert({w + "preview.png", "-modulate", "105%", w + "preview.png"});
    // Centres the sphere on the 100x100 grey background and writes JPEG at quality 100. This is
    // the file that is compared.
    convert({w + "sphere_bg.png", "-type", "TrueColor", "-gravity", "center", "(", "-transparent", "white",
             w + "preview.png", ")", "-composite", "-quality", "100", w + "preview.jpeg"});
}

using SamePreview = ImagingTest;

TEST_F(SamePreview, AsTheFirstCommandSequenceMadeIt) {
    struct Texture {
        const char* name;
        const char* picture; // convert arguments
        const char* side;    // of the square the sphere is made from
    };
    // The textures cover 16-bit depth, random noise, JPEG input and a texture narrower than 300.
    const std::vector<Texture> textures = {
        {"deep.png", "-size 1024x1024 xc:orange -seed 1 -attenuate 0.6 +noise Uniform -depth 16", "300"},
        {"noise.png", "-size 640x480 xc:gray -seed 2 -attenuate 0.4 +noise Random", "300"},
        {"photo.jpg", "-size 800x600 xc:teal -seed 3 -attenuate 0.4 +noise Random -quality 80", "300"},
        {"small.png", "-size 120x200 xc:navy -seed 4 -attenuate 0.5 +noise Random", "120"},
    };
    for (const Texture& t : textures) {
        const std::string work = folder(std::string("work-") + t.name);
        const std::string expected = folder(std::string("expected-") + t.name);
        makePicture(t.picture, work + t.name);
        // Both folders get the same picture from the same arguments, with the fixed -seed making
        // the noise repeatable. This keeps the two runs from sharing files.
        makePicture(t.picture, expected + t.name);
        firstSequence(expected, t.name, t.side);
        ASSERT_TRUE(CreateThumbnail(work, t.name)) << t.name;
        EXPECT_EQ(orv::testing::readFile(work + "preview.jpeg"), orv::testing::readFile(expected + "preview.jpeg"))
            << t.name;
    }
}

} // namespace
