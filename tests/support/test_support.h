#pragma once
// Small helpers shared by all test binaries: temporary folders, the source
// tree, and running the independent tools that serve as oracles.
#include "harness/commands.h"

#include <functional>
#include <string>

namespace testsupport {

// Temporary folders and shell commands, shared with the benchmarks.
using harness::Run;
using harness::ShellQuote;
using harness::TempDir;

// A path inside the source tree (fixtures under tests/).
std::string SourcePath(const std::string& relative);

// Debian's python3, which has the oracle modules (shapely, pyshp, PIL ...).
std::string Python();
// Runs `script` (Python; `sys` imported, tests/support importable) with the
// path of a file holding `cases` as its argument; what it printed. A script
// that fails fails the test.
std::string RunPythonOnCases(const std::string& script, const std::string& cases);

std::string ReadFile(const std::string& path);
// md5sum's digest of the file, 32 upper-case hexadecimal digits; a failure
// of md5sum fails the test and gives an empty text.
std::string Md5Sum(const std::string& path);
void WriteFile(const std::string& path, const std::string& bytes);

// Runs `step` in a child process that, when the tests run as root (as CI
// runs them), first becomes the user nobody of group nogroup, so that a
// permission case means for root what it means for a user. Answers the
// step's result (0-254); 124 when it raised, -1 when the child could not
// drop its privileges or did not exit. The step reports through its result
// only: a failed check in the child is not seen by the test.
int RunUnprivileged(const std::function<int()>& step);

} // namespace testsupport
