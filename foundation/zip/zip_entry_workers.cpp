// Entries worked on by several threads, taken in order (see zip_entry_workers.h).
#include "foundation/zip/zip_entry_workers.h"

#include <algorithm>
#include <utility>

namespace orv {

std::size_t ZipEntryWorkers::threadsFor(std::size_t jobs, std::uint64_t bytes) {
    const std::size_t cores = std::max<std::size_t>(std::thread::hardware_concurrency(), 1);
    const std::uint64_t work = saturatingAdd(bytes, std::uint64_t{jobs} * kJobCost);
    const std::uint64_t shares = work / kThreadShare + (work % kThreadShare != 0 ? 1 : 0);
    if (shares <= 1) return 0;
    return static_cast<std::size_t>(std::min<std::uint64_t>({cores, kMaxThreads, jobs, shares}));
}

ZipEntryWorkers::ZipEntryWorkers(Plan plan, Work work)
    : plan_(std::move(plan)), work_(std::move(work)),
      // Enough batches that every thread gets several.
      batchJobs_(std::clamp<std::size_t>(plan_.jobs / (std::max<std::size_t>(plan_.threads, 1) * 4), 1, kBatchJobs)),
      slots_(std::clamp<std::size_t>(plan_.jobs, 1, kAheadLimit)), claimed_(plan_.jobs) {
    if (plan_.first)
        for (std::size_t job = 0; job < plan_.jobs; ++job)
            if (!runsOnCaller(job) && plan_.first(job)) firstJobs_.push_back(job);
    for (std::size_t job = 0; job < plan_.jobs; ++job)
        if (runsOnCaller(job)) claimed_[job] = true; // never a thread's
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

bool ZipEntryWorkers::runsOnCaller(std::size_t job) const {
    return plan_.threads == 0 || (plan_.onCaller && plan_.onCaller(job));
}

bool ZipEntryWorkers::mayClaim(std::size_t job) const {
    return !claimed_[job] && job < taken_ + slots_.size(); // its slot is free once the one before was taken
}

std::optional<ZipEntryWorkers::Batch> ZipEntryWorkers::claimBatch() {
    while (nextFirst_ < firstJobs_.size() && claimed_[firstJobs_[nextFirst_]]) ++nextFirst_;
    if (nextFirst_ < firstJobs_.size() && mayClaim(firstJobs_[nextFirst_])) {
        const std::size_t job = firstJobs_[nextFirst_];
        claimed_[job] = true;
        return Batch{job, job + 1};
    }
    while (nextInOrder_ < plan_.jobs && claimed_[nextInOrder_]) ++nextInOrder_;
    Batch batch{nextInOrder_, nextInOrder_};
    std::uint64_t bytes = 0;
    while (batch.end < plan_.jobs && batch.end - batch.begin < batchJobs_ && mayClaim(batch.end)) {
        const std::uint64_t more = plan_.bytes ? plan_.bytes(batch.end) : 0;
        if (batch.end > batch.begin && bytes + more > kBatchBytes) break;
        bytes = saturatingAdd(bytes, more);
        claimed_[batch.end++] = true;
    }
    if (batch.end == batch.begin) return std::nullopt;
    nextInOrder_ = batch.end;
    return batch;
}

void ZipEntryWorkers::workOnJobs() {
    std::unique_ptr<ZipThreadTools> tools;
    Current current;
    const Progress progress = [this, &current](std::uint64_t bytes) { return tell(current, bytes); };
    for (;;) {
        Batch batch;
        {
            std::unique_lock lock(mutex_);
            for (;;) {
                if (stopping_) return;
                if (const std::optional<Batch> claimed = claimBatch()) {
                    batch = *claimed;
                    break;
                }
                if (nextInOrder_ == plan_.jobs && nextFirst_ == firstJobs_.size()) return; // every job is taken up
                if (plan_.foundNoJob) plan_.foundNoJob();
                ++idle_;
                // The caller counts idle_ after it freed a slot: a claim that would now
                // succeed is tried again rather than slept over.
                if (const std::optional<Batch> claimed = claimBatch()) {
                    --idle_;
                    batch = *claimed;
                    break;
                }
                forThreads_.wait(lock);
                --idle_;
            }
            // More room than this batch took: another waiting thread takes the next one.
            if (idle_ > 0 && nextInOrder_ < plan_.jobs && mayClaim(nextInOrder_)) forThreads_.notify_one();
        }
        for (std::size_t job = batch.begin; job < batch.end && !stopping_; ++job) {
            Slot& slot = slotOf(job);
            current = Current{job, &slot, 0};
            try {
                if (!tools) tools = std::make_unique<ZipThreadTools>();
                slot.outcome = work_(job, *tools, progress);
            } catch (...) {
                slot.failure = std::current_exception();
            }
            publish(job, slot);
        }
    }
}

bool ZipEntryWorkers::tell(Current& current, std::uint64_t bytes) {
    if (stopping_) return false;
    current.slot->blocks.push_back(bytes);
    current.untold += bytes;
    // The caller hears a good share of a large entry while it runs, not every block.
    if (current.untold >= kWakeEvery) {
        const std::lock_guard lock(mutex_);
        std::vector<std::uint64_t>& told = current.slot->told;
        told.insert(told.end(), current.slot->blocks.begin(), current.slot->blocks.end());
        current.slot->blocks.clear();
        current.untold = 0;
        if (awaited_ == current.job + 1) forCaller_.notify_one();
    }
    return true;
}

void ZipEntryWorkers::publish(std::size_t job, Slot& slot) {
    slot.done = true;
    // The caller stores awaited_ before it looks at done: one of the two sees the other.
    if (awaited_ == job + 1) {
        const std::lock_guard lock(mutex_);
        forCaller_.notify_one();
    }
}

void ZipEntryWorkers::advance(std::size_t job) {
    taken_ = job + 1;
    // A thread stores idle_ before it looks at taken_ again: one of the two sees the other.
    if (idle_ > 0 && ((job + 1) % batchJobs_ == 0 || job + 1 == plan_.jobs)) {
        const std::lock_guard lock(mutex_);
        forThreads_.notify_one();
    }
}

ZipEntryWorkers::Outcome ZipEntryWorkers::takeNext(const Progress& progress) {
    const std::size_t job = taken_;
    if (runsOnCaller(job)) {
        if (!callerTools_) callerTools_ = std::make_unique<ZipThreadTools>();
        Outcome outcome = work_(job, *callerTools_, progress);
        advance(job);
        return outcome;
    }
    Slot& slot = slotOf(job);
    if (!slot.done) {
        std::vector<std::uint64_t> blocks;
        std::unique_lock lock(mutex_);
        for (;;) {
            if (!slot.told.empty()) {
                blocks.swap(slot.told);
                lock.unlock();
                for (const std::uint64_t bytes : blocks) progress(bytes);
                blocks.clear();
                lock.lock();
                continue;
            }
            awaited_ = job + 1;
            if (slot.done) break;
            forCaller_.wait(lock);
        }
        awaited_ = 0;
    }
    // Done: the thread that worked on it touches the slot no more.
    for (const std::uint64_t bytes : slot.told) progress(bytes);
    for (const std::uint64_t bytes : slot.blocks) progress(bytes);
    std::optional<Outcome> outcome = std::move(slot.outcome);
    const std::exception_ptr failure = std::exchange(slot.failure, nullptr);
    slot.outcome.reset();
    slot.told.clear();
    slot.blocks.clear();
    slot.done = false;
    advance(job);
    if (failure) std::rethrow_exception(failure);
    return std::move(*outcome);
}

} // namespace orv
