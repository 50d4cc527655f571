// A field of the summary line as "%07.03f" writes it, in integer arithmetic,
// for every formatter of the line and every version of the usual line.
// Contract: Thousandths rounds a double's exact binary value to thousandths,
// to the nearest with a tie to even, as printf does; Float_thousandths gives
// the same for a float; Place_digits lays out a field of at most eight digits
// of thousandths as "%07.03f" does. The vector versions of the usual line
// round each lane as Thousandths does and lay out digits as Place_digits does.
// Standard C++ only.
#ifndef DENDSUM_RUN_OUTPUT_GENERIC_FIELD_DIGITS_H
#define DENDSUM_RUN_OUTPUT_GENERIC_FIELD_DIGITS_H

#include <cmath>
#include <cstdint>
#include <cstring>

// The narrowest a field is: a sign or a digit, two digits, the point and
// three decimals.
constexpr int field_width = 7;

constexpr std::uint64_t below_eight_digits = 100000000;

// The magnitude of value in thousandths, rounded to the nearest, a tie to
// even, as printf rounds the exact binary value. False when it is not finite
// or too large for this (2^52 or more).
inline bool Thousandths(double value, std::uint64_t& thousandths)
{
    std::uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    const int exponent = static_cast<int>((bits >> 52) & 0x7FF);
    if (exponent == 0) {
        // Zero or subnormal: far below half a thousandth.
        thousandths = 0;
        return true;
    }
    // The value is mantissa / 2^shift.
    const int shift = 1075 - exponent;
    if (exponent == 0x7FF || shift <= 0) {
        return false;
    }
    if (shift >= 64) {
        // Below 2^-11, less than half a thousandth.
        thousandths = 0;
        return true;
    }
    const std::uint64_t mantissa = (bits & ((std::uint64_t{1} << 52) - 1)) | (std::uint64_t{1} << 52);
    const std::uint64_t scaled = mantissa * 1000;  // below 2^63
    const std::uint64_t truncated = scaled >> shift;
    const std::uint64_t rest = scaled & ((std::uint64_t{1} << shift) - 1);
    const std::uint64_t half = std::uint64_t{1} << (shift - 1);
    // Without a branch: whether to round up is as good as random.
    const std::uint64_t up = static_cast<std::uint64_t>(rest > half) |
                             (static_cast<std::uint64_t>(rest == half) & truncated & 1);
    thousandths = truncated + up;
    return true;
}

// The magnitude of a statistic, a float, in thousandths: its value times
// 1000 needs at most 24 + 10 bits, so the product in double is exact, and
// rounding it to an integer, to the nearest with ties to even, gives them.
// False when it is not below 10^15 thousandths.
inline bool Float_thousandths(float value, std::uint64_t& thousandths)
{
    const double scaled = std::fabs(static_cast<double>(value) * 1000.0);
    if (!(scaled < 1e15)) {
        return false;
    }
    // Below 2^52, adding and taking away 2^52 rounds to an integer.
    const double two_to_52 = 4503599627370496.0;
    thousandths = static_cast<std::uint64_t>(static_cast<std::int64_t>((scaled + two_to_52) - two_to_52));
    return true;
}

// Writes the field of the eight digits of a magnitude in thousandths, as
// Eight_digits gives them, after its sign at at and returns the end: five
// whole digits and three decimals, the zeros in front beyond least_digits
// shifted out. Up to eight bytes past the end may be written.
inline char* Place_digits(char* at, int least_digits, std::uint64_t digits)
{
    const std::uint64_t nonzero = (digits & 0x0F0F0F0F0F0F0F0FULL) | (std::uint64_t{1} << 40);
    const int zeros = __builtin_ctzll(nonzero) / 8;
    const int dropped = zeros < 5 - least_digits ? zeros : 5 - least_digits;
    const std::uint64_t whole = digits >> (8 * dropped);
    std::memcpy(at, &whole, sizeof whole);
    at += 5 - dropped;
    const std::uint32_t decimals = static_cast<std::uint32_t>('.') | static_cast<std::uint32_t>(digits >> 40) << 8;
    std::memcpy(at, &decimals, sizeof decimals);
    return at + 4;
}

// The whole digits a field has at least, zeros in front, to fill the
// field's width with its sign, the point and three decimals.
constexpr int Least_whole_digits(bool negative)
{
    return field_width - 4 - (negative ? 1 : 0);
}

#endif
