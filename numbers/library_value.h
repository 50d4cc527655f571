// The library fallback of the number readers: the value of a word that
// neither decimal reader converts.
#ifndef DENDSUM_NUMBERS_LIBRARY_VALUE_H
#define DENDSUM_NUMBERS_LIBRARY_VALUE_H

#include <string>

// fast_float (or from_chars), which agrees with strtod when it takes the
// whole word without an error, except for the payload of a NaN; NaNs,
// hexadecimal numbers, a leading "+", trailing letters and everything else go
// to strtod on a copy of the word in spare. Out of line: the readers keep
// their own code inline and call this for the rare other words.
[[gnu::noinline]] double Library_value(const char* begin, const char* end, std::string& spare);

#endif
