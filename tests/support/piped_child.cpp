#include "support/piped_child.h"

#include <stdexcept>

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
        close(input[1]);
        close(output[0]);
        inChild();
        _exit(127);
    }
    close(input[0]);
    close(output[1]);
    child.input = input[1];
    child.output = output[0];
    return child;
}

} // namespace testsupport
