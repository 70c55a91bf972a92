/*
 * Runs shell commands with their output caught in files of a temporary folder, which lives only as
 * long as the call.
 */
#include "harness/commands.h"

#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <sys/wait.h>

namespace harness {

namespace {

std::string Contents(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

} // namespace

TempDir::TempDir()
{
    std::random_device rd;
    std::mt19937_64 gen(rd());
    // A name already taken makes create_directory return false and another is drawn; other errors
    // throw at once.
    for (int attempt = 0; attempt < 100; ++attempt) {
        auto candidate = std::filesystem::temp_directory_path() / ("gevra-test-" + std::to_string(gen()));
        if (std::filesystem::create_directory(candidate)) {
            path_ = candidate;
            return;
        }
    }
    throw std::runtime_error("cannot create a temporary folder");
}

TempDir::~TempDir()
{
    std::error_code ec;
    // The error_code overload reports failure without throwing, which a destructor must not do.
    std::filesystem::remove_all(path_, ec);
}

std::string ShellQuote(const std::string& text)
{
    std::string quoted = "'";
    for (char c : text) {
        // A single quote cannot stand inside single quotes, so the text is closed, an escaped
        // quote added and the text reopened: a'b becomes 'a'\''b'.
        if (c == '\'')
            quoted += "'\\''";
        else
            quoted += c;
    }
    return quoted + "'";
}

int Run(const std::string& command, std::string* out, std::string* err)
{
    TempDir tmp;
    const std::string outFile = tmp.file("stdout");
    const std::string errFile = tmp.file("stderr");
    // The parentheses make the redirections cover a whole compound command, not just its last
    // part.
    const std::string full = "(" + command + ") >" + ShellQuote(outFile) + " 2>" + ShellQuote(errFile) + " </dev/null";
    const int status = std::system(full.c_str());
    if (out)
        *out = Contents(outFile);
    if (err)
        *err = Contents(errFile);
    if (status == -1)
        return -1;
    // A death by signal is returned as 128 plus its number, so signal 9 gives 137.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

} // namespace harness
