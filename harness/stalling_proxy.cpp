/*
 * Passes bytes between clients on a Unix socket and a server's socket, on one thread that runs
 * Relay() and alone handles the links. The other calls only set atomics. Those that need a quick
 * answer also write a byte to the wake pipe, which ends the relay's poll early, and StallReplies
 * and FreezeAndSendNewLinksTo then wait until the relay clears their flag. The relay looks at the
 * flags at the top of a round, between transfers, so a cleared flag means that no transfer under
 * the old rules is still running.
 */
#include "harness/stalling_proxy.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace harness {

namespace {

sockaddr_un Address(const std::string& path)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The size check keeps a byte for the closing zero, which the copy below takes along.
    if (path.size() >= sizeof(address.sun_path))
        throw std::runtime_error("socket path too long: " + path);
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return address;
}

} // namespace

StallingProxy::StallingProxy(std::string target) : target_(std::move(target)), socketDir_(dir_.path().string())
{
    // Any account may connect, the server's too.
    chmod(socketDir_.c_str(), 0755);
    // Socket, bind, listen and pipe come before the thread starts, because Relay() polls both
    // descriptors from its first round.
    listener_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_un address = Address(socketDir_ + "/.s.PGSQL.5432");
    if (listener_ < 0 || bind(listener_, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0 ||
        listen(listener_, 64) != 0 || pipe2(wake_, O_CLOEXEC) != 0)
        throw std::runtime_error("the proxy cannot listen: " + std::string(std::strerror(errno)));
    // On Linux a client needs write permission on the socket's file to connect, and bind creates
    // that file under the umask.
    chmod(address.sun_path, 0777);
    thread_ = std::thread([this] { Relay(); });
}

StallingProxy::~StallingProxy()
{
    // The flag is set before the byte is written, so the woken relay finds it. The descriptors are
    // closed only after the join, as the relay polls them until it ends.
    stop_.store(true);
    const char byte = 0;
    [[maybe_unused]] const ssize_t written = write(wake_[1], &byte, 1);
    thread_.join();
    close(listener_);
    close(wake_[0]);
    close(wake_[1]);
}

void StallingProxy::StallReplies(std::chrono::milliseconds newLinksAfter)
{
    // Stored before the flag, so the new pause already holds when the relay acts on the flag.
    newLinksAfter_.store(newLinksAfter.count());
    stallReplies_.store(true);
    const char byte = 0;
    [[maybe_unused]] const ssize_t written = write(wake_[1], &byte, 1);
    while (stallReplies_.load())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void StallingProxy::FreezeAndSendNewLinksTo(std::string target)
{
    {
        // The lock guards the string, which the relay copies on its own thread. It is released
        // before the wait below, since the relay needs it to clear the flag.
        std::lock_guard guard(redirectLock_);
        redirectTo_ = std::move(target);
    }
    redirect_.store(true);
    const char byte = 0;
    [[maybe_unused]] const ssize_t written = write(wake_[1], &byte, 1);
    while (redirect_.load())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void StallingProxy::Relay()
{
    // Links: the client's end, the server's, and whether the server's
    // replies are dropped.
    struct Link {
        int client;
        int server;
        bool repliesDropped;
        bool frozen;
    };
    std::vector<Link> links;
    std::vector<int> held; // accepted while stalled, never answered
    // Accepted, and relayed from the moment given on.
    std::vector<std::pair<int, std::chrono::steady_clock::time_point>> waiting;
    // Connects to target_ as it stands at this moment, so a client that was waiting during a
    // redirect goes to the new server. When the connection fails the client is closed and sees an
    // end.
    auto relay = [&](int client) {
        const int server = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const sockaddr_un address = Address(target_);
        if (server >= 0 && connect(server, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0) {
            links.push_back({client, server, false, false});
        } else {
            close(client);
            if (server >= 0)
                close(server);
        }
    };
    // The -1 marks the link as closed: the transfer loop skips it, and the end of the round erases
    // it.
    auto closeLink = [](Link& link) {
        close(link.client);
        close(link.server);
        link.client = link.server = -1;
    };
    while (!stop_.load()) {
        if (stallReplies_.load()) {
            // Marks just the links in the list now; a client still in `waiting` gets a fresh link
            // later, with its replies relayed.
            for (auto& link : links)
                link.repliesDropped = true;
            stallReplies_.store(false);
        }
        if (redirect_.load()) {
            for (auto& link : links)
                link.frozen = true;
            std::lock_guard guard(redirectLock_);
            target_ = redirectTo_;
            redirect_.store(false);
        }
        // Built anew each round: the wake pipe, the listener, then two entries for each link,
        // client first.
        std::vector<pollfd> fds{{wake_[0], POLLIN, 0}, {listener_, POLLIN, 0}};
        // Read once, so that the poll list and the steps after it agree for the whole round.
        const bool stalled = stalled_.load();
        if (!stalled)
            for (const auto& link : links) {
                // A negative descriptor is not polled.
                fds.push_back({link.frozen ? -1 : link.client, POLLIN, 0});
                fds.push_back({link.frozen ? -1 : link.server, POLLIN, 0});
            }
        // The 50 ms limit bounds how late an idle relay notices Stall() or a waiting client whose
        // time has come, as neither writes to the pipe.
        if (poll(fds.data(), fds.size(), 50) < 0 && errno != EINTR)
            break;
        if (fds[0].revents & POLLIN) {
            // Unread bytes would make every later poll return at once.
            char drained[64];
            [[maybe_unused]] const ssize_t got = read(wake_[0], drained, sizeof(drained));
        }
        if (fds[1].revents & POLLIN) {
            const int client = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (client >= 0) {
                if (stalled)
                    held.push_back(client);
                else if (const auto after = std::chrono::milliseconds(newLinksAfter_.load()); after.count() > 0)
                    waiting.emplace_back(client, std::chrono::steady_clock::now() + after);
                else
                    relay(client);
            }
        }
        std::erase_if(waiting, [&](const auto& link) {
            if (stalled || std::chrono::steady_clock::now() < link.second)
                return false;
            relay(link.first);
            return true;
        });
        if (stalled)
            continue;
        // Entries 2 and 3 belong to links[0], 4 and 5 to links[1]. Links added earlier in this
        // round lie past the polled entries and wait for the next one.
        for (size_t i = 2; i + 1 < fds.size(); i += 2) {
            auto& link = links[(i - 2) / 2];
            for (const auto& [from, to] : {std::pair{fds[i], link.server}, std::pair{fds[i + 1], link.client}}) {
                if (link.client < 0 || !(from.revents & (POLLIN | POLLHUP | POLLERR)))
                    continue;
                char buffer[16384];
                const ssize_t got = read(from.fd, buffer, sizeof(buffer));
                bool ok = got > 0;
                // A reply read and dropped leaves the server's end free to
                // close cleanly when the client's does.
                if (ok && link.repliesDropped && to == link.client)
                    continue;
                // send may take only part of the buffer, so it repeats until all is out.
                // MSG_NOSIGNAL turns a vanished peer into an error instead of a SIGPIPE that would
                // end the process.
                for (ssize_t sent = 0; ok && sent < got;) {
                    const ssize_t n = send(to, buffer + sent, static_cast<size_t>(got - sent), MSG_NOSIGNAL);
                    ok = n > 0;
                    sent += n > 0 ? n : 0;
                }
                // An end or error on either side closes both, which is how a client's end reaches
                // the server.
                if (!ok)
                    closeLink(link);
            }
        }
        std::erase_if(links, [](const Link& link) { return link.client < 0; });
    }
    for (auto& link : links)
        closeLink(link);
    for (const int fd : held)
        close(fd);
    for (const auto& link : waiting)
        close(link.first);
}

} // namespace harness
