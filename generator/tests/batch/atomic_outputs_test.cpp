// A material is made whole or not at all: inputs that can't be read or copied, textures
// ImageMagick can't read, a full or read-only output folder and a full working folder
// leave the earlier outputs byte for byte, no temporaries behind, a run-log line with the
// reason, and the job's end names the files that failed.
#include <gmock/gmock.h>

#include <sys/statvfs.h>

#include <filesystem>

#include "batch_fixture.h"
#include "foundation/zip/orv_zip.h"
#include "generator/engine/base/engine_state.h"
#include "generator/engine/batch/job_messages.h"
#include "platform/core/files.h"
#include "testing/private_mounts.h"

namespace orv::batch_test {
namespace {

namespace fs = std::filesystem;
using orv::testing::readFile;
using orv::testing::writeFile;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

class AtomicOutputs : public BatchTest {
protected:
    // Earlier outputs of `base` in the output folder, as a job would have left them.
    void earlierOutputs(const std::string& base) {
        for (const char* ext : {".mat", ".tesk", ".png"}) writeFile(output + base + ext, "earlier " + base + ext);
        writeFile(output + "mat/m/" + base + ".jpg", "earlier image of " + base);
    }
    // The run log holds the reason, the failure line and the end box lists the files.
    void expectFailed(const std::vector<std::string>& names, const std::string& reason) {
        const std::vector<std::string> log = logLines();
        EXPECT_THAT(log, Contains(HasSubstr(reason)));
        EXPECT_THAT(log, Contains(">>> File could not be processed. No output files were written."));
        EXPECT_THAT(presenter->texts, Contains(failedFilesMessage(names)));
        EXPECT_EQ(view->calls.back(), "ended");
    }
};

TEST_F(AtomicOutputs, TextureImageMagickCantReadWritesNothing) {
    writeFile(input + "empty.png", "");
    writeFile(input + "vector.png", "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"8\" height=\"8\"/>");
    texture("good.png");
    earlierOutputs("empty");
    const auto before = filesBelow(output);

    ASSERT_TRUE(runJob(textureJob()));

    const auto after = filesBelow(output);
    for (const auto& [name, content] : after) {
        if (name.find("empty") != std::string::npos) {
            EXPECT_EQ(before.at(name), content) << name;
        }
        EXPECT_EQ(name.find("vector"), std::string::npos) << name;
    }
    EXPECT_TRUE(after.count("good.tesk"));
    EXPECT_TRUE(after.count("mat/m/good.jpg"));
    expectFailed({"empty.png", "vector.png"}, "The texture empty.png can't be read as a picture.");
    EXPECT_THAT(presenter->texts[0], HasSubstr("\nempty.png\r\nvector.png\r\n"));
}

TEST_F(AtomicOutputs, DamagedPackageKeepsTheEarlierPackage) {
    const std::string parts = dir / "parts/";
    writeFile(parts + "wood.mat", "dif 0.5 0.5 0.5\r\ntex image png wood\r\n");
    makePicture("-size 64x64 xc:#446688", parts + "wood.png");
    {
        TOrvZip zip;
        zip.SetCompressionLevel(0); // stored, so the texture's bytes can be broken in place
        zip.SetZipFileName(input + "wood.tesk");
        ASSERT_TRUE(zip.multiAdd({{parts + "wood.mat", "wood.mat"}, {parts + "wood.png", "wood.png"}}));
    }
    std::string bytes = readFile(input + "wood.tesk");
    const std::size_t png = bytes.find("IDAT");
    ASSERT_NE(png, std::string::npos);
    bytes[png + 8] ^= 0x55; // the CRC of the texture entry no longer matches
    writeFile(input + "wood.tesk", bytes);
    earlierOutputs("wood");
    const auto before = filesBelow(output);

    ASSERT_TRUE(runJob(packageJob()));

    EXPECT_EQ(filesBelow(output), before);
    expectFailed({"wood.tesk"}, "is damaged: \"wood.png\" could not be extracted");
    EXPECT_TRUE(fs::is_empty(engineState().tempFolder));
}

TEST_F(AtomicOutputs, ReadOnlyOutputFolderIsToldAtTheEnd) {
    texture("aa.png");
    texture("bb.png");
    earlierOutputs("aa");
    const auto before = filesBelow(output);
    ASSERT_TRUE(platform::setReadOnly(output, true));
    ASSERT_TRUE(runJob(textureJob()));
    platform::setReadOnly(output, false);

    EXPECT_EQ(filesBelow(output), before);
    expectFailed({"aa.png", "bb.png"}, "The folder is read-only.");
    EXPECT_EQ(platform::listFolder(output, platform::EntryKinds::All),
              (std::vector<std::string>{"aa.mat", "aa.png", "aa.tesk", "mat"}));
}

// The disk of the output folder fills up while the material's outputs are written.
TEST_F(AtomicOutputs, FullOutputDiskKeepsThePreviousPackage) {
    ORV_TEST_IN_PRIVATE_MOUNTS();
    orv::testing::mountSmallDisk(output, 1 << 20);
    makePicture("-size 300x300 xc:gray +noise Random", input + "noise.png"); // does not compress
    earlierOutputs("noise");
    struct statvfs disk {};
    ASSERT_EQ(statvfs(output.c_str(), &disk), 0);
    const std::uint64_t free = static_cast<std::uint64_t>(disk.f_bavail) * disk.f_frsize;
    const std::uint64_t texture = fs::file_size(input + "noise.png");
    ASSERT_GT(free, texture / 2 + 16384);
    writeFile(output + "filler", std::string(free - texture / 2 - 16384, 'f')); // room for half the texture
    const auto before = filesBelow(output);

    ASSERT_TRUE(runJob(textureJob()));

    EXPECT_EQ(filesBelow(output), before);
    expectFailed({"noise.png"}, "No space left on device");
}

// The working folder's disk is full: the input can't even be copied.
TEST_F(AtomicOutputs, FullWorkingFolderWritesNothing) {
    ORV_TEST_IN_PRIVATE_MOUNTS();
    makePicture("-size 300x300 xc:gray +noise Random", input + "noise.png");
    orv::testing::mountSmallDisk(engineState().tempFolder, 64 << 10);
    earlierOutputs("noise");
    const auto before = filesBelow(output);

    ASSERT_TRUE(runJob(textureJob()));

    EXPECT_EQ(filesBelow(output), before);
    expectFailed({"noise.png"}, "No space left on device");
}

} // namespace
} // namespace orv::batch_test
