#pragma once
// Window placement (foundation/settings/window_placement.h) for Qt widgets: a top-level
// widget as the form and the application's screens as the screen. Rectangles are frame
// rectangles, and the normal one is the restored frame in every state.
#include <QWidget>
#include <string>

#include "foundation/settings/window_placement.h"

namespace orv {

class TQtPlacementForm : public IPlacementForm {
public:
    // className: the name the placement is stored under when no name is given.
    // screenCenter: the form starts in the centre of its screen.
    TQtPlacementForm(QWidget& widget, std::string className, bool screenCenter = false);

    std::string className() const override { return className_; }
    std::int32_t left() const override;
    std::int32_t top() const override;
    std::int32_t width() const override;
    std::int32_t height() const override;
    void setBounds(std::int32_t left, std::int32_t top, std::int32_t width, std::int32_t height) override;
    TWindowState windowState() const override;
    void setWindowState(TWindowState state) override;
    void setVisible(bool visible) override;
    bool positionScreenCenter() const override { return screenCenter_; }
    bool sizeableBorder() const override;
    TSizeConstraints constraints() const override;
    std::int32_t monitorIndex() const override;
    TRect monitorWorkArea() const override;
    std::int32_t monitorWidth() const override;
    std::int32_t monitorHeight() const override;
    bool windowExists() const override;
    bool getWindowPlacement(TWindowPlacement& placement) const override;
    bool setWindowPlacement(const TWindowPlacement& placement) override;

private:
    // The window's frame rectangle and the frame's margins around the client area.
    QRect frame() const;
    QMargins frameMargins() const;
    // The frame of the window in its normal state, whatever its state now.
    QRect restoredFrame() const;

    QWidget& widget_;
    std::string className_;
    bool screenCenter_;
};

class TQtPlacementScreen : public IPlacementScreen {
public:
    std::int32_t width() const override;
    std::int32_t height() const override;
    std::int32_t monitorCount() const override;
    TRect monitorWorkArea(std::int32_t index) const override;
    std::int32_t monitorFromRect(const TRect& rect) const override;
};

} // namespace orv
