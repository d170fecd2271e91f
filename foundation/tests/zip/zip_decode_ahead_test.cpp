// Decoding ahead of the caller. For an extraction each job's bytes reach the caller whole
// and in order, jobs passed over are dropped whatever of them was decoded already, the
// bound on what is held holds the decoding thread back without losing anything, and it
// stops when asked. For a test each job's check is told in order, whichever thread made it.
#include "foundation/zip/zip_decode_ahead.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>

namespace orv {
namespace {

// An archive's bytes in memory that tells how far the decoding thread has read.
class WatchedBytes : public ZipByteSource {
public:
    explicit WatchedBytes(std::string bytes) : bytes_(std::move(bytes)) {}
    std::uint64_t size() override { return bytes_.size(); }
    // Only a read that starts exactly at failAt_ throws; by default that offset is UINT64_MAX,
    // which no read starts at.
    bool read(std::uint64_t offset, char* data, std::size_t size) override {
        if (offset == failAt_) throw std::runtime_error("the disk went away");
        // Checking offset first keeps bytes_.size() - offset from wrapping below zero.
        if (offset > bytes_.size() || size > bytes_.size() - offset) return false;
        bytes_.copy(data, size, offset);
        // bytes_ never changes after construction, so the copy needs no lock; only the progress
        // mark is shared with the waiting test thread.
        const std::lock_guard lock(mutex_);
        // Keeps the furthest end reached, so a later, lower read can't move the mark back.
        readUpTo_ = std::max<std::uint64_t>(readUpTo_, offset + size);
        changed_.notify_all();
        return true;
    }
    void waitUntilRead(std::uint64_t end) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return readUpTo_ >= end; });
    }
    std::uint64_t readUpTo() {
        const std::lock_guard lock(mutex_);
        return readUpTo_;
    }
    void failAt(std::uint64_t offset) { failAt_ = offset; }

private:
    std::string bytes_;
    std::uint64_t failAt_ = UINT64_MAX;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::uint64_t readUpTo_ = 0;
};

// Stored jobs laid out one after the other, entry indexes 0, 1, 2, ...
struct StoredJobs {
    std::string bytes;
    std::vector<ZipDecodeAhead::Job> jobs;
    // Each job gets entry index jobs.size() and starts where the previous one ended. For example,
    // contents {"ab", "cde"} give offsets 0 and 2 and sizes 2 and 3.
    explicit StoredJobs(const std::vector<std::string>& contents) {
        for (const std::string& content : contents) {
            const std::uint32_t crc = crcOf(content);
            jobs.push_back({jobs.size(), {bytes.size(), content.size(), content.size(), crc, false}});
            bytes += content;
        }
    }
    static std::uint32_t crcOf(const std::string& data) {
        // Seeding crc32 with 0 gives the plain CRC-32 of the content.
        return static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(data.data()), data.size()));
    }
};

// The sink appends each block and returns true, so the take continues to the job's end.
std::optional<ZipDataOutcome> takeInto(ZipDecodeAhead& ahead, std::uint64_t entry, std::string& out) {
    return ahead.take(entry, [&](const char* data, std::size_t size) {
        out.append(data, size);
        return true;
    });
}

TEST(ZipDecodeAhead, BlocksOfAJobPassedOverNeverReachTheNextOne) {
    // The middle job spans four blocks (three full plus 5 bytes), so several of its blocks are
    // decoded before it is passed over.
    const StoredJobs stored({"first", std::string(3 * ZipDataDecoder::kBlockSize + 5, 'b'), "third"});
    WatchedBytes bytes(stored.bytes);
    ZipDecodeAhead ahead(bytes, stored.jobs);
    std::string first, third;
    EXPECT_EQ(takeInto(ahead, 0, first), ZipDataOutcome::ok);
    // Once every byte is read, job 1 has been decoded and job 2 queued behind it.
    bytes.waitUntilRead(stored.bytes.size()); // the passed-over job lies queued by now
    EXPECT_EQ(takeInto(ahead, 2, third), ZipDataOutcome::ok);
    EXPECT_EQ(first, "first");
    EXPECT_EQ(third, "third");
    std::string again;
    EXPECT_EQ(takeInto(ahead, 1, again), std::nullopt) << "a job passed over is gone";
    EXPECT_EQ(takeInto(ahead, 7, again), std::nullopt) << "no such job";
}

TEST(ZipDecodeAhead, AJobLargerThanTheBoundArrivesWholeAndTheThreadWaitsMeanwhile) {
    std::string large(2 * ZipDecodeAhead::kAheadLimit + 11, '\0');
    // The bytes vary along the job, so a block delivered twice, dropped or out of order would
    // change the result.
    for (std::size_t i = 0; i < large.size(); ++i) large[i] = static_cast<char>(i * 7 + i / 4099);
    const StoredJobs stored({large, "after"});
    WatchedBytes bytes(stored.bytes);
    ZipDecodeAhead ahead(bytes, stored.jobs);
    bytes.waitUntilRead(ZipDecodeAhead::kAheadLimit);
    std::this_thread::sleep_for(std::chrono::milliseconds(100)); // room to run on, were it not held back
    // After reaching the bound, the thread may have read at most one block further.
    EXPECT_LE(bytes.readUpTo(), ZipDecodeAhead::kAheadLimit + ZipDataDecoder::kBlockSize);
    std::string got, after;
    EXPECT_EQ(takeInto(ahead, 0, got), ZipDataOutcome::ok);
    EXPECT_TRUE(got == large);
    EXPECT_EQ(takeInto(ahead, 1, after), ZipDataOutcome::ok);
    EXPECT_EQ(after, "after");
}

