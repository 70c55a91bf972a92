#pragma once
// A SQL Server Browser stand-in on a loopback address of its own (so runs
// in parallel never meet): it answers every request on UDP port 1434 as the
// service does, with the instance list it is given.
//
//   testsupport::BrowserResponder responder(
//       "ServerName;DBHOST;InstanceName;SQLEXPRESS;IsClustered;No;tcp;49170;;");
//   servers.WyszukajSerwery(responder.Address(), 1434, 5000);
#include <atomic>
#include <string>
#include <thread>

namespace testsupport {

class BrowserResponder {
public:
    explicit BrowserResponder(std::string instances);
    ~BrowserResponder();
    BrowserResponder(const BrowserResponder&) = delete;
    BrowserResponder& operator=(const BrowserResponder&) = delete;

    const std::string& Address() const { return address_; }
    bool Bound() const { return bound_; }
    int Requests() const { return requests_; }

private:
    void Serve();

    std::string instances_;
    std::string address_;
    int fd_ = -1;
    bool bound_ = false;
    std::atomic<bool> stop_{false};
    std::atomic<int> requests_{0};
    std::thread thread_;
};

} // namespace testsupport
