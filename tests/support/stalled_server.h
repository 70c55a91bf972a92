#pragma once
// A server that hangs: a TCP listener on 127.0.0.1 that takes every
// connection and never answers, for the tests of login and query
// timeouts. It counts the connections taken, so that a test sees how often
// a client tried. Closed, with its connections, with the object.
//
//   StalledServer stalled;
//   "Driver=PostgreSQL Unicode;Servername=127.0.0.1;Port=" + std::to_string(stalled.Port()) + ";..."
//   stalled.Connections()   // 1 after one login attempt
#include <atomic>
#include <thread>
#include <vector>

namespace testsupport {

class StalledServer {
public:
    StalledServer();
    ~StalledServer();
    StalledServer(const StalledServer&) = delete;
    StalledServer& operator=(const StalledServer&) = delete;
    int Port() const { return port_; }
    int Connections() const { return connections_.load(); }

private:
    int fd_ = -1;
    int port_ = 0;
    std::atomic<int> connections_{0};
    std::atomic<bool> stop_{false};
    std::vector<int> taken_; // by the thread only, until it ends
    std::thread thread_;
};

} // namespace testsupport
