#pragma once
// The worker thread of one job: started at once, named for debuggers and thread lists,
// joined by its owner.
#include <functional>
#include <thread>

namespace orv {

// The thread's name is "CreateTeskThreadUnit" cut to the 15 characters Linux keeps
// (pthread_setname_np allows 15 plus the terminating NUL).
inline constexpr const char* kCreateTeskThreadName = "CreateTeskThrea";

class TCreateTeskThread {
public:
    // Starts the thread, which names itself and runs `execute`; an exception leaving
    // `execute` is swallowed, so it never ends the process.
    explicit TCreateTeskThread(std::function<void()> execute);
    // Waits for the thread.
    ~TCreateTeskThread();
    TCreateTeskThread(const TCreateTeskThread&) = delete;
    TCreateTeskThread& operator=(const TCreateTeskThread&) = delete;

    // Waits until `execute` has returned; does nothing on the thread itself or after a wait.
    void Wait();

private:
    std::thread thread_;
};

} // namespace orv
