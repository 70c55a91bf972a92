#pragma once
// A server that hangs: a TCP listener on 127.0.0.1 whose connections are
// taken (the system completes them from its queue) and never answered, for
// the tests of login and query timeouts. Closed with the object.
//
//   StalledServer stalled;
//   "Driver=PostgreSQL Unicode;Servername=127.0.0.1;Port=" + std::to_string(stalled.Port()) + ";..."
namespace testsupport {

class StalledServer {
public:
    StalledServer();
    ~StalledServer();
    StalledServer(const StalledServer&) = delete;
    StalledServer& operator=(const StalledServer&) = delete;
    int Port() const { return port_; }

private:
    int fd_ = -1;
    int port_ = 0;
};

} // namespace testsupport
