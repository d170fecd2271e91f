#pragma once
// Every export runs its work through guarded(): no exception crosses the C boundary;
// one that gets this far gives the export's failure value.
#include "installer/include/orvdl.h"

#define ORVDL_EXPORT extern "C" __attribute__((visibility("default")))

namespace orv::installer {

template <class Result, class Work>
Result guarded(Result failure, Work&& work) noexcept {
    try {
        return work();
    } catch (...) {
        return failure;
    }
}

template <class Work>
void guarded(Work&& work) noexcept {
    try {
        work();
    } catch (...) {
    }
}

} // namespace orv::installer
