#pragma once
// Small helpers of the program's forms: controls created named and placed at fixed
// positions, forms centred on the screen, and windows shown before a blocking step.
#include <QWidget>

namespace orv {

// A control of the given kind with its objectName, placed at a fixed position.
template <class Widget>
Widget* makeControl(QWidget* parent, const char* name, int x, int y, int w, int h) {
    auto* widget = new Widget(parent);
    widget->setObjectName(name);
    widget->setGeometry(x, y, w, h);
    return widget;
}

// Draws the control in its enabled colours also while a disabled parent disables it, so
// what it shows stays readable.
void keepEnabledLook(QWidget* control);

// Moves the form to the centre of the primary screen's work area.
void centreOnScreen(QWidget* form);

// Shows the window and runs the event loop (without user input) until the window system
// has exposed it and it has been painted, so a blocking step that follows leaves it
// readable. A window manager maps a window only after the show; painting before that is
// lost. Gives up after a few seconds on a window system that never exposes it.
void showPainted(QWidget& window);

} // namespace orv
