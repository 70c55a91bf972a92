#pragma once
// Small helpers shared by all test binaries: temporary folders, the source
// tree, and running the independent tools that serve as oracles.
#include <filesystem>
#include <string>

namespace testsupport {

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

// A path inside the source tree (fixtures under tests/).
std::string SourcePath(const std::string& relative);

// Debian's python3, which has the oracle modules (shapely, pyshp, PIL ...).
std::string Python();

// Runs a shell command; returns its exit status and stores what it printed on
// standard output (standard error is kept apart, in *err when given).
int Run(const std::string& command, std::string* out = nullptr, std::string* err = nullptr);

// Quotes a text for the shell.
std::string ShellQuote(const std::string& text);

std::string ReadFile(const std::string& path);
// md5sum's digest of the file, 32 upper-case hexadecimal digits; a failure
// of md5sum fails the test and gives an empty text.
std::string Md5Sum(const std::string& path);
void WriteFile(const std::string& path, const std::string& bytes);

} // namespace testsupport
