// Entries worked on by several threads: the caller takes every outcome and every block of
// progress in job order, whichever thread made it; the threads never run further ahead of
// the caller than the bound, yet tell the caller of a long job while it runs; a pool that
// goes stops the work under way, also of threads waiting at the bound, and drops what
// wasn't taken. A thread that finds no job sleeps only once no room was made meanwhile and
// is woken when the caller makes room; a slot the caller took waits for the next round's job.
#include "foundation/zip/zip_entry_workers.h"

#include "testing/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace orv {
namespace {

using Outcome = ZipEntryWorkers::Outcome;

// A flag one thread raises and others wait for.
class Latch {
public:
    void raise() {
        {
            const std::lock_guard lock(mutex_);
            raised_ = true;
        }
        changed_.notify_all();
    }
    void wait() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return raised_; });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool raised_ = false;
};

// Whether body ended within the limit, run on a thread of its own: a hand-over that hangs
// fails its test here rather than at the suite's time limit. A body that hangs is left
// running, so it holds everything it uses itself.
bool endsWithin(std::chrono::seconds limit, std::function<void()> body) {
    struct Run {
        std::mutex mutex;
        std::condition_variable ended;
        bool done = false;
    };
    const auto run = std::make_shared<Run>();
    std::thread thread([run, body = std::move(body)] {
        body();
        {
            const std::lock_guard lock(run->mutex);
            run->done = true;
        }
        run->ended.notify_all();
    });
    std::unique_lock lock(run->mutex);
    if (!run->ended.wait_for(lock, limit, [&] { return run->done; })) {
        thread.detach();
        return false;
    }
    lock.unlock();
    thread.join();
    return true;
}

// Far beyond what these runs take on a loaded machine or under a sanitizer.
constexpr std::chrono::seconds kHangLimit{20};

Outcome numbered(std::size_t job) {
    Outcome outcome;
    outcome.message = std::to_string(job);
    return outcome;
}

void takeInOrder(ZipEntryWorkers& workers, std::size_t from, std::size_t to) {
    for (std::size_t job = from; job < to; ++job)
        ASSERT_EQ(workers.takeNext([](std::uint64_t) { return true; }).message, std::to_string(job));
}

ZipEntryWorkers::Plan planOf(std::size_t jobs, std::size_t threads) {
    ZipEntryWorkers::Plan plan;
    plan.jobs = jobs;
    plan.threads = threads;
    return plan;
}

// The same where job 0 is a long one, which a thread takes up alone: it may hold its
// thread while the others do the rest.
ZipEntryWorkers::Plan planWithLongFirstJob(std::size_t jobs, std::size_t threads) {
    ZipEntryWorkers::Plan plan = planOf(jobs, threads);
    plan.bytes = [](std::size_t job) { return job == 0 ? ZipEntryWorkers::kBatchBytes : 1; };
    return plan;
}

TEST(ZipEntryWorkers, TheCallerTakesOutcomesAndProgressInJobOrderWhicheverThreadWorked) {
    const std::size_t jobs = ZipEntryWorkers::kAheadLimit + 300; // more than the bound and the threads
    ZipEntryWorkers::Plan plan = planOf(jobs, 4);
    plan.onCaller = [](std::size_t job) { return job % 100 == 50; };
    const std::thread::id caller = std::this_thread::get_id();
    std::atomic<int> onCallerElsewhere{0};
    ZipEntryWorkers workers(plan, [&](std::size_t job, ZipThreadTools&, const ZipEntryWorkers::Progress& progress) {
        if ((std::this_thread::get_id() == caller) != (job % 100 == 50)) ++onCallerElsewhere;
        if (job == jobs - 1) throw std::runtime_error("the last job failed");
        for (std::uint64_t block = 0; block < job % 5; ++block) progress(job * 10 + block);
        Outcome outcome;
        outcome.result = job % 7 == 3 ? ZipResult::damagedEntry : ZipResult::ok;
        outcome.message = std::to_string(job);
        return outcome;
    });
    for (std::size_t job = 0; job + 1 < jobs; ++job) {
        std::vector<std::uint64_t> blocks;
        const Outcome outcome = workers.takeNext([&](std::uint64_t bytes) {
            blocks.push_back(bytes);
            return true;
        });
        std::vector<std::uint64_t> expected;
        for (std::uint64_t block = 0; block < job % 5; ++block) expected.push_back(job * 10 + block);
        ASSERT_EQ(blocks, expected) << job;
        ASSERT_EQ(outcome.message, std::to_string(job));
        ASSERT_EQ(outcome.result, job % 7 == 3 ? ZipResult::damagedEntry : ZipResult::ok) << job;
    }
    EXPECT_THROW(workers.takeNext([](std::uint64_t) { return true; }), std::runtime_error)
        << "a job's failure comes at its turn";
    EXPECT_EQ(onCallerElsewhere, 0) << "the caller's jobs run on its thread, the others never";
}

