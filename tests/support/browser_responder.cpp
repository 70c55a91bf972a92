/*
 * Answers UDP datagrams from a background thread that the constructor starts and the destructor
 * joins. While it runs, the only shared members that change are the atomic stop flag and request
 * counter, so no lock is needed.
 */
#include "support/browser_responder.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <random>

namespace testsupport {

BrowserResponder::BrowserResponder(std::string instances) : instances_(std::move(instances))
{
    std::random_device rd;
    address_ = "127." + std::to_string(1 + rd() % 250) + "." + std::to_string(rd() % 250) + "." +
               std::to_string(2 + rd() % 250);
    fd_ = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_port = htons(1434);
    inet_pton(AF_INET, address_.c_str(), &at.sin_addr);
    bound_ = bind(fd_, reinterpret_cast<sockaddr*>(&at), sizeof(at)) == 0;
    thread_ = std::thread([this] { Serve(); });
}

BrowserResponder::~BrowserResponder()
{
    stop_ = true;
    // Joined before the close, so the loop never polls a closed descriptor; an idle loop notices
    // the flag within about 20 ms.
    thread_.join();
    close(fd_);
}

void BrowserResponder::Serve()
{
    while (!stop_) {
        pollfd pfd{fd_, POLLIN, 0};
        if (poll(&pfd, 1, 20) <= 0)
            continue;
        unsigned char request[64];
        sockaddr_in from{};
        socklen_t fromLength = sizeof(from);
        const ssize_t got = recvfrom(fd_, request, sizeof(request), 0, reinterpret_cast<sockaddr*>(&from), &fromLength);
        if (got < 1 || (request[0] != 0x02 && request[0] != 0x03))
            continue;
        ++requests_;
        // The length goes low byte first and excludes these three bytes: 300 gives 0x2C, 0x01.
        std::string answer = {char(0x05), char(instances_.size() & 0xFF), char(instances_.size() >> 8)};
        answer += instances_;
        sendto(fd_, answer.data(), answer.size(), 0, reinterpret_cast<sockaddr*>(&from), fromLength);
    }
}

} // namespace testsupport
