#pragma once
// The wait popup: a small borderless window with one bold line, shown and painted before
// a long ImageMagick step so the user sees that the program is busy.
#include <QLabel>
#include <QPoint>
#include <QWidget>
#include <memory>
#include <string>

namespace orv {

class TfrmWait : public QWidget {
    Q_OBJECT
public:
    // Top-level (owned by the application), 337x33; lblWait says txtImageLoading.
    TfrmWait();

    QLabel* lblWait;
};

// One use of the popup: created at `topLeft` (screen coordinates) with `text`, shown and
// painted at once; hidden and released when the object goes, also when the step fails.
class TWaitPopupScope {
public:
    TWaitPopupScope(const QPoint& topLeft, const std::string& text);
    ~TWaitPopupScope();
    TWaitPopupScope(const TWaitPopupScope&) = delete;
    TWaitPopupScope& operator=(const TWaitPopupScope&) = delete;

    // The popup while it is shown (for tests).
    static TfrmWait* current();

private:
    std::unique_ptr<TfrmWait> form_;
};

} // namespace orv
