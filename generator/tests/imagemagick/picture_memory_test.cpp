// Pictures read again from memory: every command gives, byte for byte, what the same
// command gives as an ImageMagick process (which always decodes the file), the first time
// and when the picture is already kept; a file changed in between is read anew.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "generator/engine/imaging/magick_runner.h"
#include "imaging_fixture.h"
#include "platform/core/run_process.h"
#include "testing/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using namespace orv;
using orv::imaging_test::ImagingTest;
using orv::imaging_test::makePicture;

struct Source {
    const char* name;
    const char* picture; // convert arguments; noise, so the file is large enough to be kept
    int w, h;
};

// Large pictures of the kinds a texture comes in.
const std::vector<Source> kSources = {
    {"deep.png", "-size 512x400 xc:orange -seed 1 -attenuate 0.6 +noise Uniform -depth 16", 512, 400},
    {"grey.png", "-size 700x500 xc:gray50 -seed 2 +noise Uniform -colorspace Gray", 700, 500},
    {"alpha.png", "-size 400x400 xc:teal -seed 3 +noise Uniform -alpha set -channel A -evaluate set 60% +channel",
     400, 400},
    {"photo.jpg", "-size 1000x800 xc:olive -seed 4 -attenuate 0.6 +noise Random -quality 75 -sampling-factor 2x2", 1000, 800},
};

struct Command {
    MagickTool tool;
    std::vector<std::string> args; // IN: the source; OUT.ext: the written picture
};

std::vector<Command> commandsFor(const Source& s) {
    const std::string tile = std::to_string(s.w) + "x" + std::to_string(s.h) + "+0+0";
    return {
        {MagickTool::Convert, {"IN", "-thumbnail", "200x200", "OUT.jpg"}},
        {MagickTool::Convert, {"IN", "-crop", "300x200+10+10", "+repage", "OUT.jpg"}},
        {MagickTool::Montage, {"IN", "-texture", "IN", "-tile", "2x3", "-geometry", tile, "OUT.jpg"}},
        {MagickTool::Convert, {"IN", "-crop", "100x100+0+0", "OUT.png"}}, // carries the source file's times
        {MagickTool::Identify, {"-format", "%w %h %[fx:mean.r] %[fx:mean.b]", "IN"}},
        {MagickTool::Identify, {"-format", "%f %d %w", "IN"}},
    };
}

std::vector<std::string> resolved(const std::vector<std::string>& args, const std::string& in, const std::string& out) {
    std::vector<std::string> result;
    for (const std::string& arg : args) {
        if (arg == "IN") result.push_back(in);
        else if (arg.rfind("OUT", 0) == 0) result.push_back(out + arg.substr(3));
        else result.push_back(arg);
    }
    return result;
}

// A PNG file without its tIME chunk (the second it was written in); other files as they are.
std::string withoutWriteTime(std::string bytes) {
    if (bytes.rfind("\x89PNG", 0) != 0) return bytes;
    for (std::size_t at = 8; at + 8 <= bytes.size();) {
        const auto* p = reinterpret_cast<const unsigned char*>(bytes.data() + at);
        const std::size_t length = (std::size_t{p[0]} << 24) | (p[1] << 16) | (p[2] << 8) | p[3];
        if (bytes.compare(at + 4, 4, "tIME") == 0) bytes.erase(at, length + 12);
        else at += length + 12;
    }
    return bytes;
}

// identify's text, or the bytes written.
std::string inProcess(const Command& c, const std::string& in, const std::string& out) {
    const std::vector<std::string> args = resolved(c.args, in, out);
    const MagickResult result = runMagick(c.tool, args);
    EXPECT_TRUE(result.ok) << result.error;
    return c.tool == MagickTool::Identify ? result.output : withoutWriteTime(orv::testing::readFile(args.back()));
}

std::string asProcess(const Command& c, const std::string& in, const std::string& out, const std::string& folder) {
    std::vector<std::string> argv{magickToolName(c.tool)};
    for (const std::string& arg : resolved(c.args, in, out)) argv.push_back(arg);
    const std::string said = folder + "said.txt";
    if (c.tool == MagickTool::Identify) { // identify writes its text to standard output
        argv = {"sh", "-c", "\"$0\" \"$@\" > " + said, argv[0]};
        for (const std::string& arg : resolved(c.args, in, out)) argv.push_back(arg);
    }
    const platform::ProcessOutcome run = platform::runProcess(argv, true);
    EXPECT_TRUE(run.started && run.exitCode == 0) << run.error;
    return withoutWriteTime(orv::testing::readFile(c.tool == MagickTool::Identify ? said : argv.back()));
}

using PictureMemory = ImagingTest;

TEST_F(PictureMemory, CommandsGiveWhatTheProcessGivesFirstAndAgain) {
    for (const Source& s : kSources) {
        const std::string work = folder(std::string("work-") + s.name);
        const std::string in = work + s.name;
        makePicture(s.picture, in);
        ASSERT_GE(fs::file_size(in), 256u * 1024) << s.name << " is too small to be kept";
        int n = 0;
        for (const Command& c : commandsFor(s)) {
            const std::string label = std::string(s.name) + " command " + std::to_string(n);
            const std::string out = work + "out" + std::to_string(n++);
            const std::string expected = asProcess(c, in, out + "-process", work);
            ASSERT_FALSE(expected.empty()) << label;
            EXPECT_EQ(inProcess(c, in, out + "-first"), expected) << label;
            EXPECT_EQ(inProcess(c, in, out + "-again"), expected) << label;
        }
    }
}

// A copy of the file elsewhere is the same picture; the file rewritten with other pixels
// is decoded anew.
TEST_F(PictureMemory, FollowsTheFilesContent) {
    const std::string work = folder("work");
    const std::string file = work + "texture.png";
    const Command mean{MagickTool::Identify, {"-format", "%[fx:mean.r]", "IN"}};
    makePicture("-size 500x500 xc:red -seed 5 -attenuate 0.3 +noise Uniform -depth 16", file);
    const std::string red = inProcess(mean, file, "");
    fs::copy_file(file, work + "copy.png");
    EXPECT_EQ(inProcess(mean, work + "copy.png", ""), red);

    makePicture("-size 500x500 xc:blue -seed 5 -attenuate 0.3 +noise Uniform -depth 16", work + "blue.png");
    std::ofstream(file, std::ios::binary | std::ios::trunc) << orv::testing::readFile(work + "blue.png");
    const std::string expected = asProcess(mean, file, "", work);
    EXPECT_NE(expected, red);
    EXPECT_EQ(inProcess(mean, file, ""), expected);
}

} // namespace
