#include "kernel/odbc/odbc_wait.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace {

constexpr auto kPoll = std::chrono::milliseconds(100);

} // namespace

struct OdbcWorker::State {
    std::mutex lock;
    std::condition_variable changed;
    std::function<short()> call; // set while a call waits to run or runs
    bool running = false;
    bool stop = false;
    bool abandoned = false;
    short rc = 0;
    std::vector<std::function<void()>> releases;
};

OdbcWorker::OdbcWorker() : state_(std::make_shared<State>())
{
    // The thread keeps the state alive: a call given up outlives the
    // worker object and its connection.
    std::thread([state = state_] {
        std::unique_lock guard(state->lock);
        for (;;) {
            state->changed.wait(guard, [&] { return state->stop || static_cast<bool>(state->call); });
            if (!state->call)
                return;
            std::function<short()> call = std::move(state->call);
            guard.unlock();
            const short rc = call();
            call = nullptr;
            guard.lock();
            state->rc = rc;
            state->running = false;
            state->changed.notify_all();
            if (state->abandoned) {
                std::vector<std::function<void()>> releases = std::move(state->releases);
                state->releases.clear();
                guard.unlock();
                for (auto& release : releases)
                    release();
                guard.lock();
                // Handles handed over later are released by their owner.
                state->abandoned = false;
                state->stop = true;
                state->changed.notify_all();
                return;
            }
        }
    }).detach();
}

OdbcWorker::~OdbcWorker()
{
    std::lock_guard guard(state_->lock);
    // A call given up goes on; its thread ends after it.
    if (!state_->abandoned)
        state_->stop = true;
    state_->changed.notify_all();
}

OdbcWorker::Outcome OdbcWorker::Run(std::function<short()> call, const std::function<bool()>& abort,
                                    const std::function<void()>& cancel, short& rc, int graceMilliseconds)
{
    std::unique_lock guard(state_->lock);
    state_->call = std::move(call);
    state_->running = true;
    state_->changed.notify_all();
    auto returned = [&] { return !state_->running; };
    bool cancelled = false;
    std::chrono::steady_clock::time_point giveUpAt{};
    while (!state_->changed.wait_for(guard, kPoll, returned)) {
        guard.unlock();
        // Asked on while the cancel takes its time: the screen redraws.
        const bool stop = abort && abort();
        if (stop && !cancelled) {
            cancelled = true;
            giveUpAt = std::chrono::steady_clock::now() + std::chrono::milliseconds(graceMilliseconds);
            if (cancel)
                cancel();
        }
        guard.lock();
        if (cancelled && !returned() && std::chrono::steady_clock::now() >= giveUpAt) {
            state_->abandoned = true;
            return Outcome::Abandoned;
        }
    }
    rc = state_->rc;
    return cancelled ? Outcome::Cancelled : Outcome::Done;
}

bool OdbcWorker::CallPending() const
{
    std::lock_guard guard(state_->lock);
    return state_->abandoned && state_->running;
}

void OdbcWorker::AfterCall(std::function<void()> release)
{
    {
        std::lock_guard guard(state_->lock);
        if (state_->abandoned && state_->running) {
            state_->releases.push_back(std::move(release));
            return;
        }
    }
    release();
}
