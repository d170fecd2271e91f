#pragma once
// A virtual X server with a window manager (openbox) on a free display, started by a test
// and ended with it, so windows behave as on a desktop: mapped by the window manager after
// they are shown, and painted only once exposed.
#include <sys/types.h>

#include <QImage>
#include <QRect>
#include <string>

namespace orv::testing {

class VirtualDisplay {
public:
    VirtualDisplay() = default;
    ~VirtualDisplay();
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;

    // Starts the X server and the window manager; the empty text once both run and the window
    // manager takes care of new windows, else why not.
    std::string start();
    // ":<number>" once started.
    const std::string& name() const { return name_; }
    // The screen's pixels in `area` as another program sees them (ImageMagick's import),
    // also saved as `file`; a null image when the capture fails.
    QImage capture(const QRect& area, const std::string& file) const;

private:
    pid_t server_ = -1;
    pid_t windowManager_ = -1;
    int windowManagerOutput_ = -1; // read end of openbox's standard output
    std::string name_;
};

} // namespace orv::testing
