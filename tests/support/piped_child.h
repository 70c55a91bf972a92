#pragma once
// A helper process the test talks to line by line: a sqlite3 shell that
// holds a file, or a second instance of the test binary.
#include <functional>

#include <sys/types.h>

namespace testsupport {

struct PipedChild {
    pid_t pid = 0;
    int input = -1;  // the child's standard input, written here
    int output = -1; // the child's standard output, read here
};

// Forks a child whose standard input and output are pipes of this process.
// `inChild` runs in the child once the pipes stand and must exec; a child
// that comes back from it ends with 127. Throws when the pipes cannot be
// made.
PipedChild StartPipedChild(const std::function<void()>& inChild);

} // namespace testsupport
