#include "support/test_support.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <cerrno>
#include <grp.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testsupport {

std::string SourcePath(const std::string& relative)
{
    return (std::filesystem::path(GEVRA_SOURCE_DIR) / relative).string();
}

std::string Python()
{
    const char* env = std::getenv("GEVRA_PYTHON");
    return env && *env ? env : "/usr/bin/python3";
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void WriteFile(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out)
        throw std::runtime_error("cannot write " + path);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string RunPythonOnCases(const std::string& script, const std::string& cases)
{
    TempDir dir;
    WriteFile(dir.file("cases.txt"), cases);
    WriteFile(dir.file("check.py"),
              "import sys\nsys.path.insert(0, " + ShellQuote(SourcePath("tests/support")) + ")\n" + script);
    std::string out, err;
    const int status = Run(Python() + " " + dir.file("check.py") + " " + dir.file("cases.txt"), &out, &err);
    if (status != 0)
        ADD_FAILURE() << "the script exited with " << status << ": " << err;
    return out;
}

std::string Md5Sum(const std::string& path)
{
    std::string out, err;
    const int status = Run("md5sum " + ShellQuote(path), &out, &err);
    if (status != 0 || out.size() < 32 || out.find_first_not_of("0123456789abcdef") < 32) {
        ADD_FAILURE() << "md5sum " << path << " exited with " << status << ": " << err;
        return {};
    }
    std::string hex = out.substr(0, 32);
    for (char& c : hex)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return hex;
}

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
