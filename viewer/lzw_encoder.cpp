/*
 * Turns a byte stream into LZW codes collected in out_. Begin comes first, since it empties the
 * table and the bit buffer and writes the Clear code. Encode may then take the data in pieces of
 * any size, because prefix_ carries the unfinished match from one call to the next, and End writes
 * that match out. countCode follows each prefix code, so that width_ keeps step with the reader's
 * table.
 */
#include "viewer/lzw_encoder.h"

#include <algorithm>

namespace {
constexpr int kClear = 256;
constexpr int kEndOfInformation = 257;
constexpr int kFirstCode = 258;
constexpr int kLastCode = 4094;
} // namespace

TGIS_LzwEncoder::TGIS_LzwEncoder() : keys_(kHashSize, -1), codes_(kHashSize, 0) {}

void TGIS_LzwEncoder::reset()
{
    std::fill(keys_.begin(), keys_.end(), -1);
    next_ = kFirstCode;
    width_ = 9;
}

void TGIS_LzwEncoder::putCode(int code)
{
    bits_ = (bits_ << width_) | static_cast<std::uint32_t>(code);
    bitCount_ += width_;
    while (bitCount_ >= 8) {
        bitCount_ -= 8;
        out_.push_back(static_cast<std::uint8_t>(bits_ >> bitCount_));
    }
    bits_ &= (1u << bitCount_) - 1;
}

// The code just used takes the next free code; a full table starts over.
// Readers add their entry one code later, so the width grows once the next
// free code passes the largest code of the current width.
void TGIS_LzwEncoder::countCode()
{
    ++next_;
    if (next_ == kLastCode) {
        putCode(kClear);
        reset();
    } else if (next_ > (1 << width_) - 1) {
        ++width_;
    }
}

void TGIS_LzwEncoder::Begin()
{
    reset();
    prefix_ = -1;
    bits_ = 0;
    bitCount_ = 0;
    putCode(kClear);
}

void TGIS_LzwEncoder::Encode(const std::uint8_t* data, std::size_t size)
{
    for (std::size_t i = 0; i < size; ++i) {
        const int c = data[i];
        if (prefix_ < 0) {
            prefix_ = c;
            continue;
        }
        const std::int32_t key = (c << 12) | prefix_;
        int slot = (c << 8) ^ prefix_;
        // The first slot is at most 0xFFFF and so inside kHashSize. Slot 0 needs its own step,
        // because a step of kHashSize would wrap back to slot 0 forever.
        const int step = slot == 0 ? 1 : kHashSize - slot;
        bool found = false;
        while (keys_[slot] >= 0) {
            if (keys_[slot] == key) {
                found = true;
                break;
            }
            slot -= step;
            if (slot < 0)
                slot += kHashSize;
        }
        if (found) {
            prefix_ = codes_[slot];
            continue;
        }
        putCode(prefix_);
        keys_[slot] = key;
        codes_[slot] = static_cast<std::uint16_t>(next_);
        prefix_ = c;
        countCode();
    }
}

void TGIS_LzwEncoder::End()
{
    if (prefix_ >= 0) {
        putCode(prefix_);
        // The reader counts this code too: if next_ goes from 511 to 512 here, EndOfInformation
        // must already be written in 10 bits.
        countCode();
        prefix_ = -1;
    }
    putCode(kEndOfInformation);
    if (bitCount_ > 0) {
        out_.push_back(static_cast<std::uint8_t>(bits_ << (8 - bitCount_)));
        bits_ = 0;
        bitCount_ = 0;
    }
}
