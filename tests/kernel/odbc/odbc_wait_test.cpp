// The thread that runs a connection's driver calls, against a model of
// what each caller must get: a seeded run of short calls, calls slower
// than the thread's spin, calls the user stops that return, and calls that
// do not return in time and are given up (with handles handed over for
// release meanwhile). Every call runs exactly once and its caller gets its
// own answer; every handle is released exactly once, and only after the
// call given up has returned, also when the worker is gone before then.
#include "kernel/odbc/odbc_wait.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

// A latch the test opens (a server that answers at last).
struct Gate {
    std::mutex lock;
    std::condition_variable opened;
    bool open = false;
    void Open()
    {
        std::lock_guard guard(lock);
        open = true;
        opened.notify_all();
    }
    // Whether it opened within `limit`.
    bool Pass(std::chrono::milliseconds limit)
    {
        std::unique_lock guard(lock);
        return opened.wait_for(guard, limit, [&] { return open; });
    }
};

// A call given up, its gate and the handles handed over meanwhile.
struct GivenUp {
    std::unique_ptr<OdbcWorker> worker;
    std::shared_ptr<Gate> gate;
    std::shared_ptr<std::atomic<bool>> returned;
    std::vector<std::shared_ptr<std::atomic<int>>> released;
    std::shared_ptr<std::atomic<int>> releasedEarly;
};

