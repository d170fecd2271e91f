// Helpers of the program's forms.
#include "generator/ui/form_helpers.h"

#include <QGuiApplication>
#include <QScreen>

namespace orv {

void centreOnScreen(QWidget* form) {
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        form->move(area.center() - form->rect().center());
    }
}

} // namespace orv
