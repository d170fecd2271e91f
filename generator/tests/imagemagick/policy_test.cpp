// The security policy and file names: only PNG, JPEG and the xc: canvas are read, nothing
// else runs, and characters ImageMagick reads as syntax don't change which file is used.
#include "generator/engine/imaging/magick_runner.h"

#include <gmock/gmock.h>

#include <filesystem>

#include "generator/engine/imaging/image_magick.h"
#include "imaging_fixture.h"

namespace {

namespace fs = std::filesystem;
using namespace orv;
using orv::imaging_test::ImagingTest;
using orv::imaging_test::makePicture;
using orv::imaging_test::measure;
using orv::testing::writeFile;
using ::testing::HasSubstr;

using Policy = ImagingTest;

// Each case gives ImageMagick an input it must refuse: SVG or MSL content behind a .png name, an
// explicit msl: or text: coder, an @ list file and a | command. For each case, both convert and
// identify must fail, no out.png may appear, and the marker must never be created.
TEST_F(Policy, OtherFormatsAndSyntaxAreRefused) {
    // Both the MSL script and the pipe command try to write this file, so if it exists after any
    // case, a script or command ran.
    const std::string marker = dir / "written.png";
    struct Case {
        const char* name;
        std::string content;
        std::string input; // the argument naming the input
    };
    const std::string svg =
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"8\" height=\"8\"><rect width=\"8\" height=\"8\"/></svg>";
    const std::string msl = "<?xml version=\"1.0\"?><image><read filename=\"xc:red\"/><write filename=\"" + marker +
                            "\"/></image>";
    // list.txt names a readable PNG, so the @ and text: cases can only fail because their syntax
    // is refused, not because a file is missing.
    writeFile(dir / "list.txt", dir / "ok.png");
    // ok.png is a valid picture, and the check at the end shows that plain PNG reading still works
    // after all the refusals.
    makePicture("-size 4x4 xc:red", dir / "ok.png");
    const std::vector<Case> cases = {
        {"svg.png", svg, dir / "svg.png"},
        {"msl.png", msl, dir / "msl.png"},
        {"msl.jpg", msl, "msl:" + (dir / "msl.jpg")},
        {"plain.png", "text", "text:" + (dir / "list.txt")},
        {"list.png", "", "@" + (dir / "list.txt")},
        {"pipe.png", "", "|touch " + marker},
    };
    for (const Case& c : cases) {
        // The @ and pipe cases have empty content and write no file of their own, because their
        // input is the syntax string itself.
        if (!c.content.empty()) writeFile(dir / c.name, c.content);
        const std::string out = dir / "out.png";
        const MagickResult converted = runMagick(MagickTool::Convert, {c.input, out});
        EXPECT_FALSE(converted.ok) << c.name;
        // Every case writes to the same out.png, so if one case produced it, that case and every
        // later one would fail here.
        EXPECT_FALSE(fs::exists(out)) << c.name;
        EXPECT_FALSE(runMagick(MagickTool::Identify, {"-format", "%w", c.input}).ok) << c.name;
        EXPECT_FALSE(fs::exists(marker)) << c.name;
    }
    // The SVG refusal must come from the policy and not from a decoding error, so the error text
    // is checked as well.
    EXPECT_THAT(runMagick(MagickTool::Identify, {dir / "svg.png"}).error, HasSubstr("security policy"));
    EXPECT_EQ(measure(dir / "ok.png").format, "PNG");
}

// Each folder name holds a blank, a % sequence, brackets, a colon or glob characters. Convert,
// convert again and montage must all treat the whole path literally.
TEST_F(Policy, SyntaxCharactersInFolderNamesNameThatFolder) {
    for (const std::string name : {"with blank", "p%d", "a[1]", "[ab]", "x:y", "q*?{1,2}"}) {
        const std::string sub = folder(name);
        const std::string png = sub + "t.png";
        const std::string jpg = sub + "t.jpg";
        const std::string tiled = sub + "m.png";
        std::string error;
        // The command is passed as one string, so the blank in "with blank" is escaped, while the
        // other characters are passed as they are.
        ASSERT_TRUE(imConvert("-size 6x4 xc:red " + escapeBlanks(png), "", error)) << name << ": " << error;
        ASSERT_TRUE(imConvert(escapeBlanks(png) + " " + escapeBlanks(jpg), "", error)) << name << ": " << error;
        ASSERT_TRUE(imMontage(escapeBlanks(jpg) + " -texture " + escapeBlanks(jpg) + " -tile 2x1 -geometry 6x4+0+0 " +
                                  escapeBlanks(tiled),
                              "", error))
            << name << ": " << error;
        EXPECT_EQ(measure(jpg).format, "JPEG") << name;
        // Two 6x4 tiles in a 2x1 grid give 6 * 2 = 12 columns.
        EXPECT_EQ(measure(tiled).width, 12) << name;
        // The folder must hold exactly t.png, t.jpg and m.png. Frame or glob syntax read as syntax
        // would add files or write them elsewhere.
        EXPECT_EQ(std::distance(fs::directory_iterator(sub), fs::directory_iterator()), 3) << name;
    }
    // Six loop folders plus the fixture's folder make 7, so nothing was written into dir itself,
    // for example by a name cut at a colon or a bracket.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 7); // and "work tmp"
}

// Each output name is a pattern that would match o1.png or in1.png if expanded, so those two
// pictures must stay unchanged.
TEST_F(Policy, SyntaxCharactersInFileNamesNameThatFile) {
    makePicture("-size 4x4 xc:red", dir / "o1.png");
    makePicture("-size 4x4 xc:red", dir / "in1.png");
    for (const std::string name : {"o[12].png", "o?.png", "o*.png", "o%d.png", "o{1}.png"}) {
        std::string error;
        ASSERT_TRUE(imConvert("-size 6x6 xc:blue " + (dir / name), "", error)) << name << ": " << error;
        EXPECT_EQ(measure(dir / name).width, 6) << name;
        // Written again in place, as the material images are.
        ASSERT_TRUE(imConvert((dir / name) + " -crop 3x3+0+0 +repage " + (dir / name), "", error)) << name;
        // A 3x3 crop of the 6x6 picture leaves width 3.
        EXPECT_EQ(measure(dir / name).width, 3) << name;
        std::string output, error2;
        // The expected value shows ### in the format coming out as a blank. The basename must be
        // the literal pattern, such as "o[12]", never "o1".
        ASSERT_TRUE(imIdentify("-format %e###%[basename] " + (dir / name), "", output, error2)) << name;
        EXPECT_EQ(output, "png " + name.substr(0, name.size() - 4));
    }
    // o1.png is still 4 wide, so no pattern such as o[12].png or o?.png was expanded to it.
    EXPECT_EQ(measure(dir / "o1.png").width, 4);
    // o1.png, in1.png and the five pattern files make 7 entries, plus the fixture's folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 8); // and "work tmp"
    std::string output, error;
    // in[1].png does not exist. It must not be read as in1.png, and the error must name the
    // literal path.
    EXPECT_FALSE(imIdentify("-format %w " + (dir / "in[1].png"), "", output, error));
    EXPECT_THAT(error, HasSubstr(dir / "in[1].png"));
    // in?.png must likewise not glob to in1.png.
    EXPECT_FALSE(imIdentify("-format %w " + (dir / "in?.png"), "", output, error));
}

} // namespace
