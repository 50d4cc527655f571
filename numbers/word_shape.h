// The shapes of the vector readers' longer words: what a word of up to 16
// characters is made of, byte by byte, how to read every word of that shape,
// and the cache of the shapes met so far, which numbers/generic/shape_cache.h
// fills and the readers of every instruction set read.
#ifndef DENDSUM_NUMBERS_WORD_SHAPE_H
#define DENDSUM_NUMBERS_WORD_SHAPE_H

#include <cstdint>

// A class per byte: digit, point, "e" or "E", plus, minus, anything else, or
// past the word.
constexpr unsigned char digit_class = 1;
constexpr unsigned char point_class = 2;
constexpr unsigned char exponent_class = 4;
constexpr unsigned char plus_class = 8;
constexpr unsigned char minus_class = 16;
constexpr unsigned char past_word_class = 0x80;

// A shape, and, worked out once for it, how to read the value of every word
// of that shape.
struct Word_shape {
    alignas(32) unsigned char classes[16];  // the shape itself
    alignas(32) unsigned char gather[32];   // where the mantissa's digits and then the exponent's come from
    int power;                              // minus the digits after the point
    bool usable;                            // a decimal of the reader's form
    bool negative;
    bool negative_exponent;
    // The same three in the 64-bit places of the quads, when usable.
    std::int64_t quad_power;
    std::int64_t exponent_sign;  // -1 for a negative exponent, else 0
    std::int64_t sign_bit;       // the value's sign bit
    // The same again for a reader that loads a shape's reading in one piece:
    // the power, then the sign bit with the flags below.
    alignas(16) std::int64_t terms[2];
};

// The flags of Word_shape::terms.
constexpr std::int64_t negative_exponent_term = 1;
constexpr std::int64_t unusable_term = 2;

// The shapes met so far, in slots chosen by a hash of the shape.
constexpr int shape_slots = 256;

struct Shape_cache {
    Word_shape shapes[shape_slots];
    unsigned learnt = 0;  // shapes learnt so far, wrapping around
};

// The slot of the shape whose classes are low_classes (the first eight) and
// high_classes.
constexpr unsigned Shape_slot(std::uint64_t low_classes, std::uint64_t high_classes)
{
    const std::uint64_t hash = (low_classes * 0x9E3779B97F4A7C15ULL) ^ (high_classes * 0xC2B2AE3D27D4EB4FULL);
    return static_cast<unsigned>(hash >> 56);
}

// The mantissas and the exponents' digits (as numbers) of two words read
// side by side by their shapes.
struct Pair_numbers {
    std::uint64_t mantissas[2];
    int exponents[2];
};

// What a reader's quads of shaped words return when a word's shape is not
// in the cache: the four are left to numbers/generic/shaped_quads.h's
// Shaped_quad, which learns it.
constexpr int shapes_to_learn = -1;

#endif