TEST(ZipDecodeAhead, ARefusingSinkEndsItsJobOnlyAndAFailedCheckIsTold) {
    StoredJobs stored({std::string(2 * ZipDataDecoder::kBlockSize, 'a'), "bad", "good"});
    // Flipping the lowest CRC bit makes job 1's check fail while its data stays intact.
    stored.jobs[1].data.crc ^= 1;
    WatchedBytes bytes(stored.bytes);
    ZipDecodeAhead ahead(bytes, stored.jobs);
    int blocks = 0;
    // The sink returns false on its first call, so the job ends after one block and jobs 1 and 2
    // are still delivered.
    EXPECT_EQ(ahead.take(0, [&](const char*, std::size_t) { return ++blocks < 1; }), ZipDataOutcome::sinkRefused);
    EXPECT_EQ(blocks, 1);
    std::string bad, good;
    EXPECT_EQ(takeInto(ahead, 1, bad), ZipDataOutcome::crcMismatch);
    EXPECT_EQ(takeInto(ahead, 2, good), ZipDataOutcome::ok);
    EXPECT_EQ(good, "good");
}

TEST(ZipDecodeAhead, StopsWhileHeldBackAndPassesOnWhatTheThreadFailedWith) {
    const StoredJobs stored({std::string(3 * ZipDecodeAhead::kAheadLimit, 'x'), "last"});
    {
        WatchedBytes bytes(stored.bytes);
        ZipDecodeAhead ahead(bytes, stored.jobs);
        bytes.waitUntilRead(ZipDecodeAhead::kAheadLimit); // held back by the bound, nothing taken
    }
    WatchedBytes failing(stored.bytes);
    // The thread throws when it starts reading job 1, after job 0 is whole, and the take of job 1
    // rethrows it.
    failing.failAt(stored.jobs[1].data.offset);
    ZipDecodeAhead ahead(failing, stored.jobs);
    std::string first, last;
    EXPECT_EQ(takeInto(ahead, 0, first), ZipDataOutcome::ok);
    EXPECT_THROW(takeInto(ahead, 1, last), std::runtime_error);
}

TEST(ZipCheckAhead, EachJobsCheckIsToldInOrderWhicheverThreadMadeIt) {
    std::vector<std::string> contents;
    // Sizes run from 1000 up to 196000 bytes (1000 + 5000 × 39).
    for (int i = 0; i < 40; ++i) contents.push_back(std::string(1000 + 5000 * i, static_cast<char>('a' + i % 26)));
    contents[7] = std::string(ZipDataDecoder::kWholeLimit + 3, 'L'); // checked first, though it comes late
    StoredJobs stored(contents);
    stored.jobs[3].data.crc ^= 1;
    // The recorded size is one byte more than is stored, so the check ends early and its byte
    // count isn't compared.
    stored.jobs[20].data.size += 1;
    WatchedBytes bytes(stored.bytes);
    ZipCheckAhead ahead(bytes, stored.jobs);
    for (std::uint64_t i = 0; i < contents.size(); ++i) {
        if (i == 30) continue; // passed over
        const std::optional<ZipCheckAhead::Checked> checked = ahead.take(i);
        ASSERT_TRUE(checked) << i;
        const ZipDataOutcome expected =
            i == 3 ? ZipDataOutcome::crcMismatch : i == 20 ? ZipDataOutcome::tooShort : ZipDataOutcome::ok;
        EXPECT_EQ(checked->outcome, expected) << i;
        if (i != 20) {
            EXPECT_EQ(checked->bytes, contents[i].size()) << i;
        }
    }
    EXPECT_EQ(ahead.take(30), std::nullopt) << "passed over";
    EXPECT_EQ(ahead.take(99), std::nullopt) << "no such job";
}

TEST(ZipCheckAhead, StopsMidJobAndPassesOnWhatAThreadFailedWith) {
    const StoredJobs stored({std::string(4 * ZipDecodeAhead::kAheadLimit, 'x'), "a", "b"});
    {
        WatchedBytes bytes(stored.bytes);
        ZipCheckAhead ahead(bytes, stored.jobs);
        // One block read means the first job is under way when the scope ends and ahead is
        // destroyed.
        bytes.waitUntilRead(ZipDataDecoder::kBlockSize); // under way, never taken
    }
    WatchedBytes failing(stored.bytes);
    // Reading job 2's data throws, and the error must surface from one of the takes.
    failing.failAt(stored.jobs[2].data.offset);
    ZipCheckAhead ahead(failing, stored.jobs);
    EXPECT_THROW({
        for (std::uint64_t i = 0; i < 3; ++i) ahead.take(i);
    }, std::runtime_error);
}

} // namespace
} // namespace orv
