// Helpers of the program's forms.
#include "generator/ui/form_helpers.h"

#include <QElapsedTimer>
#include <QEvent>
#include <QGuiApplication>
#include <QPalette>
#include <QScreen>
#include <QThread>
#include <QWindow>

namespace orv {

// Copies each role's Active brush into the Disabled group, so a disabled control is drawn like an
// enabled one.
void keepEnabledLook(QWidget* control) {
    QPalette palette = control->palette();
    for (int role = 0; role < QPalette::NColorRoles; ++role) {
        const auto colorRole = static_cast<QPalette::ColorRole>(role);
        palette.setBrush(QPalette::Disabled, colorRole, palette.brush(QPalette::Active, colorRole));
    }
    control->setPalette(palette);
}

void centreOnScreen(QWidget* form) {
    // Centres by the form's own rect, so its size must be set first; with no primary screen the
    // form stays where it is.
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        form->move(area.center() - form->rect().center());
    }
}

namespace {

// Notes the first paint of a window that is exposed.
class PaintWatcher : public QObject {
public:
    explicit PaintWatcher(QWidget& window) : window_(window) { window_.installEventFilter(this); }
    ~PaintWatcher() override { window_.removeEventFilter(this); }
    bool painted() const { return painted_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Paints that come before the native window is exposed do not count; returning false lets
        // every event still reach the window.
        if (watched == &window_ && event->type() == QEvent::Paint && exposed()) painted_ = true;
        return false;
    }

private:
    bool exposed() const { return window_.windowHandle() && window_.windowHandle()->isExposed(); }

    QWidget& window_;
    bool painted_ = false;
};

constexpr int kPaintWaitLimitMs = 5000;

} // namespace

// Shows the window and handles events, except user input, until a paint of the exposed window is
// seen or 5000 ms pass; after the limit it returns the same way.
void showPainted(QWidget& window) {
    PaintWatcher watcher(window);
    window.show();
    QElapsedTimer waited;
    waited.start();
    while (!watcher.painted() && waited.elapsed() < kPaintWaitLimitMs) {
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        if (watcher.painted()) break;
        // If the window is exposed but not yet painted, repaint paints at once instead of waiting
        // for the queued update; if it is not exposed yet, a short sleep comes before the next
        // round.
        if (window.windowHandle() && window.windowHandle()->isExposed())
            window.repaint();
        else
            QThread::msleep(5);
    }
    // The painted picture reaches the window system before the caller blocks.
    QGuiApplication::sync();
}

} // namespace orv
