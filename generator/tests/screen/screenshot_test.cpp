// teskgen started for real under a virtual X server, in German and in English: the script
// saves a screenshot of the main window into the build folder, and a few places of the
// window must show what the window draws there.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <QImage>
#include <QRect>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

// The script's exit code when a program it needs is missing.
constexpr int kToolMissing = 77;

bool isWhite(QRgb pixel) { return qRed(pixel) > 245 && qGreen(pixel) > 245 && qBlue(pixel) > 245; }

// Whether something is drawn in the area: a pixel that is not the white window background.
bool drawnIn(const QImage& picture, const QRect& area) {
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (!isWhite(picture.pixel(x, y))) return true;
    return false;
}

TEST(TeskgenScreenshot, MainWindowShowsInGermanAndEnglish) {
    const std::string build = ORV_BUILD_DIR;
    const std::string program = build + "/generator/teskgen";
    ASSERT_TRUE(std::filesystem::exists(program)) << "build teskgen first: " << program;
    // The repository root is four levels above this folder's data folder.
    const std::filesystem::path root =
        std::filesystem::path(ORV_TEST_DATA_DIR).parent_path().parent_path().parent_path().parent_path();
    const std::string script = (root / "scripts" / "screenshot").string();
    for (const std::string language : {"de", "en"}) {
        SCOPED_TRACE(language);
        const std::string shot = build + "/teskgen-" + language + ".png";
        std::filesystem::remove(shot);
        const std::string command = "'" + script + "' '" + program + "' '" + shot + "' " + language;
        const int status = std::system(command.c_str());
        ASSERT_TRUE(WIFEXITED(status)) << command;
        if (WEXITSTATUS(status) == kToolMissing) GTEST_SKIP() << "the screenshot script lacks a program it needs";
        ASSERT_EQ(WEXITSTATUS(status), 0) << command;

        const QImage picture(QString::fromStdString(shot));
        ASSERT_EQ(picture.size(), QSize(547, 683)) << "not the main window: " << shot;
        // The white background beside the heading; the bold heading, the logo and the start
        // button drawn over it.
        EXPECT_TRUE(isWhite(picture.pixel(3, 3))) << shot;
        EXPECT_TRUE(drawnIn(picture, QRect(10, 6, 480, 18))) << "no heading in " << shot;
        EXPECT_TRUE(drawnIn(picture, QRect(514, 6, 25, 25))) << "no logo in " << shot;
        EXPECT_TRUE(drawnIn(picture, QRect(392, 630, 147, 40))) << "no start button in " << shot;
    }
}

} // namespace
