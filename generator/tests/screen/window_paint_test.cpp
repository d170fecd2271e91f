// The splash window and the wait popup under a virtual X server with a window manager:
// each one's pixels must be on the screen while the program blocks right after showing it
// (the start-up pause, a long ImageMagick step). The pictures are kept in the build folder.
#include <gtest/gtest.h>

#include <QApplication>
#include <QThread>
#include <cstdlib>
#include <memory>

#include "generator/engine/base/interface_texts.h"
#include "generator/tests/screen/virtual_display.h"
#include "generator/ui/auxiliary_forms.h"
#include "generator/ui/form_helpers.h"
#include "generator/ui/wait_popup.h"

namespace orv {
namespace {

class WindowPaintTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        display = new testing::VirtualDisplay;
        whyNoDisplay = display->start();
        if (!whyNoDisplay.empty()) return;
        setenv("DISPLAY", display->name().c_str(), 1);
        setenv("QT_QPA_PLATFORM", "xcb", 1);
        static int argc = 1;
        static char name[] = "screen_tests";
        static char* argv[] = {name, nullptr};
        app = new QApplication(argc, argv);
    }
    static void TearDownTestSuite() {
        delete app;
        app = nullptr;
        delete display;
        display = nullptr;
    }
    void SetUp() override {
        if (!whyNoDisplay.empty()) GTEST_SKIP() << "no virtual display with a window manager: " << whyNoDisplay;
    }

    // The window as painted by the program against what another program sees of it now,
    // while this thread handles no events.
    static void expectShownOnScreen(QWidget& window, const std::string& pictureName) {
        const QImage expected = window.grab().toImage().convertToFormat(QImage::Format_RGB32);
        const QRect onScreen(window.mapToGlobal(QPoint(0, 0)), window.size());
        const std::string file = std::string(ORV_BUILD_DIR) + "/" + pictureName;
        const QImage seen = display->capture(onScreen, file);
        ASSERT_FALSE(seen.isNull()) << "no screenshot " << file;
        ASSERT_EQ(seen.size(), expected.size());
        const QImage actual = seen.convertToFormat(QImage::Format_RGB32);
        int differing = 0;
        for (int y = 0; y < actual.height(); ++y)
            for (int x = 0; x < actual.width(); ++x) {
                const QRgb a = actual.pixel(x, y);
                const QRgb e = expected.pixel(x, y);
                if (std::abs(qRed(a) - qRed(e)) + std::abs(qGreen(a) - qGreen(e)) + std::abs(qBlue(a) - qBlue(e)) > 60)
                    ++differing;
            }
        const int all = actual.width() * actual.height();
        EXPECT_LT(differing, all / 20) << differing << " of " << all << " pixels differ from the window's content; see "
                                       << file;
    }

    static testing::VirtualDisplay* display;
    static std::string whyNoDisplay;
    static QApplication* app;
};

testing::VirtualDisplay* WindowPaintTest::display = nullptr;
std::string WindowPaintTest::whyNoDisplay;
QApplication* WindowPaintTest::app = nullptr;

TEST_F(WindowPaintTest, SplashIsOnTheScreenDuringThePause) {
    TfrmSplash splash;
    showPainted(splash);
    QThread::msleep(300); // the pause: no events handled
    expectShownOnScreen(splash, "splash-under-window-manager.png");
}

TEST_F(WindowPaintTest, WaitPopupIsOnTheScreenDuringTheLongStep) {
    setLanguage("de");
    TWaitPopupScope popup(QPoint(120, 90), txtGeneratingPreviews);
    ASSERT_NE(TWaitPopupScope::current(), nullptr);
    QThread::msleep(300); // the ImageMagick step: no events handled
    expectShownOnScreen(*TWaitPopupScope::current(), "wait-popup-under-window-manager.png");
}

} // namespace
} // namespace orv
