// The material images are the very bytes the program's first command sequence made: each
// picture is made again here by that sequence (one command per step, real ImageMagick)
// and compared with what CreateMaterialImages writes.
#include "generator/engine/imaging/material_images.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "generator/engine/base/template_state.h"
#include "generator/engine/imaging/magick_runner.h"
#include "imaging_fixture.h"

namespace {

namespace fs = std::filesystem;
using namespace orv;
using orv::imaging_test::ImagingTest;
using orv::imaging_test::makePicture;

// The command is split on whitespace into separate arguments, so a path containing a blank would
// become two words. ASSERT_TRUE only returns from this helper, so a failed step does not stop its
// caller.
void run(MagickTool tool, const std::string& command) {
    std::vector<std::string> args;
    std::istringstream words(command);
    for (std::string word; words >> word;) args.push_back(word);
    const MagickResult result = runMagick(tool, args);
    ASSERT_TRUE(result.ok) << command << ": " << result.error;
}

// Builds montage arguments that tile src over itself as the texture: columns x rows tiles of w x h
// each, with no spacing, written to out.
std::string tile(const std::string& src, int columns, int rows, int w, int h, const std::string& out) {
    return src + " -texture " + src + " -tile " + std::to_string(columns) + "x" + std::to_string(rows) +
           " -geometry " + std::to_string(w) + "x" + std::to_string(h) + "+0+0 " + out;
}

// One test texture, together with the steps the first sequence takes for a texture of its size.
struct Texture {
    const char* name;
    const char* picture; // convert arguments
    int w, h;
    // The first sequence's steps for this size: the 512 working picture and the big picture.
    bool shrink;             // -thumbnail 512x512 instead of tiling
    int tileColumns, tileRows; // tiling up to 512 (square or small)
    int retileColumns, retileRows; // 0: square, no second tiling
    bool cropBig;            // the big picture cut from the texture itself
    int bigColumns, bigRows;
};

// Today's sequence for one texture, all sizes, crop 100x100+40+24, big 2000x1500.
void firstSequence(const Texture& t, const std::string& src, const std::string& out) {
    // Builds the 512 working picture in file, cuts the 100x100 square at offset 40,24 and
    // thumbnails it to size. This serves both the small and the middle picture.
    auto square = [&](const std::string& file, const char* size) {
        if (t.shrink) run(MagickTool::Convert, src + " -thumbnail 512x512 " + file);
        else run(MagickTool::Montage, tile(src, t.tileColumns, t.tileRows, t.w, t.h, file));
        if (t.retileColumns > 0) {
            // Gives the tile size for the second tiling. A thumbnail keeps the aspect ratio:
            // 1200x800 gives 512 x 512*800/1200 = 512x341 with integer division. A tiled picture
            // is the tile count times the source size: 300x200 in 2x3 gives 600x600.
            const int w = t.shrink ? 512 * t.w / std::max(t.w, t.h) : t.w * t.tileColumns;
            const int h = t.shrink ? 512 * t.h / std::max(t.w, t.h) : t.h * t.tileRows;
            // Input and output are the same file, so the montage overwrites its own source.
            run(MagickTool::Montage, tile(file, t.retileColumns, t.retileRows, w, h, file));
        }
        run(MagickTool::Convert, file + " -crop 100x100+40+24 +repage " + file);
        run(MagickTool::Convert, file + " -thumbnail " + size + " " + file);
    };
    // With ^ the thumbnail fills at least 50x50, so the following 50x18 crop from the top left has
    // full width.
    square(out + "mat/t_.jpg", "50x50^");
    run(MagickTool::Convert, out + "mat/t_.jpg -crop 50x18+0+0 +repage -thumbnail 50x18 " + out + "mat/t.jpg");
    const std::string big = out + "mat/l/t.jpg";
    // Only the 2100x2100 texture is large enough to cut 2000x1500 directly. The others are tiled
    // up first: 256x256 in 8x6 gives 2048x1536, 1200x800 in 2x2 gives 2400x1600, and 300x200 in
    // 7x8 gives 2100x1600.
    if (t.cropBig) run(MagickTool::Convert, src + " -crop 2000x1500+0+0 +repage " + big);
    else run(MagickTool::Montage, tile(src, t.bigColumns, t.bigRows, t.w, t.h, big));
    // This runs for every texture, including the one already cut to 2000x1500. Each pass writes
    // the JPEG again, so the number of passes is part of the expected bytes.
    run(MagickTool::Convert, big + " -crop 2000x1500+0+0 +repage " + big);
    // The middle picture repeats the square at 200x200^, and the s picture is its 200x72 top
    // strip.
    square(out + "mat/m/t.jpg", "200x200^");
    run(MagickTool::Convert, out + "mat/m/t.jpg -crop 200x72+0+0 +repage -thumbnail 200x72 " + out + "mat/s/t.jpg");
}

using SamePictures = ImagingTest;

// For each of the four sizes, firstSequence builds the expected files and CreateMaterialImages
// builds the real ones, and every pair must match byte for byte.
TEST_F(SamePictures, AsTheFirstCommandSequenceMadeThem) {
    // The first texture is tiled 2x2 to 512, the second is thumbnailed and retiled 1x2, the third
    // is tiled 2x3 and retiled 1x1, and the fourth is thumbnailed and its big picture is cropped
    // directly.
    const std::vector<Texture> textures = {
        {"t.png", "-size 256x256 xc:orange -seed 6 -attenuate 0.5 +noise Uniform", 256, 256, false, 2, 2, 0, 0, false,
         8, 6},
        {"t.jpg", "-size 1200x800 xc:teal -seed 7 -attenuate 0.5 +noise Uniform", 1200, 800, true, 0, 0, 1, 2, false,
         2, 2},
        {"t.png", "-size 300x200 xc:navy -seed 8 -attenuate 0.5 +noise Uniform", 300, 200, false, 2, 3, 1, 1, false, 7,
         8},
        {"t.png", "-size 2100x2100 xc:olive -seed 9 -attenuate 0.5 +noise Uniform", 2100, 2100, true, 0, 0, 0, 0,
         true, 0, 0},
    };
    MaterialImageSettings options;
    options.previewOld = options.previewSM = options.previewL = true;
    // The offsets 40 and 24 match the crop +40+24 that firstSequence uses.
    options.cropOffsetX = 40;
    options.cropOffsetY = 24;
    int compared = 0;
    for (const Texture& t : textures) {
        const std::string label = std::to_string(t.w) + "x" + std::to_string(t.h);
        const std::string work = folder("work-" + label);
        const std::string out = folder("out-" + label);
        const std::string expected = folder("expected-" + label);
        // firstSequence writes into mat/l, mat/m and mat/s but creates none of them.
        for (const char* sub : {"mat/l", "mat/m", "mat/s"}) fs::create_directories(expected + sub);
        makePicture(t.picture, work + t.name);
        firstSequence(t, work + t.name, expected);

        const MaterialImagesResult result = CreateMaterialImages(work, out, t.name, options);
        ASSERT_TRUE(result.complete) << label;
        for (const char* file : {"mat/t_.jpg", "mat/t.jpg", "mat/l/t.jpg", "mat/m/t.jpg", "mat/s/t.jpg"}) {
            EXPECT_EQ(orv::testing::readFile(out + file), orv::testing::readFile(expected + file))
                << label << " " << file;
            ++compared;
        }
    }
    // Four textures times five files gives 20, which shows that every file of every texture was
    // compared.
    EXPECT_EQ(compared, 20);
}

} // namespace