bool Eventually(const std::function<bool()>& holds)
{
    const auto until = std::chrono::steady_clock::now() + 60s;
    while (!holds()) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

// Without and with the caller's spin for the answer (SQLite's calls).
class OdbcWait : public ::testing::TestWithParam<int> {};

TEST_P(OdbcWait, EveryCallRunsOnceAndEachCallerGetsItsOwnAnswer)
{
    const auto answerSpin = std::chrono::microseconds(GetParam());
    std::mt19937 random(20261216);
    constexpr int kCalls = 1000;
    // A poll of a millisecond and a grace of a few keep stopped calls fast.
    constexpr auto kPoll = 1ms;
    constexpr int kGrace = 5;
    auto worker = std::make_unique<OdbcWorker>(kPoll, answerSpin);
    std::vector<std::atomic<int>> runs(kCalls);
    std::vector<GivenUp> givenUp;
    int cancelledSeen = 0;
    for (int id = 0; id < kCalls; ++id) {
        const short answer = static_cast<short>(id % 30000 + 1);
        const int kind = std::uniform_int_distribution<int>(0, 99)(random);
        short rc = -1;
        if (kind < 80) {
            // Returns at once or after a while (past the thread's spin, so
            // that it sleeps and is woken).
            const auto takes = std::chrono::microseconds(kind < 60 ? 0 : kind * 3);
            const auto outcome = worker->Run(
                [&runs, id, answer, takes] {
                    ++runs[static_cast<size_t>(id)];
                    if (takes.count() > 0)
                        std::this_thread::sleep_for(takes);
                    return answer;
                },
                [] { return false; }, [] {}, rc, kGrace);
            EXPECT_EQ(outcome, OdbcWorker::Outcome::Done) << "call " << id;
            EXPECT_EQ(rc, answer) << "call " << id;
        } else if (kind < 92) {
            // Stopped by the user; the cancel makes it return.
            auto gate = std::make_shared<Gate>();
            const auto outcome = worker->Run(
                [&runs, id, answer, gate] {
                    ++runs[static_cast<size_t>(id)];
                    gate->Pass(10s);
                    return answer;
                },
                [] { return true; }, [gate] { gate->Open(); }, rc, 10'000);
            EXPECT_EQ(outcome, OdbcWorker::Outcome::Cancelled) << "call " << id;
            EXPECT_EQ(rc, answer) << "call " << id;
            ++cancelledSeen;
        } else {
            // Stopped, and it does not return: given up, the worker with it.
            GivenUp g;
            g.gate = std::make_shared<Gate>();
            g.returned = std::make_shared<std::atomic<bool>>(false);
            g.releasedEarly = std::make_shared<std::atomic<int>>(0);
            const auto outcome = worker->Run(
                [&runs, id, answer, gate = g.gate, returned = g.returned] {
                    ++runs[static_cast<size_t>(id)];
                    gate->Pass(20s);
                    returned->store(true);
                    return answer;
                },
                [] { return true; }, [] {}, rc, kGrace);
            EXPECT_EQ(outcome, OdbcWorker::Outcome::Abandoned) << "call " << id;
            EXPECT_TRUE(worker->CallPending());
            g.worker = std::move(worker);
            givenUp.push_back(std::move(g));
            worker = std::make_unique<OdbcWorker>(kPoll, answerSpin);
        }
        // Meanwhile: handles handed to calls given up, their servers
        // answering, their workers going, each at random.
        for (GivenUp& g : givenUp) {
            const int what = std::uniform_int_distribution<int>(0, 19)(random);
            if (what < 3 && g.worker) {
                auto count = std::make_shared<std::atomic<int>>(0);
                g.released.push_back(count);
                g.worker->AfterCall([count, returned = g.returned, early = g.releasedEarly] {
                    if (!returned->load())
                        ++*early;
                    ++*count;
                });
            } else if (what == 3) {
                g.gate->Open();
            } else if (what == 4) {
                g.worker.reset();
            }
        }
        // A pause now and then lets the thread fall asleep between calls.
        if (std::uniform_int_distribution<int>(0, 9)(random) == 0)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    for (GivenUp& g : givenUp)
        g.gate->Open();
    for (GivenUp& g : givenUp) {
        EXPECT_TRUE(Eventually([&] { return g.returned->load(); })) << "a call given up never ran";
        for (const auto& count : g.released)
            EXPECT_TRUE(Eventually([&] { return count->load() >= 1; })) << "a handle was never released";
        if (g.worker) {
            EXPECT_TRUE(Eventually([&] { return !g.worker->CallPending(); }));
            // Handed over once the call has returned: released at once.
            int late = 0;
            g.worker->AfterCall([&late] { ++late; });
            EXPECT_EQ(late, 1);
        }
    }
    std::this_thread::sleep_for(10ms);
    for (GivenUp& g : givenUp) {
        EXPECT_EQ(g.releasedEarly->load(), 0) << "a handle was released while its call ran";
        for (const auto& count : g.released)
            EXPECT_EQ(count->load(), 1);
    }
    for (int id = 0; id < kCalls; ++id)
        EXPECT_EQ(runs[static_cast<size_t>(id)].load(), 1) << "call " << id;
    EXPECT_GT(givenUp.size(), 10u);
    EXPECT_GT(cancelledSeen, 10);
}

// The cancel talks to the server too, and may wait as long as the call:
// it runs off the caller's thread, the caller comes back at the grace's end
// whether the call returned meanwhile or not, and the handles handed over
// go only once both the call and the cancel have returned.
TEST(OdbcWaitCancel, ACancelThatDoesNotReturnIsGivenUpWithItsCall)
{
    for (const bool callReturns : {true, false}) {
        SCOPED_TRACE(callReturns ? "the call returns" : "the call does not return either");
        auto worker = std::make_unique<OdbcWorker>(1ms);
        auto callGate = std::make_shared<Gate>();
        auto cancelGate = std::make_shared<Gate>();
        auto callDone = std::make_shared<std::atomic<bool>>(false);
        auto cancelDone = std::make_shared<std::atomic<bool>>(false);
        auto cancelStarted = std::make_shared<std::atomic<bool>>(false);
        short rc = 0;
        const auto start = std::chrono::steady_clock::now();
        const auto outcome = worker->Run(
            [callGate, callDone, callReturns, cancelStarted] {
                // Returns (or not) once the user's stop has sent the cancel.
                Eventually([&] { return cancelStarted->load(); });
                if (!callReturns)
                    callGate->Pass(20s);
                callDone->store(true);
                return short(1);
            },
            [] { return true; },
            [cancelGate, cancelDone, cancelStarted] {
                cancelStarted->store(true);
                cancelGate->Pass(20s);
                cancelDone->store(true);
            },
            rc, 50);
        EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
        EXPECT_EQ(outcome, OdbcWorker::Outcome::Abandoned);
        EXPECT_TRUE(worker->CallPending());
        auto released = std::make_shared<std::atomic<int>>(0);
        auto early = std::make_shared<std::atomic<int>>(0);
        worker->AfterCall([released, early, callDone, cancelDone] {
            if (!callDone->load() || !cancelDone->load())
                ++*early;
            ++*released;
        });
        callGate->Open();
        EXPECT_TRUE(Eventually([&] { return callDone->load(); }));
        std::this_thread::sleep_for(20ms);
        EXPECT_EQ(released->load(), 0) << "released while the cancel ran";
        cancelGate->Open();
        EXPECT_TRUE(Eventually([&] { return released->load() == 1; }));
        EXPECT_EQ(early->load(), 0);
        EXPECT_TRUE(Eventually([&] { return !worker->CallPending(); }));
    }
}

// The bounded run comes back at its bound; the work goes on alone.
TEST(OdbcWaitCancel, ABoundedRunReturnsAtItsBound)
{
    auto gate = std::make_shared<Gate>();
    auto done = std::make_shared<std::atomic<bool>>(false);
    int polls = 0;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(OdbcRunBounded(
        [gate, done] {
            gate->Pass(20s);
            done->store(true);
        },
        300ms, [&] { ++polls; }));
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_GE(took, 300ms);
    // Back long before the work's twenty seconds, however loaded the
    // machine.
    EXPECT_LT(took, 10s);
    EXPECT_GE(polls, 1);
    gate->Open();
    EXPECT_TRUE(Eventually([&] { return done->load(); }));
    EXPECT_TRUE(OdbcRunBounded([] {}, 10s, {}));
}

} // namespace

INSTANTIATE_TEST_SUITE_P(AnswerSpin, OdbcWait, ::testing::Values(0, 200));
