#pragma once
// A helper process the test talks to line by line: a sqlite3 shell that
// holds a file, or the test binary run again.
#include <functional>
#include <string>
#include <utility>
#include <vector>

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

// The test binary run again in a process of its own, the test `test`
// (Suite.Name) alone, told by its environment (`environment` set there)
// to play its part: a second instance of the program, a link outside this
// process. Commands go to its input a line each; its answers are the lines
// of its output that begin with `prefix`. It ends when its input does,
// and a test fails when it ends otherwise than well.
class TestBinaryChild {
public:
    TestBinaryChild(const std::string& test, const std::vector<std::pair<std::string, std::string>>& environment,
                    std::string prefix);
    ~TestBinaryChild();
    TestBinaryChild(const TestBinaryChild&) = delete;
    TestBinaryChild& operator=(const TestBinaryChild&) = delete;

    void Send(const std::string& command);
    // The next answer, what follows the prefix; empty when none came
    // within half a minute.
    std::string Answer();

private:
    PipedChild child_;
    std::string prefix_;
    std::string buffer_;
};

} // namespace testsupport
