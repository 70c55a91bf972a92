#include "support/test_support.h"

#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <sys/wait.h>

namespace testsupport {

TempDir::TempDir()
{
    std::random_device rd;
    std::mt19937_64 gen(rd());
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
    std::filesystem::remove_all(path_, ec);
}

std::string SourcePath(const std::string& relative)
{
    return (std::filesystem::path(GEVRA_SOURCE_DIR) / relative).string();
}

std::string Python()
{
    const char* env = std::getenv("GEVRA_PYTHON");
    return env && *env ? env : "/usr/bin/python3";
}

std::string ShellQuote(const std::string& text)
{
    std::string quoted = "'";
    for (char c : text) {
        if (c == '\'')
            quoted += "'\\''";
        else
            quoted += c;
    }
    return quoted + "'";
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

int Run(const std::string& command, std::string* out, std::string* err)
{
    TempDir tmp;
    const std::string outFile = tmp.file("stdout");
    const std::string errFile = tmp.file("stderr");
    const std::string full = "(" + command + ") >" + ShellQuote(outFile) + " 2>" + ShellQuote(errFile) + " </dev/null";
    const int status = std::system(full.c_str());
    if (out)
        *out = ReadFile(outFile);
    if (err)
        *err = ReadFile(errFile);
    if (status == -1)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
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

} // namespace testsupport
