#pragma once
// Helpers that both the tests and the benchmarks build on; nothing here is
// part of the program.
//
// Temporary folders and shell commands.
#include <filesystem>
#include <string>

namespace harness {

// A fresh folder under the system's temporary folder, removed with its
// contents when the object goes.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::string file(const std::string& name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

// Runs a shell command; returns its exit status and stores what it printed on
// standard output (standard error is kept apart, in *err when given).
int Run(const std::string& command, std::string* out = nullptr, std::string* err = nullptr);

// Quotes a text for the shell.
std::string ShellQuote(const std::string& text);

} // namespace harness
