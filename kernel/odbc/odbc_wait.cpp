#include "kernel/odbc/odbc_wait.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace {

using Clock = std::chrono::steady_clock;

// How long the call's thread spins for the next call before it sleeps:
// the user's thread sends the next within this of the last answer while
// it saves edit after edit. The user's thread does not spin for a server's
// answer: that would take a core from the server while it works, and on a
// loaded machine made a save of 10,000 edits several times slower.
constexpr auto kThreadSpin = std::chrono::microseconds(50);

void Relax()
{
#if defined(__x86_64__) || defined(__i386__)
    _mm_pause();
#endif
}

// Spins until `ready` holds or `limit` has passed; whether it held.
template <class Ready>
bool SpinFor(Clock::duration limit, Ready ready)
{
    const auto until = Clock::now() + limit;
    for (;;) {
        for (int i = 0; i < 8; ++i) {
            if (ready())
                return true;
            Relax();
        }
        // A thread that shares the core (the user's, working out the next
        // call) goes first.
        std::this_thread::yield();
        if (Clock::now() >= until)
            return ready();
    }
}

} // namespace

// The hand-over goes through atomics; the lock and the condition serve a
// side that sleeps, and the state of a call given up. Each side that goes
// to sleep first says so (`callerAsleep`, `threadAsleep`) and then looks
// again; the other side first publishes and then looks whether to wake
// it: with both in sequential order, one of them sees the other.
struct OdbcWorker::State {
    State(std::chrono::milliseconds p, std::chrono::microseconds s) : poll(p), answerSpin(s) {}
    const std::chrono::milliseconds poll;
    const std::chrono::microseconds answerSpin;
    std::mutex lock;
    std::condition_variable changed;
    // Written by the caller before `posted` goes up, taken by the thread
    // after it sees it.
    std::function<short()> call;
    // Calls handed over and calls returned; a call runs while they differ.
    std::atomic<unsigned> posted{0};
    std::atomic<unsigned> finished{0};
    // Written by the thread before `finished` goes up.
    short rc = 0;
    std::atomic<bool> callerAsleep{false};
    std::atomic<bool> threadAsleep{false};
    std::atomic<bool> stop{false};
    std::atomic<bool> abandoned{false};
    // Under the lock.
    std::vector<std::function<void()>> releases;
    bool cancelRunning = false;

    bool Running() const { return posted.load() != finished.load(); }
    // Under the lock: the handles are the call's or its cancel's still.
    bool Holding() const { return Running() || cancelRunning; }
    // Under the lock, by the last of the call and its cancel to return
    // after the call was given up: the releases it is to run.
    std::vector<std::function<void()>> TakeReleases()
    {
        std::vector<std::function<void()>> taken;
        if (abandoned.load() && !Holding())
            taken.swap(releases);
        return taken;
    }
    // Runs the cancel on a thread of its own.
    static void StartCancel(const std::shared_ptr<State>& state, std::function<void()> cancel)
    {
        {
            std::lock_guard guard(state->lock);
            state->cancelRunning = true;
        }
        std::thread([state, cancel = std::move(cancel)] {
            cancel();
            std::vector<std::function<void()>> releases;
            {
                std::lock_guard guard(state->lock);
                state->cancelRunning = false;
                releases = state->TakeReleases();
                state->changed.notify_all();
            }
            for (auto& release : releases)
                release();
        }).detach();
    }
};

OdbcWorker::OdbcWorker(std::chrono::milliseconds poll, std::chrono::microseconds answerSpin)
    : state_(std::make_shared<State>(poll, answerSpin))
{
    // The thread keeps the state alive: a call given up outlives the
    // worker object and its connection.
    std::thread([state = state_] {
        unsigned taken = 0;
        auto next = [&] { return state->stop.load() || state->posted.load() != taken; };
        for (;;) {
            if (!SpinFor(kThreadSpin, next)) {
                std::unique_lock guard(state->lock);
                state->threadAsleep.store(true);
                state->changed.wait(guard, next);
                state->threadAsleep.store(false);
            }
            if (state->posted.load() == taken)
                return; // stopped, no call waiting
            taken = state->posted.load();
            {
                std::function<short()> call = std::move(state->call);
                state->call = nullptr;
                state->rc = call();
            }
            state->finished.store(taken);
            if (state->callerAsleep.load()) {
                std::lock_guard guard(state->lock);
                state->changed.notify_all();
            }
            if (state->abandoned.load()) {
                std::vector<std::function<void()>> releases;
                {
                    std::lock_guard guard(state->lock);
                    // A cancel still running takes them when it returns.
                    releases = state->TakeReleases();
                }
                // Handles handed over later are released by their owner.
                for (auto& release : releases)
                    release();
                return;
            }
        }
    }).detach();
}

