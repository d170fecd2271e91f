// The command layer: splitting command texts, error texts and log lines, refused commands,
// identify's formats and the picture queries.
#include "generator/engine/imaging/image_magick.h"

#include <gmock/gmock.h>

#include <filesystem>

#include "generator/engine/base/engine_state.h"
#include "generator/engine/base/template_state.h"
#include "generator/engine/imaging/image_queries.h"
#include "imaging_fixture.h"

namespace {

using namespace orv;
using orv::imaging_test::ImagingTest;
using orv::imaging_test::makePicture;
using orv::imaging_test::measure;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::StartsWith;

// splitCommand cuts at blanks and drops empty pieces, so doubled, leading or trailing blanks add
// no arguments. Each "###" inside a piece then becomes one blank: "####" gives " #", because the
// first three marks turn into a blank and the lone "#" stays. An empty or all-blank command gives
// no arguments.
TEST(SplitCommand, BlanksSeparateAndMarksJoin) {
    struct Case {
        std::string command;
        std::vector<std::string> args;
    };
    const std::vector<Case> cases = {
        {"a  b", {"a", "b"}},
        {" -format %[width] /x/a.png", {"-format", "%[width]", "/x/a.png"}},
        {"-fx p{###v*w,###j###} ", {"-fx", "p{ v*w, j }"}},
        {"/in/my###file.png", {"/in/my file.png"}},
        {"####", {" #"}},
        {"", {}},
        {"   ", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(splitCommand(c.command), c.args) << '"' << c.command << '"';
    // escapeBlanks turns every blank into "###", so two blanks become six marks. Splitting the
    // result gives the whole path back as a single argument, which is how paths with blanks travel
    // inside a command text.
    EXPECT_EQ(escapeBlanks("/a b/c  d.png"), "/a###b/c######d.png");
    EXPECT_EQ(splitCommand(escapeBlanks("/a b/c  d.png")), std::vector<std::string>{"/a b/c  d.png"});
}

using CommandLayer = ImagingTest;

// A missing source makes convert fail. The error text overwrites the earlier "old" value and
// begins with "IM >> CreatePreview", then the context. The context is empty here, which leaves two
// blanks before the second ">>". Each failure logs three lines: a header, the command with its
// tool name, and the error.
TEST_F(CommandLayer, FailureGivesErrorTextAndThreeLogLines) {
    const std::string command = escapeBlanks(dir / "no such.png") + " " + escapeBlanks(dir / "out.png");
    std::string error = "old";
    EXPECT_FALSE(imConvert(command, "", error));
    EXPECT_THAT(error, StartsWith("IM >> CreatePreview  >> "));
    EXPECT_THAT(error, HasSubstr("no such.png"));
    EXPECT_THAT(logLines(), ElementsAre("  ERROR:", "  * Command (Convert): " + command, "  * Error message: " + error));

    // This montage failure puts its context between the prefix and ">>". Its three log lines
    // follow the first three, so its command line sits at index 4.
    EXPECT_FALSE(imMontage(command, "(CreatePreview - tile)", error));
    EXPECT_THAT(error, StartsWith("IM >> CreatePreview (CreatePreview - tile) >> "));
    EXPECT_EQ(logLines().at(4), "  * Command (Montage): " + command);
}

// Without debug mode a successful convert logs nothing. The output name with a blank is written as
// one file because the escaped path is joined back together.
TEST_F(CommandLayer, DebugSwitchEchoesConvertOnly) {
    const std::string out = escapeBlanks(dir / "a b.png");
    std::string error;
    ASSERT_TRUE(imConvert("-size 4x4 xc:red " + out, "x", error));
    EXPECT_THAT(logLines(), IsEmpty());
    EXPECT_EQ(measure(dir / "a b.png").width, 4);

    // With debugMode on, only convert echoes its command under a DEBUG header; montage and
    // identify stay silent. Success leaves the error text empty.
    templateState().debugMode = true;
    ASSERT_TRUE(imConvert("-size 4x4 xc:blue " + out, "x", error));
    ASSERT_TRUE(imMontage(out + " " + escapeBlanks(dir / "m.png"), "x", error));
    std::string output;
    ASSERT_TRUE(imIdentify("-format %w " + out, "x", output, error));
    EXPECT_THAT(logLines(), ElementsAre("  DEBUG:", "  * Command (Convert): -size 4x4 xc:blue " + out));
    EXPECT_TRUE(error.empty());
}

// Four commands with too few arguments are refused: an empty convert, a convert that is only a
// file path padded with blanks, a one-argument montage and an empty identify. Nothing reaches
// standard output, the failed identify clears the output to "", and each refusal logs three lines,
// 4 × 3 = 12. The lone file path is left in place.
TEST_F(CommandLayer, TooShortCommandsAreRefusedWithoutUsageText) {
    const std::string file = dir / "a.png";
    makePicture("-size 4x4 xc:red", file);
    ::testing::internal::CaptureStdout();
    std::string error, output = "old";
    EXPECT_FALSE(imConvert("", "(c)", error));
    EXPECT_THAT(error, StartsWith("IM >> CreatePreview (c) >> "));
    EXPECT_FALSE(imConvert("   " + file + " ", "(c)", error));
    EXPECT_FALSE(imMontage(file, "(c)", error));
    EXPECT_FALSE(imIdentify("", "(c)", output, error));
    EXPECT_EQ(output, "");
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(logLines().size(), 12u);
    EXPECT_TRUE(std::filesystem::exists(file));
}

// Because "###" becomes a blank, the format "%[fx:mean.r]###%[fx:mean.g]" stays one argument and
// gives "1 0" for pure red. getResolutionSize takes a name relative to engineState().inputFolder,
// while getWidth and getHeight take the full path. All three return text and log nothing on
// success.
TEST_F(CommandLayer, IdentifyFormatsComeBackAsText) {
    engineState().inputFolder = folder("in put");
    const std::string file = engineState().inputFolder + "my tex.png";
    makePicture("-size 30x20 xc:red", file);
    std::string output, error;
    ASSERT_TRUE(imIdentify("-format %[fx:mean.r]###%[fx:mean.g] " + escapeBlanks(file), "", output, error));
    EXPECT_EQ(output, "1 0");
    ASSERT_TRUE(imIdentify("-format tex###image###%e###%[basename] " + escapeBlanks(file), "", output, error));
    EXPECT_EQ(output, "tex image png my tex");
    EXPECT_EQ(getResolutionSize("my tex.png"), "res 30x20 pixels");
    EXPECT_EQ(getWidth(file), "30");
    EXPECT_EQ(getHeight(file), "20");
    EXPECT_THAT(logLines(), IsEmpty());
}

// The label's size is read from the picture's header: a texture whose pixels are cut off
// still tells its size, while reading it whole fails.
TEST_F(CommandLayer, ResolutionSizeIsReadFromTheHeader) {
    // The random noise keeps the 300x200 PNG above 20000 bytes, so cutting it there leaves the
    // header but not all pixel data. Reading that cut file with identify fails.
    engineState().inputFolder = folder("in");
    const std::string whole = engineState().inputFolder + "whole.png";
    makePicture("-size 300x200 xc:gray -seed 1 +noise Random", whole);
    const std::string cut = orv::testing::readFile(whole).substr(0, 20000);
    orv::testing::writeFile(engineState().inputFolder + "cut.png", cut);
    std::string output, error;
    ASSERT_FALSE(imIdentify("-format %w " + engineState().inputFolder + "cut.png", "", output, error));
    // The lines logged by the failed identify are counted here. The later check then shows that
    // getResolutionSize added no log lines for either file.
    const std::size_t failedLines = logLines().size();
    EXPECT_EQ(getResolutionSize("cut.png"), "res 300x200 pixels");
    EXPECT_EQ(getResolutionSize("whole.png"), "res 300x200 pixels");
    EXPECT_EQ(logLines().size(), failedLines);
}

// For a missing file, getWidth and getHeight fall back to "256" and getResolutionSize to "". Each
// query logs three lines, 9 in all, and names itself as the context. The logged command has two
// blanks after "(Identify):" because the command text starts with a blank.
TEST_F(CommandLayer, MissingPictureGivesDefaultsAndLogsEachQuery) {
    engineState().inputFolder = folder("in");
    const std::string missing = engineState().inputFolder + "gone.png";
    EXPECT_EQ(getWidth(missing), "256");
    EXPECT_EQ(getHeight(missing), "256");
    EXPECT_EQ(getResolutionSize("gone.png"), "");
    const auto lines = logLines();
    ASSERT_EQ(lines.size(), 9u);
    EXPECT_EQ(lines[1], "  * Command (Identify):  -format %[width] " + missing);
    EXPECT_THAT(lines[2], StartsWith("  * Error message: IM >> CreatePreview (getWidth) >> "));
    EXPECT_THAT(lines[5], HasSubstr("(getHeight)"));
    EXPECT_THAT(lines[8], HasSubstr("(getResolutionSize)"));
    // lastImageMagickError holds the latest error message, the same text that follows "  * Error
    // message: " in the log.
    EXPECT_EQ(lastImageMagickError(), lines[8].substr(std::string("  * Error message: ").size()));
    const ImageSize size = imageSize(missing);
    EXPECT_EQ(size.width, 256);
    EXPECT_EQ(size.height, 256);
}

// The temp folder does not exist yet and has a blank in its path. testImageMagick creates all of
// its levels, leaves no tmp_w.jpg behind and logs nothing on success.
TEST_F(CommandLayer, TestImageMagickWritesAndRemovesTestPicture) {
    engineState().tempFolder = (dir / "not yet/with blank") + "/";
    EXPECT_TRUE(testImageMagick());
    EXPECT_TRUE(std::filesystem::is_directory(engineState().tempFolder));
    EXPECT_FALSE(std::filesystem::exists(engineState().tempFolder + "tmp_w.jpg"));
    EXPECT_THAT(logLines(), IsEmpty());
}

} // namespace
