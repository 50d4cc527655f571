// The arithmetic steps of the statistics, shared by the reference sums and
// the plain lanes: every sum kept in single precision, and the NaN of an
// invalid operation made the one x86-64 gives.
#ifndef DENDSUM_STATS_FLOAT_STEPS_H
#define DENDSUM_STATS_FLOAT_STEPS_H

#include <cmath>

// An invalid operation (zero divided by zero, infinity less infinity, the
// square root of a negative number) gives the processor's default NaN:
// negative on x86-64, positive on 64-bit ARM and most others, and summaries
// print the sign. A NaN operand gives that NaN on both. Elsewhere than on
// x86-64 the NaN of an invalid operation is made x86-64's, so that a table
// has the same summary on every processor.
#if defined(__x86_64__) || defined(__i386__)
constexpr bool default_nan_is_negative = true;
#else
constexpr bool default_nan_is_negative = false;
#endif

// The result of an operation as x86-64 gives it, given whether any operand
// was a NaN. The sign is set on the NaN the operation gave, and the result
// passes through a volatile variable: the compiler takes the sign of a NaN
// as free to change, and would otherwise fold the negation into the
// arithmetic that follows (a sum with -(d * d) becomes a difference, which
// keeps the NaN's sign).
template <typename Number>
Number As_on_x86(Number result, bool nan_operand)
{
    if constexpr (!default_nan_is_negative) {
        if (std::isnan(result) && !nan_operand) {
            volatile Number negative = std::copysign(result, Number{-1});
            return negative;
        }
    }
    return result;
}

template <typename Number>
Number Square_root(Number x)
{
    return As_on_x86(std::sqrt(x), std::isnan(x));
}

inline double Difference(double a, double b)
{
    return As_on_x86(a - b, std::isnan(a) || std::isnan(b));
}

// Every sum is kept in single precision; each update is evaluated in double
// and rounded when stored. A sum that is a NaN stays that NaN: of two NaN
// operands the hardware keeps the first, and the compiler may swap the
// operands of an addition, so the sign printed would depend on the build.
inline float Add(float accumulator, double term)
{
    if (std::isnan(accumulator)) {
        return accumulator;
    }
    return static_cast<float>(As_on_x86(static_cast<double>(accumulator) + term, std::isnan(term)));
}

inline float Divide(float total, int count)
{
    return static_cast<float>(As_on_x86(static_cast<double>(total) / static_cast<double>(count), std::isnan(total)));
}

inline float Deviation_two_pass(float squared_deviations, int count)
{
    return Square_root(Divide(squared_deviations, count));
}

inline float Deviation_one_pass(float squares, float mean, int count)
{
    const float mean_of_squares = Divide(squares, count);
    const double m = mean;
    return Square_root(static_cast<float>(Difference(mean_of_squares, m * m)));
}

#endif
