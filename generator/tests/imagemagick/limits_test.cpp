// The program's own ImageMagick limits hold on a machine without a policy file: a tiny
// picture that declares 100000x100000 pixels is refused at once, before any pixel cache
// is written, while a picture wider than common policy files allow is still made.
#include "generator/engine/imaging/magick_runner.h"

#include <gmock/gmock.h>

#include <wand/MagickWand.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "testing/private_mounts.h"
#include "testing/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using namespace orv;
using ::testing::HasSubstr;
using ::testing::Not;

constexpr const char* kSystemPolicy = "/etc/ImageMagick-6/policy.xml";

// Every policy ImageMagick loaded, as its own listing shows them (one "Path:" per file).
std::string policyListing() {
    FILE* file = std::tmpfile();
    ExceptionInfo* exception = AcquireExceptionInfo();
    ListPolicyInfo(file, exception);
    DestroyExceptionInfo(exception);
    std::string text(static_cast<std::size_t>(std::ftell(file)), '\0');
    std::rewind(file);
    text.resize(std::fread(text.data(), 1, text.size(), file));
    std::fclose(file);
    return text;
}

std::uintmax_t bytesBelow(const fs::path& folder) {
    std::uintmax_t total = 0;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file()) total += entry.file_size();
    return total;
}

TEST(ImageMagickLimits, PictureBombIsRefusedWithTheSystemPolicyHidden) {
    ORV_TEST_IN_PRIVATE_MOUNTS();
    orv::testing::TempDir dir;
    if (fs::exists(kSystemPolicy)) orv::testing::hideFile(kSystemPolicy);
    // Pixel caches go to a small disk of their own, so even a broken limit can't fill the machine.
    const std::string cache = dir / "cache";
    orv::testing::mountSmallDisk(cache, 64 << 20);
    setenv("MAGICK_TEMPORARY_PATH", cache.c_str(), 1);

    const std::string bomb = std::string(ORV_TEST_DATA_DIR) + "/bomb-100000x100000.png";
    const std::string out = dir / "out.png";
    for (const MagickTool tool : {MagickTool::Identify, MagickTool::Convert}) {
        const MagickResult result = tool == MagickTool::Identify
                                        ? runMagick(tool, {"-format", "%w", bomb})
                                        : runMagick(tool, {bomb, "-thumbnail", "512x512", out});
        EXPECT_FALSE(result.ok) << magickToolName(tool); // ImageMagick gives no reason of its own
    }
    EXPECT_FALSE(fs::exists(out));
    EXPECT_LT(bytesBelow(cache), 1u << 20) << "no pixel cache was written";

    // ImageMagick started without the machine's policy: only the program's own is in force.
    EXPECT_THAT(policyListing(), Not(HasSubstr(kSystemPolicy)));
    EXPECT_THAT(policyListing(), HasSubstr("[user-policy]"));
    // Wider than the 16000 pixels that distribution policies allow, as a large texture is.
    const std::string wide = dir / "wide.png";
    const MagickResult made = runMagick(MagickTool::Convert, {"-size", "20000x8", "xc:gray", wide});
    EXPECT_TRUE(made.ok) << made.error;
}

} // namespace

namespace {

// A command that runs past its time limit is cancelled and fails; the next one gets the
// whole limit again. The limit is small and the command long even on a fast, idle machine
// (seconds: several wide blurs, light on memory), and ImageMagick asks whether to go on at
// every row of each, so a loaded machine only widens the margin.
TEST(ImageMagickLimits, CommandPastItsTimeLimitIsCancelled) {
    orv::testing::TempDir dir;
    const std::string out = dir / "slow.png";
    std::vector<std::string> slowCommand{"-size", "1500x1500", "xc:gray"};
    for (int blur = 0; blur < 6; ++blur) slowCommand.insert(slowCommand.end(), {"-blur", "0x30"});
    slowCommand.push_back(out);
    setMagickCommandTimeLimit(std::chrono::milliseconds(50));
    const MagickResult slow = runMagick(MagickTool::Convert, slowCommand);
    setMagickCommandTimeLimit(std::chrono::milliseconds::zero());
    EXPECT_FALSE(slow.ok);
    EXPECT_EQ(slow.error, "cancelled after 50 ms");
    EXPECT_FALSE(fs::exists(out));

    const MagickResult quick = runMagick(MagickTool::Convert, {"-size", "8x8", "xc:gray", out});
    EXPECT_TRUE(quick.ok) << quick.error;
}

} // namespace
