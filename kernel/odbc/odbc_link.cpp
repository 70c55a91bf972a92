/*
 * Tells sockets apart by descriptor number plus inode: one listing is taken before a login and one
 * after, their difference yields the link, and shutting down its duplicate later cuts the driver's
 * connection too.
 */
#include "kernel/odbc/odbc_link.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include <dirent.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

std::vector<OdbcOpenSocket> OdbcOpenSockets()
{
    std::vector<OdbcOpenSocket> sockets;
    DIR* dir = opendir("/proc/self/fd");
    if (!dir)
        return sockets;
    const int own = dirfd(dir);
    while (const dirent* entry = readdir(dir)) {
        char* end = nullptr;
        const long fd = std::strtol(entry->d_name, &end, 10);
        // "." and ".." hold no digits, so `end` stays at the name's start; the listing's own
        // descriptor appears here too.
        if (end == entry->d_name || *end != '\0' || fd == own || fd < 0)
            continue;
        struct stat info {};
        if (fstat(static_cast<int>(fd), &info) == 0 && S_ISSOCK(info.st_mode))
            sockets.push_back({static_cast<int>(fd), info.st_ino});
    }
    closedir(dir);
    return sockets;
}

int OdbcNewLink(const std::vector<OdbcOpenSocket>& before, const std::vector<OdbcOpenSocket>& after)
{
    int found = -1;
    for (const OdbcOpenSocket& s : after) {
        // Number and inode must both match: with {5, 100} before and {5, 200} after, descriptor 5
        // was reused and counts as new.
        if (std::find(before.begin(), before.end(), s) != before.end())
            continue;
        int type = 0;
        socklen_t length = sizeof(type);
        sockaddr_storage peer{};
        socklen_t peerLength = sizeof(peer);
        // Only a connected stream can be a link to a server.
        if (getsockopt(s.Fd, SOL_SOCKET, SO_TYPE, &type, &length) != 0 || type != SOCK_STREAM ||
            getpeername(s.Fd, reinterpret_cast<sockaddr*>(&peer), &peerLength) != 0)
            continue;
        // Another thread opened one too: which is the login's cannot be
        // told.
        if (found >= 0)
            return -1;
        found = s.Fd;
    }
    if (found < 0)
        return -1;
    // Duplicated before the inode is compared: `own` pins its socket, so the answer cannot go
    // stale afterwards.
    const int own = fcntl(found, F_DUPFD_CLOEXEC, 0);
    if (own < 0)
        return -1;
    // Still the socket the list saw (not closed and its number taken by
    // another meanwhile).
    struct stat info {};
    const auto it = std::find_if(after.begin(), after.end(), [&](const OdbcOpenSocket& s) { return s.Fd == found; });
    if (fstat(own, &info) != 0 || it == after.end() || info.st_ino != it->Inode) {
        close(own);
        return -1;
    }
    return own;
}

void OdbcLetGoOfLink(int fd) noexcept
{
    // Acts on the socket itself, where close() would drop only this duplicate; `fd` stays open for
    // the caller to close.
    if (fd >= 0)
        shutdown(fd, SHUT_RDWR);
}
