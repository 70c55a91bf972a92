#pragma once
// The calls into a driver that wait on the database run on a thread of
// their connection's own, so that the user's thread stays free to ask for
// Esc. A call the user stops is cancelled through the driver, on a thread
// of the cancel's own: the cancel itself talks to the server and may wait
// as long as the call (a link that accepts and never answers). A call, or
// its cancel, that still does not return (a server process that does not
// run, a network that drops packets) is given up: it runs on on its
// thread, and whichever of the two returns last frees whatever the
// connection handed over meanwhile (its statements and the connection
// handle), as no other call may touch them while either runs: the driver
// would make that call wait for it.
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
    // poll; at its first true `cancel` runs once, on a thread of its own,
    // and a call that has not returned, or whose cancel has not,
    // `graceMilliseconds` after is given up. After a call given up the
    // worker takes no further call.
    Outcome Run(std::function<short()> call, const std::function<bool()>& abort, const std::function<void()>& cancel,
                short& rc, int graceMilliseconds);
    // A call was given up and it, or its cancel, has not returned yet.
    bool CallPending() const;
    // After a call given up: `release` runs once the call and its cancel
    // have returned (at once when they have, else on the thread of the
    // last of them, after it).
    void AfterCall(std::function<void()> release);

private:
    struct State;
    std::shared_ptr<State> state_;
};

// Runs `work` on a thread of its own and waits for it at most `bound`,
// calling `poll` (when given) about every tenth of a second meanwhile, so
// that the screen redraws; whether it finished. Work that did not finish
// goes on alone, so it must own everything it touches: the rescue of a
// given-up connection talks to a server that may never answer.
bool OdbcRunBounded(std::function<void()> work, std::chrono::milliseconds bound, const std::function<void()>& poll);