// Threads only where they pay: a small archive, or a few small entries, stay on the
// caller's thread; many small entries or much data get one thread per core.
TEST(ZipEntryWorkers, ThreadsOnlyWhereTheWorkPaysForThem) {
    const std::size_t cores = std::max<std::size_t>(std::thread::hardware_concurrency(), 1);
    const std::size_t most = std::min(cores, ZipEntryWorkers::kMaxThreads);
    struct Case {
        std::size_t jobs;
        std::uint64_t bytes;
        std::size_t threads;
    };
    const Case cases[] = {
        {0, 0, 0},
        {1, 200, 0},
        {100, 100 * 200, 0},           // a small archive
        {1, std::uint64_t{1} << 30, 1}, // one large entry: one thread, the caller reports it
        {3, std::uint64_t{30} << 20, std::min<std::size_t>(3, most)},
        {10000, 10000 * 200, most},    // many small entries
    };
    for (const Case& c : cases)
        EXPECT_EQ(ZipEntryWorkers::threadsFor(c.jobs, c.bytes), c.threads) << c.jobs << " jobs of " << c.bytes;
}

TEST(ZipEntryWorkers, LongJobsAreTakenUpFirst) {
    ZipEntryWorkers::Plan plan = planOf(10, 1);
    plan.first = [](std::size_t job) { return job == 8 || job == 4; };
    std::vector<std::size_t> order;
    ZipEntryWorkers workers(plan, [&](std::size_t job, ZipThreadTools&, const ZipEntryWorkers::Progress&) {
        order.push_back(job); // one thread: no lock needed
        return Outcome{};
    });
    for (int job = 0; job < 10; ++job) workers.takeNext([](std::uint64_t) { return true; });
    EXPECT_EQ(order, (std::vector<std::size_t>{4, 8, 0, 1, 2, 3, 5, 6, 7, 9}));
}

// The first job holds its thread until every other job within the bound is done. A job
// starting past the bound (reckoned from the jobs whose progress the caller heard, which
// it hears before it takes them) would be held in memory for the caller.
TEST(ZipEntryWorkers, ThreadsStayWithinTheBoundAheadOfTheCaller) {
    const std::size_t bound = ZipEntryWorkers::kAheadLimit;
    const std::size_t jobs = bound + 50;
    std::atomic<std::size_t> heard{0}, doneBehindTheFirst{0}, pastTheBound{0};
    Latch othersDone;
    ZipEntryWorkers workers(planWithLongFirstJob(jobs, ZipEntryWorkers::kMaxThreads),
                            [&](std::size_t job, ZipThreadTools&, const ZipEntryWorkers::Progress& progress) {
                                if (job >= heard + bound) ++pastTheBound;
                                if (job == 0) othersDone.wait();
                                else if (++doneBehindTheFirst == bound - 1) othersDone.raise();
                                progress(1);
                                return Outcome{};
                            });
    for (std::size_t job = 0; job < jobs; ++job) workers.takeNext([&](std::uint64_t) { return ++heard, true; });
    EXPECT_EQ(heard, jobs);
    EXPECT_EQ(pastTheBound, 0u);
}

