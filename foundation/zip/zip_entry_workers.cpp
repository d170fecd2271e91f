// Entries worked on by several threads, taken in order (see zip_entry_workers.h).
#include "foundation/zip/zip_entry_workers.h"

#include <algorithm>

namespace orv {

std::size_t ZipEntryWorkers::threadsFor(std::size_t jobs) {
    const std::size_t cores = std::max<std::size_t>(std::thread::hardware_concurrency(), 1);
    return std::min({cores, kMaxThreads, jobs});
}

ZipEntryWorkers::ZipEntryWorkers(Plan plan, Work work)
    : plan_(std::move(plan)), work_(std::move(work)),
      slots_(std::clamp<std::size_t>(plan_.jobs, 1, kAheadLimit)), claimed_(plan_.jobs) {
    const auto onCaller = [&](std::size_t job) { return plan_.threads == 0 || (plan_.onCaller && plan_.onCaller(job)); };
    if (plan_.first)
        for (std::size_t job = 0; job < plan_.jobs; ++job)
            if (!onCaller(job) && plan_.first(job)) firstJobs_.push_back(job);
    for (std::size_t job = 0; job < plan_.jobs; ++job)
        if (onCaller(job)) claimed_[job] = true; // never a thread's
    try {
        for (std::size_t i = 0; i < plan_.threads; ++i) threads_.emplace_back([this] { workOnJobs(); });
    } catch (...) {
        stop(); // the threads already running
        throw;
    }
}

ZipEntryWorkers::~ZipEntryWorkers() { stop(); }

void ZipEntryWorkers::stop() {
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    forThreads_.notify_all();
    for (std::thread& thread : threads_) thread.join();
    threads_.clear();
}

bool ZipEntryWorkers::mayClaim(std::size_t job) const {
    return !claimed_[job] && job < taken_ + slots_.size(); // its slot is free once the one before was taken
}

std::optional<std::size_t> ZipEntryWorkers::claimJob() {
    while (nextFirst_ < firstJobs_.size() && claimed_[firstJobs_[nextFirst_]]) ++nextFirst_;
    std::optional<std::size_t> job;
    if (nextFirst_ < firstJobs_.size() && mayClaim(firstJobs_[nextFirst_])) job = firstJobs_[nextFirst_];
    else {
        while (nextInOrder_ < plan_.jobs && claimed_[nextInOrder_]) ++nextInOrder_;
        if (nextInOrder_ < plan_.jobs && mayClaim(nextInOrder_)) job = nextInOrder_;
    }
    if (job) {
        claimed_[*job] = true;
        slotOf(*job).job = *job;
    }
    return job;
}

void ZipEntryWorkers::workOnJobs() {
    std::unique_ptr<ZipThreadTools> tools;
    for (;;) {
        std::size_t job = 0;
        {
            std::unique_lock lock(mutex_);
            for (;;) {
                if (stopping_) return;
                if (const std::optional<std::size_t> claimed = claimJob()) {
                    job = *claimed;
                    break;
                }
                if (nextInOrder_ == plan_.jobs) return; // every job is taken up
                forThreads_.wait(lock);
            }
        }
        Slot& slot = slotOf(job);
        const Progress progress = [&](std::uint64_t bytes) {
            const std::lock_guard lock(mutex_);
            if (stopping_) return false;
            slot.progress.push_back(bytes);
            slot.untold += bytes;
            // The caller wakes for a good share of a large entry, not for every block.
            if (slot.untold >= kWakeEvery && callerWaits_ && taken_ == job) forCaller_.notify_one();
            return true;
        };
        std::optional<Outcome> outcome;
        std::exception_ptr failure;
        try {
            if (!tools) tools = std::make_unique<ZipThreadTools>();
            outcome = work_(job, *tools, progress);
        } catch (...) {
            failure = std::current_exception();
        }
        const std::lock_guard lock(mutex_);
        slot.outcome = std::move(outcome);
        slot.failure = failure;
        slot.done = true;
        if (callerWaits_ && taken_ == job) forCaller_.notify_one();
    }
}

ZipEntryWorkers::Outcome ZipEntryWorkers::takeNext(const Progress& progress) {
    std::unique_lock lock(mutex_);
    const std::size_t job = taken_;
    const auto next = [&] {
        ++taken_;
        lock.unlock();
        forThreads_.notify_all(); // a slot came free
    };
    if (plan_.threads == 0 || (plan_.onCaller && plan_.onCaller(job))) {
        lock.unlock();
        if (!callerTools_) callerTools_ = std::make_unique<ZipThreadTools>();
        Outcome outcome = work_(job, *callerTools_, progress);
        lock.lock();
        next();
        return outcome;
    }
    Slot& slot = slotOf(job);
    std::vector<std::uint64_t> blocks;
    for (;;) {
        const bool underWay = claimed_[job] && slot.job == job;
        if (underWay && !slot.progress.empty()) {
            blocks.swap(slot.progress);
            slot.untold = 0;
            lock.unlock();
            for (const std::uint64_t bytes : blocks) progress(bytes);
            blocks.clear();
            lock.lock();
            continue;
        }
        if (underWay && slot.done) break;
        callerWaits_ = true;
        forCaller_.wait(lock);
        callerWaits_ = false;
    }
    std::optional<Outcome> outcome = std::move(slot.outcome);
    const std::exception_ptr failure = slot.failure;
    slot = Slot{};
    next();
    if (failure) std::rethrow_exception(failure);
    return std::move(*outcome);
}

} // namespace orv
