// Work for the Qt main thread, queued into its event loop.
#include "foundation/qt/qt_main_thread_invoker.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

namespace orv {

TQtMainThreadInvoker::TQtMainThreadInvoker() : receiver_(QCoreApplication::instance()) {}

bool TQtMainThreadInvoker::isMainThread() const {
    // Without an application object every thread serves itself: nothing would ever run
    // posted work, and a requester would wait for it forever.
    return !receiver_ || QThread::currentThread() == receiver_->thread();
}

void TQtMainThreadInvoker::post(std::function<void()> work) {
    if (!receiver_) {
        work();
        return;
    }
    QMetaObject::invokeMethod(receiver_, std::move(work), Qt::QueuedConnection);
}

std::shared_ptr<TQtMessageBoxPresenter> installQtDialogs() {
    auto presenter = std::make_shared<TQtMessageBoxPresenter>();
    setMessageBoxPresenter(presenter);
    setMainThreadInvoker(std::make_shared<TQtMainThreadInvoker>());
    return presenter;
}

} // namespace orv
