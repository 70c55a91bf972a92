#include "support/unprivileged.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <grp.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testsupport {

int RunUnprivileged(const std::function<int()>& step)
{
    // Looked up before the fork: the child of a threaded process may only
    // make plain system calls until it runs the step.
    const bool root = geteuid() == 0;
    const passwd* user = root ? getpwnam("nobody") : nullptr;
    const group* grp = root ? getgrnam("nogroup") : nullptr;
    if (root && (!user || !grp)) {
        ADD_FAILURE() << "the tests run as root and there is no user nobody or group nogroup";
        return -1;
    }
    const uid_t uid = user ? user->pw_uid : 0;
    const gid_t gid = grp ? grp->gr_gid : 0;
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child < 0) {
        ADD_FAILURE() << "fork failed: " << std::strerror(errno);
        return -1;
    }
    if (child == 0) {
        if (root && (setgroups(0, nullptr) != 0 || setresgid(gid, gid, gid) != 0 || setresuid(uid, uid, uid) != 0))
            _exit(255);
        // An exception must not unwind into the parent's copy of the test
        // runner: the step's failure is the child's exit code (124).
        int code = 124;
        try {
            code = step();
        } catch (...) {
        }
        std::fflush(nullptr);
        _exit(code & 0xFF);
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0)
        if (errno != EINTR)
            return -1;
    if (!WIFEXITED(status) || WEXITSTATUS(status) == 255)
        return -1;
    return WEXITSTATUS(status);
}

} // namespace testsupport
