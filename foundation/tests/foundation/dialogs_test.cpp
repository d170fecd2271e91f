// Message boxes: boxes asked for by worker threads are shown by the main thread, the
// error box's caption, hooks and logging, and the file-exception handler.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "foundation/core/dialogs.h"
#include "foundation/core/exceptions.h"
#include "recording_logger.h"

namespace orv {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;

// Records every box it shows and the thread that showed it.
class RecordingPresenter : public IMessageBoxPresenter {
public:
    // One record per showMessageBox call, with its arguments and the id of the thread that made
    // it.
    struct Box {
        std::string text, caption;
        std::int32_t flags;
        bool useMainFormAsOwner;
        std::thread::id thread;
    };
    // answer is returned for every box; fail makes each call throw EInOutError after its box has
    // been recorded.
    std::int32_t answer = IDOK;
    bool fail = false;
    std::vector<Box> boxes;

    std::int32_t showMessageBox(const std::string& text, const std::string& caption, std::int32_t flags,
                                bool useMainFormAsOwner) override {
        boxes.push_back({text, caption, flags, useMainFormAsOwner, std::this_thread::get_id()});
        if (fail) throw EInOutError("box failed");
        return answer;
    }
};

// Tells when a worker's request has been queued.
class SignallingInvoker : public TQueuedMainThreadInvoker {
public:
    // Fulfilled on the first post only: call_once keeps later posts from setting the promise
    // again, which would throw.
    std::promise<void> posted;
    void post(std::function<void()> work) override {
        // The base class queues the work before the signal, so anyone woken by posted knows the
        // request is already in the queue.
        TQueuedMainThreadInvoker::post(std::move(work));
        std::call_once(once_, [&] { posted.set_value(); });
    }

private:
    std::once_flag once_;
};

class DialogsTest : public ::testing::Test {
protected:
    // The captions "T - Fehler" checked below derive from the title "T" set here.
    void SetUp() override {
        setMessageBoxPresenter(presenter);
        setMainThreadInvoker(invoker);
        setApplicationTitle("T");
    }
    // Every global the tests touch is reset, so a closing flag, logger or dialog logging from one
    // test doesn't reach the next.
    void TearDown() override {
        setMessageBoxPresenter(nullptr);
        setMainThreadInvoker(nullptr);
        setApplicationClosing(false);
        setLogDialogs(false);
        setAppLogger(nullptr);
    }
    // Runs the main thread's queue until the worker's result is there.
    template <class T>
    T serveUntilDone(std::future<T>& result) {
        while (result.wait_for(0s) != std::future_status::ready) invoker->waitAndProcess(10ms);
        // Each waitAndProcess runs queued main-thread work for up to 10 ms. get() returns the
        // worker's result or rethrows what it threw.
        return result.get();
    }

