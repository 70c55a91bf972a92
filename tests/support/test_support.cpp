/*
 * Gives tests their file access, their Python scripts and an MD5 sum taken by another program. The
 * script runners differ in where the script comes from: a text with one cases file, a text in the
 * caller's folder, or a file in tests/support. A failing command is added as a test failure and
 * does not throw, so the caller goes on with whatever was printed; files that cannot be opened do
 * throw.
 */
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace testsupport {

std::string SourcePath(const std::string& relative)
{
    return (std::filesystem::path(GEVRA_SOURCE_DIR) / relative).string();
}

std::string Python()
{
    const char* env = std::getenv("GEVRA_PYTHON");
    // A variable that is set but empty counts as unset.
    return env && *env ? env : "/usr/bin/python3";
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

std::string RunPythonOnCases(const std::string& script, const std::string& cases)
{
    TempDir dir;
    WriteFile(dir.file("cases.txt"), cases);
    // The lines put in front import sys and let the script import modules from tests/support. It
    // finds the cases file as sys.argv[1].
    WriteFile(dir.file("check.py"),
              "import sys\nsys.path.insert(0, " + ShellQuote(SourcePath("tests/support")) + ")\n" + script);
    std::string out, err;
    const int status = Run(Python() + " " + dir.file("check.py") + " " + dir.file("cases.txt"), &out, &err);
    if (status != 0)
        ADD_FAILURE() << "the script exited with " << status << ": " << err;
    return out;
}

namespace {

std::string RunPythonFile(const std::string& file, std::initializer_list<std::string> arguments)
{
    std::string command = Python() + " " + ShellQuote(file);
    for (const std::string& a : arguments)
        command += " " + ShellQuote(a);
    std::string out, err;
    const int status = Run(command, &out, &err);
    if (status != 0)
        ADD_FAILURE() << "the script exited with " << status << ": " << err;
    return out;
}

} // namespace

std::string RunPythonIn(const TempDir& dir, const std::string& script, std::initializer_list<std::string> arguments)
{
    // The folder is the caller's, so what the script writes there outlasts the run; a second call
    // overwrites script.py.
    const std::string file = dir.file("script.py");
    WriteFile(file, script);
    return RunPythonFile(file, arguments);
}

std::string RunSupportScript(const std::string& name, std::initializer_list<std::string> arguments)
{
    return RunPythonFile(SourcePath("tests/support/" + name), arguments);
}

std::string Md5Sum(const std::string& path)
{
    std::string out, err;
    const int status = Run("md5sum " + ShellQuote(path), &out, &err);
    // The first 32 characters have to be hex digits. When all of the output is, find_first_not_of
    // gives npos, which is not below 32. md5sum puts a backslash before the sum when it escapes
    // the file name, and that is reported as a failure.
    if (status != 0 || out.size() < 32 || out.find_first_not_of("0123456789abcdef") < 32) {
        ADD_FAILURE() << "md5sum " << path << " exited with " << status << ": " << err;
        return {};
    }
    std::string hex = out.substr(0, 32);
    // The sum is returned in capitals, while md5sum prints small letters.
    for (char& c : hex)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return hex;
}

} // namespace testsupport
