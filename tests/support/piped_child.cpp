/*
 * Starts a helper process with pipes on its standard input and output, and talks by lines with a
 * second run of the test binary. Send writes one command, Answer collects output in buffer_ until
 * a line with the prefix is whole, and the destructor ends the talk by closing the input. Each
 * process closes the pipe ends it does not use, because a reader sees the end only when the last
 * writing end is closed.
 */
#include "support/piped_child.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <stdexcept>

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testsupport {

PipedChild StartPipedChild(const std::function<void()>& inChild)
{
    int input[2], output[2];
    if (pipe(input) != 0)
        throw std::runtime_error("pipe");
    if (pipe(output) != 0) {
        close(input[0]);
        close(input[1]);
        throw std::runtime_error("pipe");
    }
    PipedChild child;
    child.pid = fork();
    if (child.pid == 0) {
        dup2(input[0], 0);
        dup2(output[1], 1);
        // Were the child to keep this writing end, it would never see the end of its own input.
        close(input[1]);
        close(output[0]);
        inChild();
        // _exit, unlike exit, runs no exit handlers and flushes no stdio buffers copied from the
        // parent.
        _exit(127);
    }
    close(input[0]);
    close(output[1]);
    child.input = input[1];
    child.output = output[0];
    return child;
}

TestBinaryChild::TestBinaryChild(const std::string& test,
                                 const std::vector<std::pair<std::string, std::string>>& environment,
                                 std::string prefix)
    : prefix_(std::move(prefix))
{
    const std::string filter = "--gtest_filter=" + test;
    child_ = StartPipedChild([&] {
        // The test runs whole there: this process's shard is not its own.
        unsetenv("GTEST_TOTAL_SHARDS");
        unsetenv("GTEST_SHARD_INDEX");
        for (const auto& [name, value] : environment)
            setenv(name.c_str(), value.c_str(), 1);
        // Runs the same binary again whatever its path. execl returns only on failure, and the
        // child then ends with 127.
        execl("/proc/self/exe", "test_binary_child", filter.c_str(), static_cast<char*>(nullptr));
    });
}

TestBinaryChild::~TestBinaryChild()
{
    // Its input ends, and its output is read to the end, so that it ends
    // of itself.
    close(child_.input);
    char chunk[4096];
    // Reading on keeps the child from blocking on a full pipe. The loop ends at the end of output,
    // or when 30 seconds pass without any.
    for (pollfd p{child_.output, POLLIN, 0}; poll(&p, 1, 30000) > 0 && read(child_.output, chunk, sizeof(chunk)) > 0;)
        ;
    close(child_.output);
    int status = 0;
    waitpid(child_.pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

void TestBinaryChild::Send(const std::string& command)
{
    const std::string line = command + "\n";
    EXPECT_EQ(write(child_.input, line.data(), line.size()), static_cast<ssize_t>(line.size()));
}

std::string TestBinaryChild::Answer()
{
    const auto start = std::chrono::steady_clock::now();
    for (;;) {
        // Lines without the prefix are dropped. With the prefix "> ", a buffer of "log\n> ok\npar"
        // gives "ok" and keeps "par" for the next read.
        for (std::size_t end; (end = buffer_.find('\n')) != std::string::npos;) {
            const std::string line = buffer_.substr(0, end);
            buffer_.erase(0, end + 1);
            if (line.rfind(prefix_, 0) == 0)
                return line.substr(prefix_.size());
        }
        pollfd p{child_.output, POLLIN, 0};
        // poll wakes at least once a second, so the limit of 30 seconds is noticed even when the
        // child is silent.
        if (SecondsSince(start) > 30 || poll(&p, 1, 1000) < 0)
            return {};
        char chunk[4096];
        if (p.revents) {
            const ssize_t n = read(child_.output, chunk, sizeof(chunk));
            if (n <= 0)
                return {};
            buffer_.append(chunk, static_cast<std::size_t>(n));
        }
    }
}

} // namespace testsupport