TEST(ZipEntryWorkers, APoolThatGoesEndsWorkUnderWayAndDropsWhatWasNotTaken) {
    testing::TempDir dir;
    Latch secondUnderWay;
    std::atomic<bool> secondStopped{false};
    {
        ZipEntryWorkers workers(planOf(3, 2), [&](std::size_t job, ZipThreadTools&,
                                                  const ZipEntryWorkers::Progress& progress) {
            Outcome outcome;
            if (job == 0) {
                outcome.staged = std::make_unique<ZipFileOutput>(dir.path() / "a.txt", ZipFileOutput::Target::checked);
                outcome.staged->write("a", 1);
                outcome.staged->finish(0, nullptr);
                secondUnderWay.wait();
            } else if (job == 1) {
                secondUnderWay.raise();
                while (progress(1)) std::this_thread::yield(); // until told to end
                secondStopped = true;
            }
            return outcome;
        });
        secondUnderWay.wait();
    }
    EXPECT_TRUE(secondStopped);
    EXPECT_TRUE(fs::is_empty(dir.path())) << "the temporary of an outcome not taken is gone";
}

// A long job's progress reaches the caller while the job runs, not all at its end: each
// time more than a wake's worth is untold, the job goes on only once the caller heard it.
TEST(ZipEntryWorkers, TheCallerHearsALongJobWhileItRuns) {
    constexpr std::uint64_t block = 64 * 1024; // blocks well below a wake's worth
    constexpr std::uint64_t wake = ZipEntryWorkers::kWakeEvery;
    std::mutex mutex;
    std::condition_variable heardMore;
    std::uint64_t heard = 0; // under mutex
    bool heardOnlyAtTheEnd = false;
    const auto longJob = [&](std::size_t, ZipThreadTools&, const ZipEntryWorkers::Progress& progress) {
        for (std::uint64_t reported = 0; reported < 4 * wake;) {
            progress(block);
            reported += block;
            std::unique_lock lock(mutex);
            // The wait ends as soon as the caller is told; its limit only ends a run that
            // would otherwise wait for ever.
            if (!heardMore.wait_for(lock, std::chrono::minutes(1), [&] { return reported - heard < wake; })) {
                heardOnlyAtTheEnd = true;
                break;
            }
        }
        return Outcome{};
    };
    ZipEntryWorkers workers(planOf(1, 1), longJob);
    workers.takeNext([&](std::uint64_t bytes) {
        {
            const std::lock_guard lock(mutex);
            heard += bytes;
        }
        heardMore.notify_all();
        return true;
    });
    EXPECT_FALSE(heardOnlyAtTheEnd) << "the caller heard nothing of the job while it ran";
    EXPECT_EQ(heard, 4 * wake);
}

// The first job is slow, the threads fill the bound behind it and wait there; the caller
// takes the first outcome and stops the run (as an all-or-nothing run does at a failure).
// The pool must end: a thread waiting at the bound that missed the stop would wait for ever.
TEST(ZipEntryWorkers, APoolThatGoesWhileThreadsWaitAtTheBoundEnds) {
    const auto run = [] {
        const std::size_t bound = ZipEntryWorkers::kAheadLimit, threads = ZipEntryWorkers::kMaxThreads;
        std::atomic<std::size_t> doneBehindTheFirst{0};
        Latch boundFilled;
        {
            ZipEntryWorkers workers(planWithLongFirstJob(bound + threads + 10, threads),
                                    [&](std::size_t job, ZipThreadTools&, const ZipEntryWorkers::Progress&) {
                                        if (job == 0) boundFilled.wait();
                                        else if (++doneBehindTheFirst == bound - 1) boundFilled.raise();
                                        return Outcome{};
                                    });
            workers.takeNext([](std::uint64_t) { return true; });
        }
        EXPECT_LE(doneBehindTheFirst, bound) << "jobs past the bound ran after the stop";
    };
    EXPECT_TRUE(endsWithin(kHangLimit, run)) << "the pool waits for ever for a thread that missed the stop";
}

