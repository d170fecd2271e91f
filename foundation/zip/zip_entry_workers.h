#pragma once
// The entries of a run worked on by several threads, each thread one whole entry at a time
// (decoding it and writing or checking it), while the caller takes the outcomes in archive
// order and hears each entry's progress, block by block, as it is made. So an extraction's
// events, results and failures are those of a run on one thread. The threads work at most
// a fixed number of entries ahead of the caller and hold no decoded data for it: memory
// stays the same whatever the archive's size and entry count.
// Threads take up entries in batches of neighbours and publish each outcome without a
// lock; a thread or the caller is woken only when the other has something for it, so
// many small entries don't cost a sleep and a wake each.
#include "foundation/zip/zip_inflate.h"
#include "foundation/zip/zip_output.h"
#include "foundation/zip/zip_types.h"

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace orv {

// What one thread keeps from entry to entry.
struct ZipThreadTools {
    ZipDataDecoder decoder;
    ZipTargetCheck targets;
};

class ZipEntryWorkers {
public:
    // Entries the threads may have done or under way beyond the one the caller waits for.
    static constexpr std::size_t kAheadLimit = 4096;
    // Threads at most, whatever the machine has: past this the file system is the limit.
    static constexpr std::size_t kMaxThreads = 8;
    // Progress of the entry the caller waits for wakes it once this much is done.
    static constexpr std::uint64_t kWakeEvery = std::uint64_t{1} << 20;
    // A thread takes up at most this many neighbouring entries at a time, and fewer once
    // their bytes reach kBatchBytes, so that large entries still spread over the threads.
    static constexpr std::size_t kBatchJobs = 64;
    static constexpr std::uint64_t kBatchBytes = std::uint64_t{1} << 20;

    // How one entry's work ended.
    struct Outcome {
        ZipResult result = ZipResult::ok;
        std::string message;
        std::unique_ptr<ZipFileOutput> staged; // the checked temporary of an all-or-nothing run
    };
    // Bytes of the entry just done; false when its work should end (no one wants it any more).
    using Progress = std::function<bool(std::uint64_t bytes)>;
    // One entry's work on whichever thread takes it, with that thread's tools.
    using Work = std::function<Outcome(std::size_t job, ZipThreadTools& tools, const Progress& progress)>;

    struct Plan {
        std::size_t jobs = 0;
        std::size_t threads = 0; // 0: every job runs on the caller's thread
        // Jobs that run on the caller's thread when it takes them (their reader can't be shared).
        std::function<bool(std::size_t job)> onCaller;
        // Jobs the threads take up before the others, so that a long one doesn't finish alone.
        std::function<bool(std::size_t job)> first;
        // A job's bytes, which bound a batch; none: batches are bound by their count only.
        std::function<std::uint64_t(std::size_t job)> bytes;
        // Tests only: runs on a thread that found no job it may take up yet, before it counts
        // itself idle, under the lock of the hand-over, so a test can hold it at that moment.
        std::function<void()> foundNoJob;
    };

    // The threads that pay for jobs jobs of bytes in all on this machine: one for each
    // good share of the work (an entry's own cost counted as kJobCost bytes), at most one
    // per core and kMaxThreads; none when the work is one share or less, as the caller then
    // does it sooner than it could hand it over.
    static constexpr std::uint64_t kJobCost = 16 * 1024;
    static constexpr std::uint64_t kThreadShare = std::uint64_t{2} << 20;
    static std::size_t threadsFor(std::size_t jobs, std::uint64_t bytes);

    ZipEntryWorkers(Plan plan, Work work);
    // Tells work under way to end, waits for the threads; outcomes not taken are dropped.
    ~ZipEntryWorkers();
    ZipEntryWorkers(const ZipEntryWorkers&) = delete;
    ZipEntryWorkers& operator=(const ZipEntryWorkers&) = delete;

    // The outcome of the next job in order (0, 1, 2, ...); its progress goes to progress on
    // the caller's thread meanwhile. Rethrows what its work threw.
    Outcome takeNext(const Progress& progress);

private:
    // A job's place in the ring. The thread that took the job up owns it until done is
    // set; the caller then owns it until it has taken the outcome. told alone is shared
    // while the job runs, under mutex_.
    struct Slot {
        std::atomic<bool> done{false};
        std::vector<std::uint64_t> blocks; // progress the caller hasn't been given
        std::vector<std::uint64_t> told;   // blocks of a long job handed over while it runs
        std::optional<Outcome> outcome;
        std::exception_ptr failure;
    };
    // Neighbouring jobs [begin, end) one thread took up.
    struct Batch {
        std::size_t begin = 0;
        std::size_t end = 0;
    };
    // The job a thread works on, for its progress.
    struct Current {
        std::size_t job = 0;
        Slot* slot = nullptr;
        std::uint64_t untold = 0; // bytes of blocks not handed over
    };

    void workOnJobs();
    void stop();
    bool runsOnCaller(std::size_t job) const;
    // The next jobs a thread may take up, marked taken; nullopt when there are none yet.
    std::optional<Batch> claimBatch();
    bool mayClaim(std::size_t job) const;
    bool tell(Current& current, std::uint64_t bytes);
    void publish(std::size_t job, Slot& slot);
    // After the caller took job: its slot is free, a waiting thread is woken when that
    // made a batch's worth of room.
    void advance(std::size_t job);
    Slot& slotOf(std::size_t job) { return slots_[job % slots_.size()]; }

    const Plan plan_;
    const Work work_;
    std::size_t batchJobs_;              // jobs of a batch at most
    std::mutex mutex_;                   // over the claims and told
    std::condition_variable forThreads_; // a job can be taken up, or stop
    std::condition_variable forCaller_;  // the job the caller waits for made progress
    std::vector<Slot> slots_;            // ring of the jobs ahead of the caller
    std::vector<bool> claimed_;          // by job
    std::vector<std::size_t> firstJobs_; // those plan_.first picks, in order
    std::size_t nextFirst_ = 0;          // in firstJobs_
    std::size_t nextInOrder_ = 0;        // first job not yet looked at in archive order
    std::atomic<std::size_t> taken_{0};  // the job the caller takes next
    std::atomic<std::size_t> awaited_{0}; // the job the caller sleeps on, plus one; 0: none
    std::atomic<std::size_t> idle_{0};   // threads waiting for a job to take up
    std::atomic<bool> stopping_{false};
    std::unique_ptr<ZipThreadTools> callerTools_; // made on first use
    std::vector<std::thread> threads_;   // last: they start once the rest is set
};

} // namespace orv
