#pragma once
// Small helpers of the program's forms: controls created named and placed at fixed
// positions, and forms centred on the screen.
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

// Moves the form to the centre of the primary screen's work area.
void centreOnScreen(QWidget* form);

} // namespace orv
