#pragma once
// Runs work on the Qt main thread: posted work runs in the event loop of the thread that
// owns the application object, in the order it was posted.
#include <QObject>

#include "foundation/core/dialogs.h"
#include "foundation/qt/qt_message_box.h"

namespace orv {

class TQtMainThreadInvoker : public IMainThreadInvoker {
public:
    // Needs the application object to exist.
    TQtMainThreadInvoker();
    bool isMainThread() const override;
    void post(std::function<void()> work) override;

private:
    QObject* receiver_; // the application object, which outlives the invoker
};

// Installs the Qt presenter (with its main form) and invoker for the foundation's
// message boxes; returns the presenter so the main form can be set later.
std::shared_ptr<TQtMessageBoxPresenter> installQtDialogs();

} // namespace orv
