// The Qt message box: buttons, icon and default button from the flags, plain text, the
// owner, answers, and requests from a worker thread served by the main thread.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QMessageBox>
#include <QPushButton>
#include <QKeyEvent>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <functional>
#include <thread>

#include "foundation/qt/qt_main_thread_invoker.h"
#include "foundation/qt/qt_message_box.h"
#include "qt_test_app.h"

namespace orv {
namespace {

// Each flag value maps to a button list, an icon and a default index. MB_DEFBUTTONn selects index
// n - 1, and an index past the last button falls back to 0.
TEST(MessageBoxLayout, FlagsGiveButtonsIconAndDefault) {
    struct Case {
        std::int32_t flags;
        std::vector<std::int32_t> buttons;
        TMessageBoxIcon icon;
        std::size_t defaultButton;
    };
    const Case cases[] = {
        {MB_OK, {IDOK}, TMessageBoxIcon::None, 0},
        {MB_OKCANCEL | MB_ICONWARNING, {IDOK, IDCANCEL}, TMessageBoxIcon::Warning, 0},
        {MB_ABORTRETRYIGNORE | MB_DEFBUTTON3, {IDABORT, IDRETRY, IDIGNORE}, TMessageBoxIcon::None, 2},
        {MB_YESNOCANCEL | MB_ICONQUESTION | MB_DEFBUTTON2, {IDYES, IDNO, IDCANCEL}, TMessageBoxIcon::Question, 1},
        {MB_YESNO | MB_ICONINFORMATION, {IDYES, IDNO}, TMessageBoxIcon::Information, 0},
        {MB_RETRYCANCEL | MB_ICONERROR, {IDRETRY, IDCANCEL}, TMessageBoxIcon::Error, 0},
        // A default button the box doesn't have falls back to the first.
        {MB_OK | MB_DEFBUTTON3, {IDOK}, TMessageBoxIcon::None, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        const TMessageBoxLayout layout = messageBoxLayout(c.flags);
        EXPECT_EQ(layout.buttons, c.buttons);
        EXPECT_EQ(layout.icon, c.icon);
        EXPECT_EQ(layout.defaultButton, c.defaultButton);
    }
}

class QtMessageBoxTest : public ::testing::Test {
protected:
    // Makes sure the Qt application exists and installs the Qt dialogs, keeping the presenter for
    // tests that set a main form.
    void SetUp() override {
        orv::testing::qtTestApp();
        presenter = installQtDialogs();
    }
    void TearDown() override {
        // Both hooks are process-wide, so they are reset for the next test.
        setMessageBoxPresenter(nullptr);
        setMainThreadInvoker(nullptr);
    }

    // Runs `act` on the first message box that shows (from the main thread's event loop).
    void whenBoxShows(std::function<void(QMessageBox&)> act) {
        // The timer is parented to the application and polls every 5 ms until a visible
        // QMessageBox appears among the top-level widgets. This happens inside the box's own event
        // loop, while the call that showed it is still waiting.
        auto* timer = new QTimer(&orv::testing::qtTestApp());
        QObject::connect(timer, &QTimer::timeout, timer, [timer, act] {
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                auto* box = qobject_cast<QMessageBox*>(widget);
                if (box && box->isVisible()) {
                    // Stopping the timer and scheduling its deletion before act makes act run
                    // once, even if it closes the box.
                    timer->stop();
                    timer->deleteLater();
                    act(*box);
                    return;
                }
            }
        });
        timer->start(5);
    }

    std::shared_ptr<TQtMessageBoxPresenter> presenter;
};

TEST_F(QtMessageBoxTest, WorkerRequestIsShownByTheMainThreadAndTheAnswerReachesTheWorker) {
    bool inspected = false;
    whenBoxShows([&](QMessageBox& box) {
        // HTML markup stays literal in plain text, and MB_DEFBUTTON2 makes No the default. The
        // thread check shows the box runs on the main thread.
        EXPECT_EQ(box.text(), "Save <b>now</b>?");
        EXPECT_EQ(box.textFormat(), Qt::PlainText);
        EXPECT_EQ(box.windowTitle(), "Question");
        EXPECT_EQ(box.icon(), QMessageBox::Question);
        EXPECT_EQ(static_cast<QAbstractButton*>(box.defaultButton()), box.button(QMessageBox::No));
        EXPECT_EQ(QThread::currentThread(), QApplication::instance()->thread());
        inspected = true;
        box.button(QMessageBox::Yes)->click();
    });
    // -1 marks that the worker has not stored an answer yet.
    std::atomic<std::int32_t> answer{-1};
    std::thread worker([&] { answer = MessageBox("Save <b>now</b>?", "Question", MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2); });
    // The main thread has to keep pumping events because it serves the worker's request; the loop
    // ends once the worker has stored its answer.
    while (answer == -1) { // however long a loaded machine takes to show the box
        QApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    worker.join();
    EXPECT_TRUE(inspected);
    EXPECT_EQ(answer, IDYES);
}

TEST_F(QtMessageBoxTest, ErrorBoxIsAnOkBoxWithTheErrorIconAndEscapeAnswersOk) {
    whenBoxShows([](QMessageBox& box) {
        EXPECT_EQ(box.icon(), QMessageBox::Critical);
        EXPECT_EQ(box.buttons().size(), 1);
        // The title is the application title set below, followed by - Fehler.
        EXPECT_EQ(box.windowTitle(), "Prog - Fehler");
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(&box, &escape);
    });
    setApplicationTitle("Prog");
    // Escape closes the single-button error box with IDOK.
    EXPECT_EQ(showErrorMsg("broken"), IDOK);
}

TEST_F(QtMessageBoxTest, EscapeAndCloseAnswerCancelAndLeaveABoxWithoutCancelOpen) {
    struct Case {
        std::int32_t flags;
        QMessageBox::StandardButton pressedWhenStillOpen;
        std::int32_t answer;
    };
    const Case cases[] = {
        {MB_OKCANCEL, QMessageBox::Ok, IDCANCEL},
        {MB_YESNO, QMessageBox::Yes, IDYES},
        {MB_ABORTRETRYIGNORE, QMessageBox::Ignore, IDIGNORE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        whenBoxShows([&c](QMessageBox& box) {
            QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            QApplication::sendEvent(&box, &escape);
            // Escape, then close, answer IDCANCEL for a box that has Cancel. Boxes without Cancel
            // stay open and are answered by the click, whose button becomes the result.
            if (box.isVisible()) box.close();
            if (box.isVisible()) box.button(c.pressedWhenStillOpen)->click();
        });
        EXPECT_EQ(MessageBox("x", "c", c.flags), c.answer);
    }
}

TEST_F(QtMessageBoxTest, WithoutAnActiveWindowTheMainFormOwnsTheBoxUnlessTheCallerOptsOut) {
    QWidget mainForm;
    presenter->setMainForm(&mainForm);
    for (const bool optOut : {false, true}) {
        SCOPED_TRACE(optOut);
        // The value 1 is neither null nor the main form, so a box that never showed fails the
        // check.
        QWidget* owner = reinterpret_cast<QWidget*>(1);
        whenBoxShows([&](QMessageBox& box) {
            owner = box.parentWidget();
            box.button(QMessageBox::Cancel)->click();
        });
        const std::int32_t answer = MessageBox("x", "c", MB_OKCANCEL | (optOut ? MB_NOMAINFORMOWNER : 0));
        EXPECT_EQ(answer, IDCANCEL);
        // The box's parent is the main form unless MB_NOMAINFORMOWNER is passed, in which case it
        // has no parent.
        EXPECT_EQ(owner, optOut ? nullptr : &mainForm);
    }
}

} // namespace
} // namespace orv