OdbcWorker::~OdbcWorker()
{
    std::lock_guard guard(state_->lock);
    // A call given up goes on; its thread ends after it.
    state_->stop.store(true);
    state_->changed.notify_all();
}

OdbcWorker::Outcome OdbcWorker::Run(std::function<short()> call, const std::function<bool()>& abort,
                                    const std::function<void()>& cancel, short& rc, int graceMilliseconds)
{
    State& s = *state_;
    s.call = std::move(call);
    const unsigned mine = s.posted.load() + 1;
    s.posted.store(mine);
    if (s.threadAsleep.load()) {
        std::lock_guard guard(s.lock);
        s.changed.notify_all();
    }
    auto returned = [&] { return s.finished.load() == mine; };
    if (s.answerSpin.count() > 0 && SpinFor(s.answerSpin, returned)) {
        rc = s.rc;
        return Outcome::Done;
    }
    std::unique_lock guard(s.lock);
    s.callerAsleep.store(true);
    // Under the lock: the call has returned, and so has its cancel.
    auto settled = [&] { return returned() && !s.cancelRunning; };
    bool cancelled = false;
    Clock::time_point giveUpAt{};
    while (!s.changed.wait_for(guard, s.poll, settled)) {
        guard.unlock();
        // Asked on while the cancel takes its time: the screen redraws.
        const bool stop = abort && abort();
        if (stop && !cancelled) {
            cancelled = true;
            giveUpAt = Clock::now() + std::chrono::milliseconds(graceMilliseconds);
            if (cancel)
                State::StartCancel(state_, cancel);
        }
        guard.lock();
        if (cancelled && !settled() && Clock::now() >= giveUpAt) {
            s.abandoned.store(true);
            s.callerAsleep.store(false);
            return Outcome::Abandoned;
        }
    }
    s.callerAsleep.store(false);
    rc = s.rc;
    return cancelled ? Outcome::Cancelled : Outcome::Done;
}

bool OdbcWorker::CallPending() const
{
    std::lock_guard guard(state_->lock);
    return state_->abandoned.load() && state_->Holding();
}

void OdbcWorker::AfterCall(std::function<void()> release)
{
    {
        std::lock_guard guard(state_->lock);
        // The thread publishes the call's return before it takes the
        // releases under this lock, and the cancel's thread its return
        // under it: one left here is taken by the last of them, or both
        // have returned and it runs here.
        if (state_->abandoned.load() && state_->Holding()) {
            state_->releases.push_back(std::move(release));
            return;
        }
    }
    release();
}

bool OdbcRunBounded(std::function<void()> work, std::chrono::milliseconds bound, const std::function<void()>& poll)
{
    struct Shared {
        std::mutex lock;
        std::condition_variable finished;
        bool done = false;
    };
    auto shared = std::make_shared<Shared>();
    std::thread([shared, work = std::move(work)] {
        work();
        std::lock_guard guard(shared->lock);
        shared->done = true;
        shared->finished.notify_all();
    }).detach();
    const auto until = Clock::now() + bound;
    std::unique_lock guard(shared->lock);
    for (;;) {
        const auto now = Clock::now();
        if (now >= until)
            return shared->done;
        const auto step = std::min<Clock::duration>(until - now, std::chrono::milliseconds(100));
        if (shared->finished.wait_for(guard, step, [&] { return shared->done; }))
            return true;
        if (poll) {
            guard.unlock();
            poll();
            guard.lock();
        }
    }
}
