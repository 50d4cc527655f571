// The constants every number reader shares: the powers of ten and the
// integers a double holds exactly, and the byte helpers of the readers that
// take a word's bytes as one 64-bit integer.
#ifndef DENDSUM_NUMBERS_DECIMAL_CONSTANTS_H
#define DENDSUM_NUMBERS_DECIMAL_CONSTANTS_H

#include <cstdint>

// Powers of ten that a double holds exactly.
inline constexpr double exact_powers_of_ten[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                                 1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// Integers up to this one a double holds exactly.
inline constexpr std::uint64_t exact_integer_limit = std::uint64_t{1} << 53;

// byte in each of the eight bytes of a 64-bit integer.
constexpr std::uint64_t Repeated_byte(std::uint64_t byte)
{
    return byte * 0x0101010101010101ULL;
}

// Bit 8i+7 is set for the lowest byte i of chunk that equals byte (bits above
// it may be set spuriously).
constexpr std::uint64_t Lowest_byte_equal(std::uint64_t chunk, unsigned char byte)
{
    const std::uint64_t x = chunk ^ Repeated_byte(byte);
    return (x - Repeated_byte(0x01)) & ~x & Repeated_byte(0x80);
}

#endif
