// The job's worker thread; see create_tesk_thread.h.
#include "generator/engine/batch/create_tesk_thread.h"

#include <pthread.h>

#include <utility>

namespace orv {

// The lambda takes ownership of execute, so the callable lives inside the thread for its whole
// run.
TCreateTeskThread::TCreateTeskThread(std::function<void()> execute)
    : thread_([execute = std::move(execute)] {
          // The name is set before execute runs, so the thread appears under it for all of its
          // work.
          pthread_setname_np(pthread_self(), kCreateTeskThreadName);
          try {
              execute();
          } catch (...) {
          }
      }) {}

TCreateTeskThread::~TCreateTeskThread() {
    // Destroying the object blocks until execute has returned.
    Wait();
}

void TCreateTeskThread::Wait() {
    // Joining from the thread itself would make std::thread throw a deadlock error, so that case
    // is skipped. After a join the thread is no longer joinable, so a second Wait does nothing.
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
}

} // namespace orv
