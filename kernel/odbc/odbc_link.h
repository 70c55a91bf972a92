#pragma once
// The socket of a connection's link to its server. A driver keeps it to
// itself, but a given-up wait must let go of it: closed (shut down), the
// link tells the server, or a pooler between, that the program is gone,
// and the server ends the session's transaction as soon as it reads from
// it, whatever process serves the session by then. The socket is found
// as the one socket that the driver's login opened: the sockets of the
// process are listed before and after it, and a login that is not the
// only one to open a socket meanwhile finds none, never another's.
#include <sys/types.h>

#include <vector>

struct OdbcOpenSocket {
    int Fd = -1;
    ino_t Inode = 0;
    bool operator==(const OdbcOpenSocket&) const = default;
};

// The sockets the process has open.
std::vector<OdbcOpenSocket> OdbcOpenSockets();

// The one connected stream socket of `after` that `before` lacks, as a
// descriptor of the caller's own (a duplicate, closed on exec, which
// stays the link's however the driver's own descriptor is closed and its
// number used again); -1 when there is none, or more than one.
int OdbcNewLink(const std::vector<OdbcOpenSocket>& before, const std::vector<OdbcOpenSocket>& after);

// Shuts the link down both ways (`fd` from OdbcNewLink; -1 does nothing):
// the peer reads its end at once, and a call of the driver waiting on it
// returns.
void OdbcLetGoOfLink(int fd) noexcept;
