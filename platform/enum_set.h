#pragma once
// A set of values of a plain enumeration, bit n for ordinal n; the stored
// bits are what configuration files and ordinals of the design use.
#include <cstdint>
#include <initializer_list>

template <class E, class Bits = std::uint32_t>
class EnumSet {
public:
    constexpr EnumSet() = default;
    constexpr EnumSet(std::initializer_list<E> values)
    {
        for (E v : values)
            Include(v);
    }
    static constexpr EnumSet FromBits(Bits bits)
    {
        EnumSet s;
        s.bits_ = bits;
        return s;
    }
    constexpr Bits ToBits() const { return bits_; }
    constexpr bool Contains(E v) const { return (bits_ & Bit(v)) != 0; }
    constexpr EnumSet& Include(E v)
    {
        bits_ = static_cast<Bits>(bits_ | Bit(v));
        return *this;
    }
    constexpr EnumSet& Exclude(E v)
    {
        bits_ = static_cast<Bits>(bits_ & ~Bit(v));
        return *this;
    }
    constexpr bool Empty() const { return bits_ == 0; }
    constexpr EnumSet operator|(EnumSet o) const { return FromBits(static_cast<Bits>(bits_ | o.bits_)); }
    constexpr EnumSet operator&(EnumSet o) const { return FromBits(static_cast<Bits>(bits_ & o.bits_)); }
    constexpr bool operator==(const EnumSet&) const = default;

private:
    static constexpr Bits Bit(E v) { return static_cast<Bits>(Bits(1) << static_cast<unsigned>(v)); }
    Bits bits_ = 0;
};
