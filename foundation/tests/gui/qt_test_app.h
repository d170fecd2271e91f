#pragma once
// The one application object of a Qt test binary (offscreen platform), made on first use
// and kept for the whole run.
#include <QApplication>

namespace orv::testing {

inline QApplication& qtTestApp() {
    static int argc = 1;
    static char name[] = "foundation_gui_tests";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

} // namespace orv::testing
