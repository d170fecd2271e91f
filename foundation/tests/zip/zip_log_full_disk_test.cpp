// An application log on a full disk never stops an extraction: the log's lines are
// dropped and every healthy entry is still written.
#include "foundation/logger/logger.h"
#include "foundation/zip/orv_zip.h"

#include "foundation/tests/zip/zip_test_support.h"
#include "testing/private_mounts.h"
#include "testing/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;

namespace orv {
namespace {

using testing::RawEntry;
using testing::readFile;
using testing::TempDir;

TEST(ZipLogFullDisk, ExtractionGoesOnWhenTheLogCantBeWritten) {
    ORV_TEST_IN_PRIVATE_MOUNTS();
    TempDir dir;
    const std::string logDisk = dir / "logs";
    testing::mountSmallDisk(logDisk, 64 * 1024);
    const fs::path archive = dir.path() / "mixed.zip";
    // The damaged entry comes first: it is logged before anything healthy is written.
    testing::writeRawArchive(archive, {{"bad.txt", "damaged data"}, {"a.txt", "alpha"}, {"b.txt", "beta"}});
    testing::damageBytes(archive, "damaged data");

    const std::string logFile = logDisk + "/app.log";
    auto logger = std::make_shared<TLogger>(logFile);
    logger->write("opened");
    // Fill the file's last block too, so the next line can't go anywhere.
    logger->write(std::string(testing::slackOf(logFile) + 4096 - 2, 'p'));
    ASSERT_EQ(testing::slackOf(logFile), 0u);
    setAppLogger(logger);
    testing::fillDisk(logDisk);
    {
        TOrvUnZip unzip;
        unzip.SetZipFileName(archive.string());
        EXPECT_NO_THROW(unzip.extract((dir.path() / "out").string()));
    }
    setAppLogger(nullptr);

    EXPECT_EQ(readFile(dir.path() / "out/a.txt"), "alpha");
    EXPECT_EQ(readFile(dir.path() / "out/b.txt"), "beta");
    EXPECT_FALSE(fs::exists(dir.path() / "out/bad.txt"));
}

} // namespace
} // namespace orv
