// The library fallback of the number readers, built for every processor.
#include "numbers/library_value.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>
#include <system_error>

#ifdef DENDSUM_HAVE_FAST_FLOAT
#include <fast_float/fast_float.h>
#endif

double Library_value(const char* begin, const char* end, std::string& spare)
{
    double value = 0.0;
#ifdef DENDSUM_HAVE_FAST_FLOAT
    const fast_float::from_chars_result parsed = fast_float::from_chars(begin, end, value);
#else
    const std::from_chars_result parsed = std::from_chars(begin, end, value);
#endif
    // A range error also fails this test, so a word such as 1e999 reported that way still becomes
    // infinity through strtod.
    if (parsed.ec == std::errc() && parsed.ptr == end && !std::isnan(value)) {
        return value;
    }
    // strtod takes no end pointer and needs a terminating null, hence the copy; the caller's
    // string can keep its capacity between calls.
    spare.assign(begin, end);
    return std::strtod(spare.c_str(), nullptr);
}
