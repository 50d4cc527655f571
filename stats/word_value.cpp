#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <system_error>

#include "stats/stats.h"

namespace {

// Powers of ten that a double holds exactly.
constexpr double exact_powers_of_ten[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                          1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                          1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

constexpr std::uint64_t exact_integer_limit = std::uint64_t{1} << 53;

// A plain decimal such as "-12.3456": an optional sign, digits, an optional
// point and digits, nothing else. When its digits form an integer that a
// double holds exactly and at most 22 of them follow the point, one correctly
// rounded division gives the same double as strtod.
bool Plain_decimal(const char* begin, const char* end, double& value)
{
    const char* p = begin;
    const bool negative = p != end && *p == '-';
    if (p != end && (*p == '-' || *p == '+')) {
        ++p;
    }
    std::uint64_t mantissa = 0;
    int digits = 0;
    int decimals = 0;
    bool point = false;
    for (; p != end; ++p) {
        const unsigned digit = static_cast<unsigned char>(*p) - '0';
        if (digit < 10) {
            if (++digits > 19) {
                return false;
            }
            mantissa = mantissa * 10 + digit;
            decimals += point ? 1 : 0;
        } else if (*p == '.' && !point) {
            point = true;
        } else {
            return false;
        }
    }
    if (digits == 0 || mantissa > exact_integer_limit || decimals > 22) {
        return false;
    }
    const double magnitude = static_cast<double>(mantissa) / exact_powers_of_ten[decimals];
    value = negative ? -magnitude : magnitude;
    return true;
}

} // namespace

double Word_value(const char* begin, const char* end, std::string& spare)
{
    double value = 0.0;
    if (Plain_decimal(begin, end, value)) {
        return value;
    }
    // from_chars agrees with strtod when it takes the whole word without an
    // error, except for the payload of a NaN, so NaNs are left to strtod too.
    const std::from_chars_result parsed = std::from_chars(begin, end, value);
    if (parsed.ec == std::errc() && parsed.ptr == end && !std::isnan(value)) {
        return value;
    }
    spare.assign(begin, end);
    return std::strtod(spare.c_str(), nullptr);
}
