#pragma once
// Message boxes that any thread may request, the common error box and the common
// reaction to file-access exceptions. Qt-free: a presenter shows the box and an invoker
// runs work on the main thread; the windowed program installs its own, programs and
// tests without a window use the headless ones below.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "foundation/core/dispatcher.h"
#include "foundation/core/log_slot.h"

namespace orv {

// Message-box style flags.
inline constexpr std::int32_t MB_OK = 0x0;
inline constexpr std::int32_t MB_OKCANCEL = 0x1;
inline constexpr std::int32_t MB_ABORTRETRYIGNORE = 0x2;
inline constexpr std::int32_t MB_YESNOCANCEL = 0x3;
inline constexpr std::int32_t MB_YESNO = 0x4;
inline constexpr std::int32_t MB_RETRYCANCEL = 0x5;
inline constexpr std::int32_t MB_ICONERROR = 0x10;
inline constexpr std::int32_t MB_ICONQUESTION = 0x20;
inline constexpr std::int32_t MB_ICONWARNING = 0x30;
inline constexpr std::int32_t MB_ICONINFORMATION = 0x40;
inline constexpr std::int32_t MB_DEFBUTTON2 = 0x100;
inline constexpr std::int32_t MB_DEFBUTTON3 = 0x200;
// Private: don't make the main form the box's owner. Never reaches a presenter.
inline constexpr std::int32_t MB_NOMAINFORMOWNER = 0x08000000;

// Answers; 0 when no box was shown.
inline constexpr std::int32_t IDOK = 1;
inline constexpr std::int32_t IDCANCEL = 2;
inline constexpr std::int32_t IDABORT = 3;
inline constexpr std::int32_t IDRETRY = 4;
inline constexpr std::int32_t IDIGNORE = 5;
inline constexpr std::int32_t IDYES = 6;
inline constexpr std::int32_t IDNO = 7;

// Shows one box; runs on the main thread.
class IMessageBoxPresenter {
public:
    virtual ~IMessageBoxPresenter() = default;
    // The text is plain text, never markup. useMainFormAsOwner: make the main form the
    // owner when no window of the program is active. Returns the answer, 0 when the box
    // can't be shown.
    virtual std::int32_t showMessageBox(const std::string& text, const std::string& caption, std::int32_t flags,
                                        bool useMainFormAsOwner) = 0;
};

// Runs work on the main thread.
class IMainThreadInvoker {
public:
    virtual ~IMainThreadInvoker() = default;
    virtual bool isMainThread() const = 0;
    // Queues the work for the main thread and returns without waiting for it.
    virtual void post(std::function<void()> work) = 0;
};

// Prints each request to stderr and gives a fixed answer (0: "not shown").
class THeadlessPresenter : public IMessageBoxPresenter {
public:
    explicit THeadlessPresenter(std::int32_t answer = 0) : answer_(answer) {}
    std::int32_t showMessageBox(const std::string& text, const std::string& caption, std::int32_t flags,
                                bool useMainFormAsOwner) override;

private:
    std::int32_t answer_;
};

// A main thread without an event loop: the thread that creates it is the main thread,
// and it runs the queued work when it calls processPending().
class TQueuedMainThreadInvoker : public IMainThreadInvoker {
public:
    TQueuedMainThreadInvoker() : mainThread_(std::this_thread::get_id()) {}
    bool isMainThread() const override { return std::this_thread::get_id() == mainThread_; }
    void post(std::function<void()> work) override;
    // Runs everything queued so far; returns how many items ran.
    std::size_t processPending();
    // Waits up to `timeout` for work, then runs it; returns how many items ran.
    std::size_t waitAndProcess(std::chrono::milliseconds timeout);

private:
    std::thread::id mainThread_;
    std::mutex mutex_;
    std::condition_variable queued_;
    std::deque<std::function<void()>> queue_;
};

// nullptr restores the default: a headless presenter answering 0.
void setMessageBoxPresenter(std::shared_ptr<IMessageBoxPresenter> presenter);
// nullptr restores the default: every box is shown on the thread that asks.
void setMainThreadInvoker(std::shared_ptr<IMainThreadInvoker> invoker);
// Once the application begins to close, boxes asked for by other threads answer 0 at
// once (also those already waiting) instead of waiting for a main thread that won't serve.
void setApplicationClosing(bool closing);

// The title that starts the default error caption; by default the program's file name
// without its extension.
void setApplicationTitle(const std::string& title);
std::string getApplicationTitle();
// The platform's caption word for error boxes.
inline constexpr const char* kErrorCaption = "Fehler";

// Shows a box on the main thread and waits for the answer; an exception raised while
// showing it reaches the caller.
std::int32_t MessageBox(const std::string& text, const std::string& caption, std::int32_t flags);

// The error box: empty caption = application title + " - " + kErrorCaption; the error
// icon is added; dialog hooks may answer first; logged when getLogDialogs() is set.
std::int32_t showErrorMsg(const std::string& text, std::int32_t flags = 0, const std::string& caption = {});

// Dialog hooks get the filled request; a hook that sets handled answers through Result
// in place of the box.
using TDialogHook = TDPProc<TMsgDlgRec*>;
bool addDialogHook(const TDialogHook& hook);
bool removeDialogHook(const TDialogHook& hook);

// Handles a file-access exception (EFileStreamError and descendants,
// EDirectoryNotFoundException, EFileNotFoundException): logs it with the call stack,
// shows its message unless silent, returns true. Any other exception is rethrown
// unchanged. The no-argument form takes the exception being handled (call it inside a
// catch block); a null pointer returns false.
bool handleFileException(std::exception_ptr exception, bool silent = false);
bool handleFileException(bool silent = false);

} // namespace orv
