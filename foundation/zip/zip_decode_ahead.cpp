// Decoding ahead of the caller (see zip_decode_ahead.h).
#include "foundation/zip/zip_decode_ahead.h"

namespace orv {

// The worker thread starts here and runs decodeAll at once, reading jobs_ and archive_ set just
// before it.
ZipDecodeAhead::ZipDecodeAhead(ZipByteSource& archive, std::vector<Job> jobs)
    : archive_(archive), jobs_(std::move(jobs)), worker_([this] { decodeAll(); }) {}

ZipDecodeAhead::~ZipDecodeAhead() {
    {
        const std::lock_guard lock(mutex_);
        // Setting stopping_ under the lock wakes a put blocked on the limit. put then returns
        // false, decodeAll returns, and join doesn't wait forever.
        stopping_ = true;
    }
    changed_.notify_all();
    worker_.join();
}

void ZipDecodeAhead::decodeAll() {
    try {
        ZipDataDecoder decoder;
        // Jobs are decoded strictly in index order, so the queue holds a job's blocks and then its
        // end item before any block of the next job.
        for (std::size_t job = 0; job < jobs_.size(); ++job) {
            const ZipDataOutcome outcome =
                decoder.decode(archive_, jobs_[job].data,
                               [&](const char* data, std::size_t size) { return put(job, data, size, std::nullopt); });
            // The end item carries no bytes, only the outcome that take returns.
            put(job, nullptr, 0, outcome);
            const std::lock_guard lock(mutex_);
            if (stopping_) return;
        }
    } catch (...) {
        {
            const std::lock_guard lock(mutex_);
            // take rethrows this only once the queue is empty, so blocks queued before the failure
            // are still handed over first.
            failure_ = std::current_exception();
        }
        changed_.notify_all();
    }
}

bool ZipDecodeAhead::put(std::size_t job, const char* data, std::size_t size, std::optional<ZipDataOutcome> end) {
    std::vector<char> bytes;
    {
        std::unique_lock lock(mutex_);
        // This is back-pressure: put waits while 8 MiB or more is queued. Because the check comes
        // before adding, 8 MiB minus 1 byte queued lets a whole block in, so the limit can be
        // passed by one block.
        changed_.wait(lock, [&] { return stopping_ || job < wanted_ || queuedBytes_ < kAheadLimit; });
        if (stopping_ || job < wanted_) return false;
        if (!spare_.empty()) {
            bytes = std::move(spare_.back());
            spare_.pop_back();
        }
    }
    // The spare buffer is reused so that most blocks cost no allocation.
    bytes.assign(data, data + size); // outside the lock: the caller goes on writing meanwhile
    {
        const std::lock_guard lock(mutex_);
        // This is checked again because the lock was let go during the copy, and take may have
        // moved wanted_ past this job meanwhile.
        if (stopping_ || job < wanted_) return false;
        queuedBytes_ += size;
        queue_.push_back({job, std::move(bytes), end});
    }
    changed_.notify_all();
    return true;
}

std::optional<ZipDataOutcome> ZipDecodeAhead::take(std::uint64_t entryIndex, const ZipDataDecoder::Sink& sink) {
    std::unique_lock lock(mutex_);
    // The search starts at wanted_, so an entry already taken or passed over gives nullopt.
    std::size_t job = wanted_;
    while (job < jobs_.size() && jobs_[job].entryIndex != entryIndex) ++job;
    if (job == jobs_.size()) return std::nullopt;
    wanted_ = job; // earlier jobs are dropped: the thread leaves them, their blocks go below
    changed_.notify_all();
    for (;;) {
        // A failure is rethrown only after every queued block has been drained.
        changed_.wait(lock, [&] { return !queue_.empty() || failure_; });
        if (queue_.empty()) std::rethrow_exception(failure_);
        Block block = std::move(queue_.front());
        queue_.pop_front();
        queuedBytes_ -= block.bytes.size();
        changed_.notify_all();
        // Advancing wanted_ makes later calls skip this job and start searching from the next one.
        if (block.job == job && block.end) {
            wanted_ = job + 1;
            return *block.end;
        }
        // Blocks of jobs below job are left over from entries the caller skipped. They are
        // discarded here, and only their memory is kept.
        if (block.job == job) {
            // The lock is released while sink runs, so the worker can keep decoding and queueing.
            lock.unlock();
            const bool taken = sink(block.bytes.data(), block.bytes.size());
            lock.lock();
            if (!taken) {
                // Past this job, put returns false for the job's remaining blocks, and the blocks
                // already queued are dropped by later takes.
                wanted_ = job + 1;
                changed_.notify_all();
                return ZipDataOutcome::sinkRefused;
            }
        }
        // For example, with queuedBytes_ at kAheadLimit no buffer is kept, so queued and spare
        // memory together stay within the limit.
        if (queuedBytes_ + (spare_.size() + 1) * ZipDataDecoder::kBlockSize <= kAheadLimit) // kept within the bound
            spare_.push_back(std::move(block.bytes));
    }
}

ZipCheckAhead::ZipCheckAhead(ZipByteSource& archive, std::vector<Job> jobs)
    : archive_(archive), jobs_(std::move(jobs)), results_(jobs_.size()) {
    const auto large = [](const Job& job) {
        return job.data.size > ZipDataDecoder::kWholeLimit || job.data.packedSize > ZipDataDecoder::kWholeLimit;
    };
    // The first pass, with first true, takes the large jobs and the second takes the rest, each
    // pass in index order.
    for (const bool first : {true, false})
        for (std::size_t i = 0; i < jobs_.size(); ++i)
            if (large(jobs_[i]) == first) order_.push_back(i);
    try {
        for (std::size_t i = 0; i < kThreads; ++i) workers_.emplace_back([this] { checkJobs(); });
    } catch (...) {
        // stop joins whichever threads had started, because a std::thread still joinable at
        // destruction calls terminate.
        stop(); // the threads already running
        throw;
    }
}

ZipCheckAhead::~ZipCheckAhead() { stop(); }

void ZipCheckAhead::stop() {
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    for (std::thread& worker : workers_) worker.join();
    // Clearing workers_ makes any later stop call join nothing.
    workers_.clear();
}

void ZipCheckAhead::checkJobs() {
    try {
        ZipDataDecoder decoder;
        for (;;) {
            std::size_t job = 0;
            {
                const std::lock_guard lock(mutex_);
                // A thread skips jobs below wanted_, which the caller has already passed.
                while (nextInOrder_ < order_.size() && order_[nextInOrder_] < wanted_)
                    ++nextInOrder_; // the caller passed it over
                if (stopping_ || nextInOrder_ == order_.size()) return;
                job = order_[nextInOrder_++];
            }
            std::uint64_t bytes = 0;
            const ZipDataOutcome outcome = decoder.decode(archive_, jobs_[job].data, [&](const char*, std::size_t size) {
                bytes += size;
                // The bytes are only counted. Reading stopping_ lets a stop cut a long decode
                // short.
                return !stopping_;
            });
            {
                const std::lock_guard lock(mutex_);
                results_[job] = Checked{outcome, bytes};
            }
            changed_.notify_all();
        }
    } catch (...) {
        {
            const std::lock_guard lock(mutex_);
            // Only the first failure is kept.
            if (!failure_) failure_ = std::current_exception();
        }
        changed_.notify_all();
    }
}

std::optional<ZipCheckAhead::Checked> ZipCheckAhead::take(std::uint64_t entryIndex) {
    std::unique_lock lock(mutex_);
    std::size_t job = wanted_;
    while (job < jobs_.size() && jobs_[job].entryIndex != entryIndex) ++job;
    if (job == jobs_.size()) return std::nullopt;
    wanted_ = job;
    // The wait returns with a result if this job has one. Otherwise a failure from any thread is
    // rethrown, even one from another job.
    changed_.wait(lock, [&] { return results_[job] || failure_; });
    if (!results_[job]) std::rethrow_exception(failure_);
    wanted_ = job + 1;
    return results_[job];
}

} // namespace orv