// One thread runs the ring full and finds no job; it is held there, before it counts
// itself idle, while the caller takes every outcome of the ring. The caller's wake-ups
// find no thread idle, so the thread must look once more before it sleeps: a thread that
// slept over that room would leave the caller waiting for ever for the job past the ring.
TEST(ZipEntryWorkers, RoomMadeWhileAThreadTurnsIdleIsNotSleptOver) {
    const auto run = [] {
        const std::size_t ring = ZipEntryWorkers::kAheadLimit;
        Latch atTheBound, goOn;
        bool held = false; // on the thread only
        ZipEntryWorkers::Plan plan = planOf(ring + 1, 1);
        plan.foundNoJob = [&] {
            if (std::exchange(held, true)) return;
            atTheBound.raise();
            goOn.wait();
        };
        ZipEntryWorkers workers(plan, [](std::size_t job, ZipThreadTools&, const ZipEntryWorkers::Progress&) {
            return numbered(job);
        });
        atTheBound.wait();
        takeInOrder(workers, 0, ring);
        goOn.raise();
        takeInOrder(workers, ring, ring + 1);
    };
    EXPECT_TRUE(endsWithin(kHangLimit, run)) << "the run hangs: the thread slept over the room the caller made";
}

// One thread runs the ring full and sleeps there, then the caller frees the ring and must
// wake it. The thread holds the hand-over's lock from finding no job until it sleeps; the
// caller, hearing the first job's progress, goes on only once the thread found no job, and
// takes the lock again before it takes that job. So the thread sleeps before any room is made.
TEST(ZipEntryWorkers, AThreadAsleepAtTheBoundIsWokenWhenTheCallerMakesRoom) {
    const auto run = [] {
        const std::size_t ring = ZipEntryWorkers::kAheadLimit;
        Latch heard, atTheBound;
        ZipEntryWorkers::Plan plan = planOf(ring + 1, 1);
        plan.foundNoJob = [&] { atTheBound.raise(); };
        ZipEntryWorkers workers(plan, [&](std::size_t job, ZipThreadTools&, const ZipEntryWorkers::Progress& progress) {
            if (job == 0) {
                progress(ZipEntryWorkers::kWakeEvery); // handed over while the job runs
                heard.wait();
            }
            return numbered(job);
        });
        const Outcome first = workers.takeNext([&](std::uint64_t) {
            heard.raise();
            atTheBound.wait();
            return true;
        });
        EXPECT_EQ(first.message, "0");
        takeInOrder(workers, 1, ring + 1);
    };
    EXPECT_TRUE(endsWithin(kHangLimit, run)) << "the run hangs: the thread asleep at the bound was never woken";
}

// A job of the ring's second round tells of its progress twice, the second time once the
// caller heard the first, and ends once the caller heard both: the caller must wait for it
// in its slot, not take what the slot held a round before. (A caller that doesn't wait
// hears at most the first, whenever the job got to it.)
TEST(ZipEntryWorkers, ASlotTakenWaitsForTheJobOfTheNextRound) {
    const auto run = [] {
        const std::size_t ring = ZipEntryWorkers::kAheadLimit;
        Latch heardOnce, heardTwice;
        ZipEntryWorkers workers(planOf(ring + 1, 1), [&](std::size_t job, ZipThreadTools&,
                                                         const ZipEntryWorkers::Progress& progress) {
            if (job == ring) {
                progress(ZipEntryWorkers::kWakeEvery); // each handed over while the job runs
                heardOnce.wait();
                progress(ZipEntryWorkers::kWakeEvery);
                heardTwice.wait();
            }
            return numbered(job);
        });
        takeInOrder(workers, 0, ring);
        int heard = 0;
        const Outcome last = workers.takeNext([&](std::uint64_t) {
            (++heard == 1 ? heardOnce : heardTwice).raise();
            return true;
        });
        heardOnce.raise(); // lets the job end where the caller didn't wait for it
        heardTwice.raise();
        EXPECT_EQ(heard, 2);
        EXPECT_EQ(last.message, std::to_string(ring));
    };
    EXPECT_TRUE(endsWithin(kHangLimit, run)) << "the run hangs";
}

} // namespace
} // namespace orv
