#pragma once
// Restores state however a scope ends, in place of catching everything only
// to restore and throw again.
#include <exception>
#include <utility>

// Runs its action when the scope ends. Leaving normally, a failure of the
// action goes out to the caller; leaving by a failure, the action's own
// failure is dropped, so that the first one goes on rather than ending the
// program.
template <class Action>
class ScopeExit {
public:
    explicit ScopeExit(Action action) : action_(std::move(action)) {}
    ~ScopeExit() noexcept(false)
    {
        if (std::uncaught_exceptions() == failures_) {
            action_();
            return;
        }
        try {
            action_();
        } catch (...) {
        }
    }
    ScopeExit(const ScopeExit&) = delete;
    ScopeExit& operator=(const ScopeExit&) = delete;

private:
    Action action_;
    int failures_ = std::uncaught_exceptions();
};

// Runs its action only when the scope is left by a failure: what a step
// undoes when it cannot finish. The action's own failure is dropped.
template <class Action>
class ScopeFail {
public:
    explicit ScopeFail(Action action) : action_(std::move(action)) {}
    ~ScopeFail()
    {
        if (std::uncaught_exceptions() == failures_)
            return;
        try {
            action_();
        } catch (...) {
        }
    }
    ScopeFail(const ScopeFail&) = delete;
    ScopeFail& operator=(const ScopeFail&) = delete;

private:
    Action action_;
    int failures_ = std::uncaught_exceptions();
};