    // The fixture keeps its own references to inspect the fakes after installing them.
    std::shared_ptr<RecordingPresenter> presenter = std::make_shared<RecordingPresenter>();
    std::shared_ptr<SignallingInvoker> invoker = std::make_shared<SignallingInvoker>();
};

TEST_F(DialogsTest, WorkerBoxIsShownByTheMainThread) {
    presenter->answer = IDYES;
    // The worker's MessageBox queues the box and waits, so the test thread has to serve the queue.
    auto result = std::async(std::launch::async, [] { return MessageBox("Continue?", "Q", MB_YESNO); });
    EXPECT_EQ(serveUntilDone(result), IDYES);
    ASSERT_EQ(presenter->boxes.size(), 1u);
    EXPECT_EQ(presenter->boxes[0].thread, std::this_thread::get_id());
    EXPECT_EQ(presenter->boxes[0].flags, MB_YESNO);

    // The main thread itself is served at once.
    EXPECT_EQ(MessageBox("direct", "Q", MB_OK), IDYES);
    EXPECT_EQ(presenter->boxes.size(), 2u);
}

TEST_F(DialogsTest, ExceptionOnTheMainThreadReachesTheWorker) {
    // The presenter throws on the main thread, and the worker's own catch receives it with its
    // message.
    presenter->fail = true;
    auto result = std::async(std::launch::async, [] {
        try {
            MessageBox("x", "y", MB_OK);
        } catch (const EInOutError& e) {
            return std::string(e.what());
        }
        return std::string("no exception");
    });
    EXPECT_EQ(serveUntilDone(result), "box failed");
}

TEST_F(DialogsTest, RequestsAfterClosingAnswerZeroPromptly) {
    // A worker already waiting is released when closing begins ...
    auto waiting = std::async(std::launch::async, [] { return MessageBox("late", "c", MB_OK); });
    // Waiting for the post makes closing begin while the worker is blocked, not before its request
    // is queued.
    invoker->posted.get_future().wait();
    setApplicationClosing(true);
    // (Were it not, get() would wait until the test's time runs out: no fixed window here.)
    EXPECT_EQ(waiting.get(), 0);
    // ... a later request doesn't wait at all, and the abandoned box is never shown.
    auto later = std::async(std::launch::async, [] { return MessageBox("later", "c", MB_OK); });
    EXPECT_EQ(later.get(), 0);
    // Running the queue now shows that the abandoned request never reaches the presenter.
    invoker->processPending();
    EXPECT_TRUE(presenter->boxes.empty());
}

TEST_F(DialogsTest, PrivateOwnerBitIsPassedSeparately) {
    // MB_NOMAINFORMOWNER is taken out of the flags and passed as useMainFormAsOwner false.
    MessageBox("a", "c", MB_OKCANCEL | MB_NOMAINFORMOWNER);
    MessageBox("b", "c", MB_OKCANCEL);
    ASSERT_EQ(presenter->boxes.size(), 2u);
    EXPECT_EQ(presenter->boxes[0].flags, MB_OKCANCEL);
    EXPECT_FALSE(presenter->boxes[0].useMainFormAsOwner);
    EXPECT_TRUE(presenter->boxes[1].useMainFormAsOwner);
}

TEST_F(DialogsTest, ErrorBoxCaptionIconAndLogging) {
    auto logger = std::make_shared<testing::RecordingLogger>();
    // Default flags give just MB_ICONERROR, and the caption is the title with " - Fehler".
    EXPECT_EQ(showErrorMsg("no logger yet"), IDOK);
    setLogDialogs(true);
    // Dialog logging without a logger still shows the box.
    EXPECT_EQ(showErrorMsg("still no logger", MB_OKCANCEL), IDOK); // shown, nothing logged
    setAppLogger(logger);
    setLogDialogs(true);
    // A third argument replaces the caption; MB_ICONERROR is still added to the given flags.
    EXPECT_EQ(showErrorMsg("disk full", MB_YESNO, "TAppRegistry"), IDOK);

    ASSERT_EQ(presenter->boxes.size(), 3u);
    EXPECT_EQ(presenter->boxes[0].caption, "T - Fehler");
    EXPECT_EQ(presenter->boxes[0].flags, MB_ICONERROR);
    EXPECT_EQ(presenter->boxes[2].caption, "TAppRegistry");
    EXPECT_EQ(presenter->boxes[2].flags, MB_YESNO | MB_ICONERROR);
    // Only the box shown with both a logger and dialog logging on is logged.
    EXPECT_THAT(logger->entries(), ElementsAre("exclude fAppLogInt", "call 3 [disk full][4] => 1"));
}

struct AnsweringHook {
    bool handles = true;
    TMsgDlgRec seen;
    // Records each request; when handles is set, it answers IDRETRY and marks the request handled.
    void onBox(TMsgDlgRec* const& request, bool& handled) {
        seen = *request;
        if (!handles) return;
        request->Result = IDRETRY;
        handled = true;
    }
    // Separate calls yield equal hooks, so the value passed to removeDialogHook matches the added
    // one.
    TDialogHook proc() { return TDialogHook::method<&AnsweringHook::onBox>(this); }
};

TEST_F(DialogsTest, HookAnswersInPlaceOfTheBox) {
    AnsweringHook hook;
    ASSERT_TRUE(addDialogHook(hook.proc()));
    EXPECT_EQ(showErrorMsg("locked", MB_RETRYCANCEL), IDRETRY);
    EXPECT_TRUE(presenter->boxes.empty());
    // The hook sees the request already complete with caption and icon, and Result still 0.
    EXPECT_EQ(hook.seen.Caption, "T - Fehler");
    EXPECT_EQ(hook.seen.Text, "locked");
    EXPECT_EQ(hook.seen.Flags, MB_RETRYCANCEL | MB_ICONERROR);
    EXPECT_EQ(hook.seen.Result, 0);

    hook.handles = false; // a hook that passes leaves it to the box
    EXPECT_EQ(showErrorMsg("locked"), IDOK);
    EXPECT_EQ(presenter->boxes.size(), 1u);
    EXPECT_TRUE(removeDialogHook(hook.proc()));
    // A second removal fails because the hook is already gone.
    EXPECT_FALSE(removeDialogHook(hook.proc()));
}

TEST_F(DialogsTest, FileExceptionsAreHandledOthersPassUnchanged) {
    auto logger = std::make_shared<testing::RecordingLogger>();
    setAppLogger(logger);
    // With true, the file-not-found exception is logged but shows no box.
    EXPECT_TRUE(handleFileException(std::make_exception_ptr(EFileNotFoundException("gone")), true));
    EXPECT_TRUE(presenter->boxes.empty());
    try {
        throw EFCreateError("cannot create a.txt");
    } catch (...) {
        // Without arguments the exception currently being caught is handled.
        EXPECT_TRUE(handleFileException());
    }
    ASSERT_EQ(presenter->boxes.size(), 1u);
    EXPECT_EQ(presenter->boxes[0].text, "cannot create a.txt");
    EXPECT_EQ(presenter->boxes[0].caption, "T - Fehler");
    EXPECT_EQ(presenter->boxes[0].flags, MB_ICONERROR);
    EXPECT_THAT(logger->entries(), ElementsAre("exclude fAppLogInt", "exception with stack: gone",
                                               "exception with stack: cannot create a.txt"));

    // Other exceptions are rethrown unchanged.
    const auto other = std::make_exception_ptr(std::logic_error("access violation"));
    try {
        handleFileException(other, true);
        ADD_FAILURE() << "returned";
    } catch (...) {
        EXPECT_EQ(std::current_exception(), other); // the very same exception object
    }
    setAppLogger(nullptr);
    // Without a logger a file exception is still handled and returns true.
    EXPECT_TRUE(handleFileException(std::make_exception_ptr(EDirectoryNotFoundException("no dir")), true));
}

} // namespace
} // namespace orv
