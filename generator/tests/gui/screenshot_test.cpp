// teskgen started for real under a virtual X server, in German and in English: the script
// saves a screenshot of the main window into the build folder and fails on a blank one.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

TEST(TeskgenScreenshot, MainWindowShowsInGermanAndEnglish) {
    if (std::system("command -v xvfb-run >/dev/null 2>&1") != 0) GTEST_SKIP() << "xvfb-run is not installed";
    const std::string build = ORV_BUILD_DIR;
    const std::string program = build + "/generator/teskgen";
    ASSERT_TRUE(std::filesystem::exists(program)) << "build teskgen first: " << program;
    // The repository root is four levels above this folder's data folder.
    const std::filesystem::path root =
        std::filesystem::path(ORV_TEST_DATA_DIR).parent_path().parent_path().parent_path().parent_path();
    const std::string script = (root / "scripts" / "screenshot").string();
    for (const std::string language : {"de", "en"}) {
        const std::string shot = build + "/teskgen-" + language + ".png";
        std::filesystem::remove(shot);
        const std::string command = "'" + script + "' '" + program + "' '" + shot + "' " + language;
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        EXPECT_TRUE(std::filesystem::exists(shot)) << shot;
    }
}

} // namespace
