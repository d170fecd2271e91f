// Window placement over Qt. Every rectangle is the window's frame, as Windows measures
// windows: position and size include the window manager's frame, and the normal rectangle
// is the restored frame also while the window is maximized or minimized (Qt's own normal
// geometry is the client area). The frame is known only once the window's platform side
// exists, so that is created (not shown) whenever a rectangle is read or set, as a Windows
// form's bounds always include its border.
#include "foundation/qt/qt_window_placement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWindow>
#include <algorithm>
#include <climits>

namespace orv {

namespace {

TRect toRect(const QRect& r) { return {r.left(), r.top(), r.left() + r.width(), r.top() + r.height()}; }

QScreen* screenOf(const QWidget& widget) {
    QScreen* screen = widget.screen();
    return screen ? screen : QGuiApplication::primaryScreen();
}

} // namespace

TQtPlacementForm::TQtPlacementForm(QWidget& widget, std::string className, bool screenCenter)
    : widget_(widget), className_(std::move(className)), screenCenter_(screenCenter) {}

std::int32_t TQtPlacementForm::left() const { return frame().left(); }
std::int32_t TQtPlacementForm::top() const { return frame().top(); }
std::int32_t TQtPlacementForm::width() const { return frame().width(); }
std::int32_t TQtPlacementForm::height() const { return frame().height(); }

QMargins TQtPlacementForm::frameMargins() const {
    (void)widget_.winId(); // the platform window (not shown), and with it the frame's margins
    return widget_.windowHandle()->frameMargins();
}

QRect TQtPlacementForm::frame() const {
    // pos() is the frame's corner also while a move before the first showing is pending.
    return {widget_.pos(), widget_.size().grownBy(frameMargins())};
}

QRect TQtPlacementForm::restoredFrame() const {
    if (windowState() == TWindowState::wsNormal) return frame();
    QRect client = widget_.normalGeometry();
    if (!client.isValid()) client = widget_.geometry();
    return client.marginsAdded(frameMargins());
}

void TQtPlacementForm::setBounds(std::int32_t left, std::int32_t top, std::int32_t width, std::int32_t height) {
    const QMargins margins = frameMargins();
    widget_.resize(width - margins.left() - margins.right(), height - margins.top() - margins.bottom());
    widget_.move(left, top);
    // A hidden window's platform side takes the new bounds only when shown, and then perhaps
    // already maximized: given now, they are where the window returns to from that state.
    if (!widget_.isVisible()) widget_.windowHandle()->setGeometry(widget_.geometry());
}

TWindowState TQtPlacementForm::windowState() const {
    const Qt::WindowStates state = widget_.windowState();
    if (state & Qt::WindowMinimized) return TWindowState::wsMinimized;
    if (state & Qt::WindowMaximized) return TWindowState::wsMaximized;
    return TWindowState::wsNormal;
}

void TQtPlacementForm::setWindowState(TWindowState state) {
    Qt::WindowStates qtState = widget_.windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized);
    if (state == TWindowState::wsMinimized) qtState |= Qt::WindowMinimized;
    if (state == TWindowState::wsMaximized) qtState |= Qt::WindowMaximized;
    widget_.setWindowState(qtState);
}

void TQtPlacementForm::setVisible(bool visible) { widget_.setVisible(visible); }

bool TQtPlacementForm::sizeableBorder() const {
    return widget_.minimumSize() != widget_.maximumSize() &&
           !widget_.windowFlags().testFlag(Qt::MSWindowsFixedSizeDialogHint);
}

TSizeConstraints TQtPlacementForm::constraints() const {
    // Qt's "no limit" is 0 for the minimum and QWIDGETSIZE_MAX for the maximum.
    auto limit = [](int value) { return value >= QWIDGETSIZE_MAX ? 0 : value; };
    return {widget_.minimumWidth(), widget_.minimumHeight(), limit(widget_.maximumWidth()),
            limit(widget_.maximumHeight())};
}

std::int32_t TQtPlacementForm::monitorIndex() const {
    const auto index = QGuiApplication::screens().indexOf(screenOf(widget_));
    return index < 0 ? 0 : static_cast<std::int32_t>(index);
}

TRect TQtPlacementForm::monitorWorkArea() const {
    QScreen* screen = screenOf(widget_);
    return screen ? toRect(screen->availableGeometry()) : TRect{};
}

std::int32_t TQtPlacementForm::monitorWidth() const {
    QScreen* screen = screenOf(widget_);
    return screen ? screen->geometry().width() : 0;
}

std::int32_t TQtPlacementForm::monitorHeight() const {
    QScreen* screen = screenOf(widget_);
    return screen ? screen->geometry().height() : 0;
}

bool TQtPlacementForm::windowExists() const { return widget_.windowHandle() != nullptr; }

bool TQtPlacementForm::getWindowPlacement(TWindowPlacement& placement) const {
    if (!windowExists()) return false;
    placement.NormalPosition = toRect(restoredFrame());
    // A hidden window reports the state it will be shown in, as Windows does.
    const TWindowState state = windowState();
    placement.ShowCmd = state == TWindowState::wsMaximized   ? SW_SHOWMAXIMIZED
                        : state == TWindowState::wsMinimized ? SW_SHOWMINIMIZED
                                                             : SW_SHOWNORMAL;
    placement.MaxPosition = {widget_.x(), widget_.y()};
    return true;
}

bool TQtPlacementForm::setWindowPlacement(const TWindowPlacement& placement) {
    // The rectangle is the normal one: it is set while the window is in its normal state.
    widget_.setWindowState(widget_.windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized));
    const TRect& r = placement.NormalPosition;
    setBounds(r.Left, r.Top, r.width(), r.height());
    switch (placement.ShowCmd) {
    case SW_HIDE: widget_.hide(); break;
    case SW_SHOWMAXIMIZED: widget_.showMaximized(); break;
    case SW_SHOWMINIMIZED:
    case SW_MINIMIZE: widget_.showMinimized(); break;
    default: widget_.showNormal(); break;
    }
    return true;
}

std::int32_t TQtPlacementScreen::width() const {
    QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->geometry().width() : 0;
}

std::int32_t TQtPlacementScreen::height() const {
    QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->geometry().height() : 0;
}

std::int32_t TQtPlacementScreen::monitorCount() const {
    return static_cast<std::int32_t>(QGuiApplication::screens().size());
}

TRect TQtPlacementScreen::monitorWorkArea(std::int32_t index) const {
    const auto screens = QGuiApplication::screens();
    if (index < 0 || index >= screens.size()) return {};
    return toRect(screens[index]->availableGeometry());
}

std::int32_t TQtPlacementScreen::monitorFromRect(const TRect& rect) const {
    // The screen sharing the largest area with the rectangle, else the nearest one.
    const QRect wanted(rect.Left, rect.Top, rect.width(), rect.height());
    const auto screens = QGuiApplication::screens();
    std::int32_t best = 0;
    long long bestScore = LLONG_MIN;
    for (int i = 0; i < screens.size(); ++i) {
        const QRect g = screens[i]->geometry();
        const QRect shared = g.intersected(wanted);
        long long score;
        if (!shared.isEmpty()) {
            score = static_cast<long long>(shared.width()) * shared.height();
        } else {
            const long long dx = std::max({0, g.left() - wanted.right(), wanted.left() - g.right()});
            const long long dy = std::max({0, g.top() - wanted.bottom(), wanted.top() - g.bottom()});
            score = -(dx * dx + dy * dy);
        }
        if (score > bestScore) {
            bestScore = score;
            best = i;
        }
    }
    return best;
}

} // namespace orv
