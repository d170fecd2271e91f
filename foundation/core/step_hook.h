#pragma once
// A turn for the program at named steps of long work (a file moved into place, a lock
// held), so that a test can stop or kill the process at a known point instead of guessing
// when to. A program that wants the turn defines orvStepReached with default visibility
// (an executable with exported symbols); in any other the weak reference stays null.
extern "C" void orvStepReached(const char* step) __attribute__((weak, visibility("default")));

namespace orv {

// Called on the thread that reached the step; may come from several threads at once.
inline void reachedStep(const char* step) {
    if (orvStepReached) orvStepReached(step);
}

} // namespace orv
