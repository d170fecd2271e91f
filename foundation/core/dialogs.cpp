// Message boxes: requests from other threads are posted to the main thread and the
// requester waits for the answer (or for the application to begin closing).
#include "foundation/core/dialogs.h"

#include <cstdio>
#include <filesystem>

#include "foundation/core/exceptions.h"
#include "foundation/core/options.h"

namespace orv {

namespace {

// There is one instance per process, built on first use by state(). Threads waiting in
// showOnMainThread sleep on requestsChanged until their request is done or closing is set.
struct DialogState {
    std::mutex mutex; // guards everything below and every pending request
    std::condition_variable requestsChanged;
    bool closing = false;
    std::shared_ptr<IMessageBoxPresenter> presenter;
    std::shared_ptr<IMainThreadInvoker> invoker;
    bool titleSet = false;
    std::string title;
    std::unique_ptr<TDispatcher<TMsgDlgRec*>> hooks;
};

DialogState& state() {
    static DialogState instance;
    return instance;
}

// One box asked for by a thread other than the main thread.
struct BoxRequest {
    // The requester and the posted work share this through shared_ptr, so it lives until both are
    // finished with it. Its fields are read and written only under DialogState::mutex.
    bool done = false;
    bool abandoned = false; // the requester stopped waiting
    std::int32_t answer = 0;
    std::exception_ptr error;
};

std::shared_ptr<IMessageBoxPresenter> currentPresenter() {
    DialogState& s = state();
    std::lock_guard guard(s.mutex);
    // The presenter is created lazily, so after setMessageBoxPresenter(nullptr) the next box goes
    // to a fresh headless presenter answering 0.
    if (!s.presenter) s.presenter = std::make_shared<THeadlessPresenter>();
    return s.presenter;
}

std::int32_t showOnMainThread(const std::shared_ptr<IMainThreadInvoker>& invoker,
                              const std::shared_ptr<IMessageBoxPresenter>& presenter, const std::string& text,
                              const std::string& caption, std::int32_t flags, bool useMainFormAsOwner) {
    DialogState& s = state();
    auto request = std::make_shared<BoxRequest>();
    {
        std::lock_guard guard(s.mutex);
        // A request is refused before posting, so no work gets queued for a main thread that is
        // closing.
        if (s.closing) return 0;
    }
    invoker->post([request, presenter, text, caption, flags, useMainFormAsOwner] {
        DialogState& st = state();
        {
            std::lock_guard guard(st.mutex);
            if (request->abandoned) return;
        }
        std::int32_t answer = 0;
        std::exception_ptr error;
        // The box is shown without holding the mutex, so other threads can ask for boxes or set
        // closing meanwhile. An exception is stored and rethrown on the requesting thread.
        try {
            answer = presenter->showMessageBox(text, caption, flags, useMainFormAsOwner);
        } catch (...) {
            error = std::current_exception();
        }
        std::lock_guard guard(st.mutex);
        request->answer = answer;
        request->error = error;
        request->done = true;
        st.requestsChanged.notify_all();
    });
    std::unique_lock lock(s.mutex);
    // The wait is woken by the posted work or by setApplicationClosing; the predicate also covers
    // spurious wake-ups.
    s.requestsChanged.wait(lock, [&] { return request->done || s.closing; });
    if (!request->done) {
        // This is set under the lock, so posted work that has not begun yet skips showing a box
        // nobody waits for.
        request->abandoned = true;
        return 0;
    }
    if (request->error) std::rethrow_exception(request->error);
    return request->answer;
}

std::string defaultTitle() {
    std::size_t pos = 0;
    // The title is the first token of the process command line with its folder and extension
    // dropped: /opt/tools/setup.bin gives setup.
    const std::string program = readParamToken(processCommandLine(), pos);
    return std::filesystem::path(program).stem().string();
}

bool isFileAccessError(const std::exception& e) {
    // dynamic_cast also matches classes derived from these three, which is how descendants of
    // EFileStreamError count.
    return dynamic_cast<const EFileStreamError*>(&e) || dynamic_cast<const EDirectoryNotFoundException*>(&e) ||
           dynamic_cast<const EFileNotFoundException*>(&e);
}

TDispatcher<TMsgDlgRec*>* hookDispatcher(bool create) {
    DialogState& s = state();
    std::lock_guard guard(s.mutex);
    // Only addDialogHook passes true; lookups get nullptr while no hook was ever added.
    if (!s.hooks && create) s.hooks = std::make_unique<TDispatcher<TMsgDlgRec*>>();
    return s.hooks.get();
}

} // namespace

std::int32_t THeadlessPresenter::showMessageBox(const std::string& text, const std::string& caption,
                                                std::int32_t flags, bool) {
    std::fprintf(stderr, "[%s] %s (flags %d)\n", caption.c_str(), text.c_str(), static_cast<int>(flags));
    return answer_;
}

void TQueuedMainThreadInvoker::post(std::function<void()> work) {
    std::lock_guard guard(mutex_);
    queue_.push_back(std::move(work));
    queued_.notify_all();
}

std::size_t TQueuedMainThreadInvoker::processPending() {
    std::deque<std::function<void()>> batch;
    {
        std::lock_guard guard(mutex_);
        // The whole queue is taken under the lock and run unlocked, so work may post more work
        // without deadlock; items posted that way wait for the next call.
        batch.swap(queue_);
    }
    for (auto& work : batch) work();
    return batch.size();
}

std::size_t TQueuedMainThreadInvoker::waitAndProcess(std::chrono::milliseconds timeout) {
    {
        std::unique_lock lock(mutex_);
        // This returns as soon as something is queued. After a timeout with nothing queued,
        // processPending runs nothing and 0 is returned.
        queued_.wait_for(lock, timeout, [&] { return !queue_.empty(); });
    }
    return processPending();
}

void setMessageBoxPresenter(std::shared_ptr<IMessageBoxPresenter> presenter) {
    DialogState& s = state();
    std::lock_guard guard(s.mutex);
    s.presenter = std::move(presenter);
}

void setMainThreadInvoker(std::shared_ptr<IMainThreadInvoker> invoker) {
    DialogState& s = state();
    std::lock_guard guard(s.mutex);
    s.invoker = std::move(invoker);
}

void setApplicationClosing(bool closing) {
    DialogState& s = state();
    std::lock_guard guard(s.mutex);
    s.closing = closing;
    // Every waiting requester is woken so it re-checks closing and gives up.
    s.requestsChanged.notify_all();
}

void setApplicationTitle(const std::string& title) {
    DialogState& s = state();
    std::lock_guard guard(s.mutex);
    s.title = title;
    s.titleSet = true;
}

std::string getApplicationTitle() {
    DialogState& s = state();
    {
        std::lock_guard guard(s.mutex);
        if (s.titleSet) return s.title;
    }
    // The default title is computed outside the lock and not stored, so it is read again on each
    // call until a title is set.
    return defaultTitle();
}

std::int32_t MessageBox(const std::string& text, const std::string& caption, std::int32_t flags) {
    // The owner is chosen per request by the presenter; the private bit never reaches it.
    const bool useMainFormAsOwner = (flags & MB_NOMAINFORMOWNER) == 0;
    // For example, MB_YESNO | MB_NOMAINFORMOWNER gives useMainFormAsOwner false and flags 0x4.
    flags &= ~MB_NOMAINFORMOWNER;
    const auto presenter = currentPresenter();
    std::shared_ptr<IMainThreadInvoker> invoker;
    {
        DialogState& s = state();
        std::lock_guard guard(s.mutex);
        invoker = s.invoker;
    }
    // Without an invoker, or on the main thread itself, the box is shown on the calling thread.
    // Posting from the main thread and waiting would block the very thread meant to run the work.
    if (!invoker || invoker->isMainThread())
        return presenter->showMessageBox(text, caption, flags, useMainFormAsOwner);
    return showOnMainThread(invoker, presenter, text, caption, flags, useMainFormAsOwner);
}

std::int32_t showErrorMsg(const std::string& text, std::int32_t flags, const std::string& caption) {
    const std::string boxCaption = caption.empty() ? getApplicationTitle() + " - " + kErrorCaption : caption;
    std::int32_t answer = 0;
    bool handled = false;
    if (auto* hooks = hookDispatcher(false)) {
        // Hooks see the flags with the error icon added, and the private bit is not removed. A
        // hook's Result counts only when it reports the request handled.
        TMsgDlgRec request{boxCaption, text, flags | MB_ICONERROR, 0};
        handled = hooks->callDispProcs(&request);
        if (handled) answer = request.Result;
    }
    if (!handled) answer = MessageBox(text, boxCaption, flags | MB_ICONERROR);
    // The call is logged whether a hook or the box gave the answer.
    if (getLogDialogs()) appLogCall({text, flags}, answer, TOutputMsgType::omtError);
    return answer;
}

bool addDialogHook(const TDialogHook& hook) { return hookDispatcher(true)->addListener(hook); }

bool removeDialogHook(const TDialogHook& hook) {
    auto* hooks = hookDispatcher(false);
    // This returns false when no hook was ever added, since no dispatcher exists then.
    return hooks && hooks->delListener(hook);
}

bool handleFileException(std::exception_ptr exception, bool silent) {
    if (!exception) return false;
    try {
        std::rethrow_exception(exception);
    } catch (const std::exception& e) {
        // throw; rethrows the caught exception itself. An exception not derived from
        // std::exception isn't caught here and leaves rethrow_exception unchanged.
        if (!isFileAccessError(e)) throw;
        appLogException(true);
        if (!silent) showErrorMsg(e.what());
    }
    return true;
}

// Outside a catch block current_exception is null, so this returns false.
bool handleFileException(bool silent) { return handleFileException(std::current_exception(), silent); }

} // namespace orv
