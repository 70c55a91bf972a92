/*
 * Listens on a loopback port, and a thread of its own accepts connections and keeps them open
 * without reading or writing. The destructor raises stop_, joins the thread and only then closes
 * the sockets.
 */
#include "support/stalled_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace testsupport {

StalledServer::StalledServer()
{
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    // Port 0 lets the system pick a free port; getsockname then tells which one it is.
    if (fd_ < 0 || bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 || listen(fd_, 64) != 0 ||
        getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        if (fd_ >= 0)
            close(fd_);
        throw std::runtime_error("cannot listen on 127.0.0.1");
    }
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] {
        while (!stop_) {
            pollfd waiting{fd_, POLLIN, 0};
            // The wait is cut to 50 ms so that the loop soon sees stop_.
            if (poll(&waiting, 1, 50) <= 0)
                continue;
            const int taken = accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (taken < 0)
                continue;
            taken_.push_back(taken);
            ++connections_;
        }
    });
}

StalledServer::~StalledServer()
{
    stop_ = true;
    // taken_ has no lock, so it may be read only after the join.
    thread_.join();
    for (int taken : taken_)
        close(taken);
    close(fd_);
}

} // namespace testsupport
