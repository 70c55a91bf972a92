#pragma once
// Byte arrays as lower-case hexadecimal text and back, as the geometry tests
// compare binary records with other programs' output.
#include <cstdint>
#include <string>
#include <vector>

namespace hexbytes {

using Bytes = std::vector<std::uint8_t>;

inline std::string Hex(const Bytes& b)
{
    static const char* digits = "0123456789abcdef";
    std::string s;
    for (std::uint8_t c : b) {
        s += digits[c >> 4];
        s += digits[c & 15];
    }
    return s;
}

inline Bytes Unhex(const std::string& s)
{
    Bytes b;
    for (std::size_t i = 0; i + 1 < s.size(); i += 2)
        b.push_back(static_cast<std::uint8_t>(std::stoi(s.substr(i, 2), nullptr, 16)));
    return b;
}

} // namespace hexbytes
