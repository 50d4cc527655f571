// Eight decimal digits at once, for the formatters of the summary's fields.
#ifndef DENDSUM_RUN_OUTPUT_EIGHT_DIGITS_H
#define DENDSUM_RUN_OUTPUT_EIGHT_DIGITS_H

#include <cstdint>

// The eight decimal digits of n (below 10^8), zeros in front, as the eight
// bytes of a word in memory order: four digits at a time, then two, then one,
// each step one multiplication for all of them.
inline std::uint64_t Eight_digits(std::uint32_t n)
{
    std::uint64_t lanes = n / 10000 | std::uint64_t{n % 10000} << 32;
    const std::uint64_t hundreds = ((lanes * 10486) >> 20) & 0x0000007F0000007FULL;
    lanes = hundreds | (lanes - hundreds * 100) << 16;
    const std::uint64_t tens = ((lanes * 103) >> 10) & 0x000F000F000F000FULL;
    lanes = tens | (lanes - tens * 10) << 8;
    return lanes | 0x3030303030303030ULL;
}

#endif
