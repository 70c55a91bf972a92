#pragma once
// The calls into a driver that wait on the database run on a thread of
// their connection's own, so that the user's thread stays free to ask for
// Esc. A call the user stops is cancelled through the driver; one that
// still does not return (a server process that does not run, a network
// that drops packets) is given up: it runs on on its thread, which then
// frees whatever the connection handed it meanwhile (its statements and
// the connection handle), as no other call may touch them while it runs:
// the driver would make that call wait for it.
//
// A save sends its calls one after another, each within microseconds of
// the last answer: the call's thread spins briefly for the next call
// before it sleeps, so that handing a call over wakes no sleeping thread.
// The spin is bounded: an idle connection costs no CPU.
#include <chrono>
#include <functional>
#include <memory>

class OdbcWorker {
public:
    // `poll` is how often a waiting Run asks its abort check. `answerSpin`
    // is how long Run spins for the answer before it sleeps: worth it only
    // where the database works in this process (SQLite), whose statements
    // answer in microseconds and whose work takes no core from a server.
    static constexpr std::chrono::milliseconds kPoll{100};
    explicit OdbcWorker(std::chrono::milliseconds poll = kPoll,
                        std::chrono::microseconds answerSpin = std::chrono::microseconds(0));
    // An idle thread ends at once; one with a call given up ends after
    // that call, with the handles handed to it.
    ~OdbcWorker();
    OdbcWorker(const OdbcWorker&) = delete;
    OdbcWorker& operator=(const OdbcWorker&) = delete;

    enum class Outcome {
        Done,      // the call returned (rc holds its answer)
        Cancelled, // the user stopped it and it returned (rc holds its answer)
        Abandoned, // the user stopped it and it did not return in time
    };
    // Runs `call` on the thread. While it runs, `abort` is asked at every
    // poll; at its first true `cancel` runs once, and a call that has not
    // returned `graceMilliseconds` after is given up. After a call given
    // up the worker takes no further call.
    Outcome Run(std::function<short()> call, const std::function<bool()>& abort, const std::function<void()>& cancel,
                short& rc, int graceMilliseconds);
    // A call was given up and has not returned yet.
    bool CallPending() const;
    // After a call given up: `release` runs once the call has returned (at
    // once when it has, else on the call's thread after it).
    void AfterCall(std::function<void()> release);

private:
    struct State;
    std::shared_ptr<State> state_;
};
