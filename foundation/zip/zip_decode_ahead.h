#pragma once
// Entries decoded on other threads while the caller goes through them in archive order.
// ZipDecodeAhead feeds an extraction: one thread decodes while the caller writes the entries
// before, so it takes about as long as the slower of decoding and writing, not their sum.
// ZipCheckAhead feeds a test: several threads each check whole entries, keeping only how
// they ended. Memory is bounded either way, whatever the sizes.
#include "foundation/zip/zip_inflate.h"

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace orv {

class ZipDecodeAhead {
public:
    struct Job {
        std::uint64_t entryIndex;
        ZipPackedData data;
    };
    // Decoded bytes held for the caller at most (one block more may wait).
    static constexpr std::size_t kAheadLimit = std::size_t{8} << 20;

    // Starts decoding the jobs, in increasing entry order. archive must allow reads from
    // another thread and outlive this object.
    ZipDecodeAhead(ZipByteSource& archive, std::vector<Job> jobs);
    // Stops the decoding and waits for it.
    ~ZipDecodeAhead();
    ZipDecodeAhead(const ZipDecodeAhead&) = delete;
    ZipDecodeAhead& operator=(const ZipDecodeAhead&) = delete;

    // Hands the entry's bytes to sink in order and gives how its decoding ended; nullopt
    // (nothing done) when the entry is no job still to come. Jobs before it that were not
    // taken are dropped. A sink that refuses a block ends the job at once (sinkRefused).
    // Rethrows what the decoding thread failed with.
    std::optional<ZipDataOutcome> take(std::uint64_t entryIndex, const ZipDataDecoder::Sink& sink);

private:
    struct Block {
        std::size_t job;
        std::vector<char> bytes;
        std::optional<ZipDataOutcome> end; // set on the job's last item
    };

    void decodeAll();
    // Queues a block (or the end) of a job; false when the job is no longer wanted.
    bool put(std::size_t job, const char* data, std::size_t size, std::optional<ZipDataOutcome> end);

    ZipByteSource& archive_;
    const std::vector<Job> jobs_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::size_t wanted_ = 0; // first job the caller may still take
    std::deque<Block> queue_;
    std::size_t queuedBytes_ = 0;
    std::vector<std::vector<char>> spare_; // taken blocks' memory, for the next ones
    bool stopping_ = false;
    std::exception_ptr failure_;
    std::thread worker_; // last: starts once the rest is set
};

class ZipCheckAhead {
public:
    using Job = ZipDecodeAhead::Job;
    static constexpr std::size_t kThreads = 2;

    struct Checked {
        ZipDataOutcome outcome;
        std::uint64_t bytes; // decoded before it ended
    };

    // Starts checking the jobs (in increasing entry order). archive must allow reads from
    // other threads and outlive this object.
    ZipCheckAhead(ZipByteSource& archive, std::vector<Job> jobs);
    // Stops the checking and waits for it.
    ~ZipCheckAhead();
    ZipCheckAhead(const ZipCheckAhead&) = delete;
    ZipCheckAhead& operator=(const ZipCheckAhead&) = delete;

    // How the entry's check ended, once it has; nullopt when the entry is no job still to
    // come. Rethrows what a checking thread failed with.
    std::optional<Checked> take(std::uint64_t entryIndex);

private:
    void checkJobs();
    void stop();

    ZipByteSource& archive_;
    const std::vector<Job> jobs_;
    std::mutex mutex_;
    std::condition_variable changed_;
    // Jobs above the size inflated at once first, so that one large entry near the end
    // doesn't keep a single thread busy after the others are done; the rest in archive order.
    std::vector<std::size_t> order_;
    std::vector<std::optional<Checked>> results_; // by job
    std::size_t nextInOrder_ = 0; // the next one a thread takes up
    std::size_t wanted_ = 0;  // first job the caller may still take
    std::atomic<bool> stopping_ = false;
    std::exception_ptr failure_;
    std::vector<std::thread> workers_;
};

} // namespace orv
