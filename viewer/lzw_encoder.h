#pragma once
// The LZW code of TIFF 6.0: 9 to 12-bit codes, most significant bit first,
// with the early change of code width that TIFF readers expect.
#include <cstddef>
#include <cstdint>
#include <vector>

class TGIS_LzwEncoder {
public:
    TGIS_LzwEncoder();

    // Starts a code stream with a Clear code.
    void Begin();
    void Encode(const std::uint8_t* data, std::size_t size);
    // Ends the stream: the pending prefix, EndOfInformation, zero bits to
    // the byte.
    void End();

    // Bytes coded so far; the caller takes them and clears the buffer.
    std::vector<std::uint8_t>& Output() { return out_; }

private:
    void putCode(int code);
    void reset();
    void countCode();

    static constexpr int kHashSize = 119001;
    std::vector<std::int32_t> keys_;
    std::vector<std::uint16_t> codes_;
    std::vector<std::uint8_t> out_;
    int prefix_ = -1;
    int next_ = 258;
    int width_ = 9;
    std::uint32_t bits_ = 0;
    int bitCount_ = 0;
};
