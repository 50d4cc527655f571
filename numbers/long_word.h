// What the vector readers find out about a long word (17 to 32 characters,
// as "%.17g" and "%.18e" write doubles) before they read it, and what they
// read of it: numbers/generic/long_words.h's algorithm and the primitives
// of each instruction set share these.
#ifndef DENDSUM_NUMBERS_LONG_WORD_H
#define DENDSUM_NUMBERS_LONG_WORD_H

#include <cstdint>

// The longest word the long reader takes, its sign not counted, and the
// bytes it reads around one: 32 from the word's first digit on, and 33
// before the end of its mantissa.
inline constexpr int longest_long_word = 32;
inline constexpr int shortest_long_word = 17;

// One bit per byte of the 32 from a word's first digit (or point) on, bit i
// for byte i; bytes past the word are classed too.
struct Long_classes {
    std::uint32_t digits;
    std::uint32_t points;
    std::uint32_t exponents;  // "e" or "E"
    std::uint32_t signs;      // "+" or "-"
};

// A mantissa's digits, right-aligned in 32 places, as four numbers of eight
// digits each: the first two in the low and high half of first, the last
// two in those of last.
struct Long_groups {
    std::uint64_t first;
    std::uint64_t last;
};

// Where a long word's parts are, which every word of a run of one layout
// shares, and a word of that layout.
struct Long_layout {
    const char* sample = nullptr;  // its first byte after its sign
    int size = 0;                  // its characters after its sign; 0 for none
    int mantissa_end = 0;          // the exponent's "e", or size
    int point = 0;                 // or mantissa_end for none
    int sign_at = -1;              // the exponent's sign, or -1 for none
    int exponent_digits = 0;       // 0 for no exponent
    int power = 0;                 // minus the digits after the point
};

#endif
