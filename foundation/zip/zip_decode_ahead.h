#pragma once
// Entries decoded on a thread of their own, in archive order, while the caller writes the
// ones before them: an extraction then takes about as long as the slower of decoding and
// writing, not their sum. What is decoded but not yet taken is bounded, whatever the sizes.
#include "foundation/zip/zip_inflate.h"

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

} // namespace orv
