#pragma once
// Helpers that both the tests and the benchmarks build on; nothing here is
// part of the program.
//
// A relay on a Unix socket in front of a server's Unix socket, as a
// network or a proxy between looks when it stalls: it relays both ways
// until Stall(); from then on it relays nothing on the open links and
// accepts new ones without ever answering them, so a peer waits on it
// for good. Its links close when it goes, and the server then sees them
// end. StallReplies() stops only the server's replies on the links open
// then (they are read and dropped): what their clients send, and their
// end, still reach the server, and new links relay both ways, each only
// after a given pause, as over a slow network. FreezeAndSendNewLinksTo()
// stops the links open then both ways, keeping them open (their server
// sees neither data nor an end), and relays every later link to another
// server, as a balancer, a second host of a connection text or a moved
// service address sends a new login elsewhere.
//
//   StallingProxy proxy(pg.SocketDir() + "/.s.PGSQL.5432");
//   // connect through proxy.SocketDir() on port 5432 ...
//   proxy.Stall();
#include "harness/commands.h"

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>

namespace harness {

class StallingProxy {
public:
    // Relays to the Unix socket at `target`; its own socket is
    // SocketDir() + "/.s.PGSQL.5432", as a PostgreSQL client looks for it.
    explicit StallingProxy(std::string target);
    ~StallingProxy();
    StallingProxy(const StallingProxy&) = delete;
    StallingProxy& operator=(const StallingProxy&) = delete;

    const std::string& SocketDir() const { return socketDir_; }
    void Stall() { stalled_.store(true); }
    // Returns once no reply of the links open now reaches their clients;
    // a link opened later reaches the server `newLinksAfter` after it.
    void StallReplies(std::chrono::milliseconds newLinksAfter = std::chrono::milliseconds(0));
    // A link opened from now on reaches the server `after` after it.
    void DelayNewLinks(std::chrono::milliseconds after) { newLinksAfter_.store(after.count()); }
    // Returns once the links open now relay nothing either way and every
    // later link goes to the Unix socket at `target`.
    void FreezeAndSendNewLinksTo(std::string target);

private:
    void Relay();

    TempDir dir_;
    std::string target_;
    std::string socketDir_;
    int listener_ = -1;
    int wake_[2] = {-1, -1};
    std::atomic<bool> stalled_{false};
    // Asked by StallReplies, and cleared by the relay once it holds them.
    std::atomic<bool> stallReplies_{false};
    std::atomic<std::chrono::milliseconds::rep> newLinksAfter_{0};
    std::atomic<bool> stop_{false};
    // Asked by FreezeAndSendNewLinksTo, and cleared by the relay once it
    // has frozen the links and taken the new target.
    std::mutex redirectLock_;
    std::string redirectTo_;
    std::atomic<bool> redirect_{false};
    std::thread thread_;
};

} // namespace harness
