// Window placement over Qt: position is the frame's top-left corner (what move() takes),
// size the client area (what resize() takes), so what is stored comes back the same.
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

std::int32_t TQtPlacementForm::left() const { return widget_.x(); }
std::int32_t TQtPlacementForm::top() const { return widget_.y(); }
std::int32_t TQtPlacementForm::width() const { return widget_.width(); }
std::int32_t TQtPlacementForm::height() const { return widget_.height(); }

void TQtPlacementForm::setBounds(std::int32_t left, std::int32_t top, std::int32_t width, std::int32_t height) {
    widget_.resize(width, height);
    widget_.move(left, top);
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
    const TWindowState state = windowState();
    if (state == TWindowState::wsNormal) {
        placement.NormalPosition = {left(), top(), left() + width(), top() + height()};
    } else {
        placement.NormalPosition = toRect(widget_.normalGeometry());
    }
    placement.ShowCmd = !widget_.isVisible()                     ? SW_HIDE
                        : state == TWindowState::wsMaximized ? SW_SHOWMAXIMIZED
                        : state == TWindowState::wsMinimized ? SW_SHOWMINIMIZED
                                                             : SW_SHOWNORMAL;
    placement.MaxPosition = {widget_.x(), widget_.y()};
    return true;
}

bool TQtPlacementForm::setWindowPlacement(const TWindowPlacement& placement) {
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
