#pragma once
// Hex and openssl helpers shared by the cipher tests.
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace ciphertest {

inline std::vector<uint8_t> FromHex(const std::string& hex)
{
    std::vector<uint8_t> bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return bytes;
}

template <typename Container>
std::string ToHex(const Container& bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (auto b : bytes) {
        hex += digits[static_cast<uint8_t>(b) >> 4];
        hex += digits[static_cast<uint8_t>(b) & 15];
    }
    return hex;
}

// Runs openssl on the given bytes (arguments before -in/-out, for example
// "enc -aes-192-cfb8 -K ... -iv ...") and answers its output as hex.
inline std::string OpensslHex(const std::string& inputHex, const std::string& arguments)
{
    testsupport::TempDir dir;
    const auto input = FromHex(inputHex);
    testsupport::WriteFile(dir.file("in"), std::string(input.begin(), input.end()));
    std::string err;
    const std::string command = "openssl " + arguments + " -in " + testsupport::ShellQuote(dir.file("in")) + " -out " +
                                testsupport::ShellQuote(dir.file("out"));
    EXPECT_EQ(testsupport::Run(command, nullptr, &err), 0) << command << "\n" << err;
    return ToHex(testsupport::ReadFile(dir.file("out")));
}

} // namespace ciphertest
