// The value of a decimal too long for one correctly rounded operation: the
// nearest double to its mantissa times a power of ten, by fast_float's
// Eisel-Lemire step, which the number readers of every instruction set
// inline.
#ifndef DENDSUM_NUMBERS_NEAREST_DOUBLE_H
#define DENDSUM_NUMBERS_NEAREST_DOUBLE_H

#include <cstdint>

#ifdef DENDSUM_HAVE_FAST_FLOAT
#include <fast_float/fast_float.h>
#endif

#ifdef DENDSUM_HAVE_FAST_FLOAT
// fast_float's approximation of mantissa times five to the power q (within
// its table's range), the mantissa's leading bit at the top: the product
// with the table's first 64 bits, and the second 64 bits' share added where
// the first product leaves the result in doubt. The same product as
// fast_float's, without its branch: for the digits "%.17g" and "%.18e" write,
// which lie next to a double, the doubt is as likely as not, and the branch
// was mispredicted at every other word.
[[gnu::always_inline]] inline fast_float::value128 Power_product(std::int64_t q, std::uint64_t mantissa)
{
    const int index = 2 * static_cast<int>(q - fast_float::powers::smallest_power_of_five);
    fast_float::value128 first =
        fast_float::full_multiplication(mantissa, fast_float::powers::power_of_five_128[index]);
    const fast_float::value128 second =
        fast_float::full_multiplication(mantissa, fast_float::powers::power_of_five_128[index + 1]);
    // In doubt where the bits below the double's and its rounding bit are all
    // ones: then, and only then, their number plus one has the next bit set.
    constexpr int kept_bits = fast_float::binary_format<double>::mantissa_explicit_bits() + 3;
    constexpr std::uint64_t precision_mask = ~std::uint64_t{0} >> kept_bits;
    const std::uint64_t in_doubt = ((first.high & precision_mask) + 1) >> (64 - kept_bits);
    const std::uint64_t share = second.high & (0 - in_doubt);
    std::uint64_t low;
    first.high += __builtin_add_overflow(first.low, share, &low) ? 1 : 0;
    first.low = low;
    return first;
}

// fast_float's compute_float over Power_product, line for line.
[[gnu::always_inline]] inline fast_float::adjusted_mantissa Rounded_mantissa(std::int64_t q, std::uint64_t w)
{
    using binary = fast_float::binary_format<double>;
    fast_float::adjusted_mantissa answer;
    if (w == 0 || q < binary::smallest_power_of_ten()) {
        answer.power2 = 0;
        answer.mantissa = 0;
        return answer;
    }
    if (q > binary::largest_power_of_ten()) {
        answer.power2 = binary::infinite_power();
        answer.mantissa = 0;
        return answer;
    }
    const int lz = fast_float::leading_zeroes(w);
    w <<= lz;
    const fast_float::value128 product = Power_product(q, w);
    if (product.low == ~std::uint64_t{0} && !(q >= -27 && q <= 55)) {
        return fast_float::compute_error_scaled<binary>(q, product.high, lz);
    }
    const int upperbit = static_cast<int>(product.high >> 63);
    const int shift = upperbit + 64 - binary::mantissa_explicit_bits() - 3;
    answer.mantissa = product.high >> shift;
    answer.power2 = static_cast<std::int32_t>(fast_float::detail::power(static_cast<std::int32_t>(q)) + upperbit - lz -
                                              binary::minimum_exponent());
    if (answer.power2 <= 0) {
        if (-answer.power2 + 1 >= 64) {
            answer.power2 = 0;
            answer.mantissa = 0;
            return answer;
        }
        answer.mantissa >>= -answer.power2 + 1;
        answer.mantissa += (answer.mantissa & 1);
        answer.mantissa >>= 1;
        answer.power2 = answer.mantissa < (std::uint64_t{1} << binary::mantissa_explicit_bits()) ? 0 : 1;
        return answer;
    }
    if (product.low <= 1 && q >= binary::min_exponent_round_to_even() && q <= binary::max_exponent_round_to_even() &&
        (answer.mantissa & 3) == 1) {
        if ((answer.mantissa << shift) == product.high) {
            answer.mantissa &= ~std::uint64_t{1};
        }
    }
    answer.mantissa += (answer.mantissa & 1);
    answer.mantissa >>= 1;
    if (answer.mantissa >= (std::uint64_t{2} << binary::mantissa_explicit_bits())) {
        answer.mantissa = std::uint64_t{1} << binary::mantissa_explicit_bits();
        answer.power2++;
    }
    answer.mantissa &= ~(std::uint64_t{1} << binary::mantissa_explicit_bits());
    if (answer.power2 >= binary::infinite_power()) {
        answer.power2 = binary::infinite_power();
        answer.mantissa = 0;
    }
    return answer;
}
#endif

// mantissa times ten to the power, rounded to the nearest double, ties to
// even, as strtod rounds it, and negative where asked. The step gives the
// correctly rounded double or says that it cannot, for one in a great many
// mantissas next to a tie; then, and always in a build without fast_float,
// false, and the word goes to the library.
[[gnu::always_inline]] inline bool Nearest_double(std::uint64_t mantissa, int power, bool negative, double& value)
{
#ifdef DENDSUM_HAVE_FAST_FLOAT
    const fast_float::adjusted_mantissa rounded = Rounded_mantissa(power, mantissa);
    if (rounded.power2 < 0) {
        return false;
    }
    fast_float::to_float(negative, rounded, value);
    return true;
#else
    static_cast<void>(mantissa);
    static_cast<void>(power);
    static_cast<void>(negative);
    static_cast<void>(value);
    return false;
#endif
}

#endif
