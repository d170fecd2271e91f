#pragma once
// Work run at a C boundary: no exception may cross it, so one that gets this far becomes
// the caller's failure value (or is dropped where there is no result).

namespace orv {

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

} // namespace orv
