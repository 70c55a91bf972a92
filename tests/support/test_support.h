#pragma once
// Small helpers shared by all test binaries: temporary folders, the source
// tree, and running the independent tools that serve as oracles.
#include "harness/commands.h"

#include <chrono>
#include <initializer_list>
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
// Runs `script` (Python), written into `dir`, with `arguments` (each quoted
// here); what it printed. A script that fails fails the test.
std::string RunPythonIn(const TempDir& dir, const std::string& script, std::initializer_list<std::string> arguments);
// Runs the script `name` of tests/support with `arguments` (each quoted
// here); what it printed. A script that fails fails the test.
std::string RunSupportScript(const std::string& name, std::initializer_list<std::string> arguments);

std::string ReadFile(const std::string& path);
// md5sum's digest of the file, 32 upper-case hexadecimal digits; a failure
// of md5sum fails the test and gives an empty text.
std::string Md5Sum(const std::string& path);
void WriteFile(const std::string& path, const std::string& bytes);

// Seconds of the steady clock since `start`: how long a wait the test
// stopped took.
inline double SecondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

} // namespace testsupport
