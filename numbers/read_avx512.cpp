// The number reader with AVX-512, for processors where
// Processor_runs(Kernel_set::avx512): AVX2's quad readers built for the
// wider set, and short words of mixed forms eight at a time in one 512-bit
// register, their digits moved into place by one compress and one expand.
#if defined(__x86_64__)

#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>

// GCC 12's AVX-512 intrinsics start some results from a deliberately
// undefined register, which its uninitialised-use checks report once they
// are inlined here (the sanitizer builds' optimisation, the definite one).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <immintrin.h>
#pragma GCC diagnostic pop
#else
#include <immintrin.h>
#endif

#include "numbers/decimal_constants.h"
#include "numbers/library_value.h"
#include "numbers/word_forms.h"
#include "numbers/word_kernels.h"
#include "processor/processor.h"

namespace {

namespace avx512 {

#define WORD_TARGET DENDSUM_AVX512_TARGET

#include "numbers/word_readers.inc"

// Ten to the power of each of eight places, 0 to 22, picked from three
// registers of powers rather than gathered from memory, which takes longer.
WORD_TARGET __m512d Ten_to_the_eight(__m512i places)
{
    const __m512d low = _mm512_loadu_pd(exact_powers_of_ten);
    const __m512d middle = _mm512_loadu_pd(exact_powers_of_ten + 8);
    // 1e16 to 1e22, and 1e22 again in the eighth place, from 1e15 to 1e22.
    const __m512d high =
        _mm512_permutexvar_pd(_mm512_setr_epi64(1, 2, 3, 4, 5, 6, 7, 7), _mm512_loadu_pd(exact_powers_of_ten + 15));
    return _mm512_mask_blend_pd(_mm512_cmpge_epu64_mask(places, _mm512_set1_epi64(16)),
                                _mm512_permutex2var_pd(low, places, middle), _mm512_permutexvar_pd(places, high));
}

// The same for four places.
WORD_TARGET __m256d Ten_to_the(__m256i places)
{
    return _mm512_castpd512_pd256(Ten_to_the_eight(_mm512_zextsi256_si512(places)));
}

// After the word readers, which it uses.
#include "numbers/quad_readers.inc"

inline constexpr int oct_words = 8;

// The words of an oct whose lengths are one to eight and whose eight bytes
// from the start lie within the line, of the words in the mask.
WORD_TARGET __mmask8 Short_words_with_room(__m256i starts, __m256i lengths, std::size_t size, __mmask8 words)
{
    if (size < longest_short_word) {
        return 0;
    }
    const std::size_t last = size - longest_short_word;
    const std::size_t reach = last > 0xFFFFFFFFu ? 0xFFFFFFFFu : last;
    const __mmask8 room = _mm256_mask_cmple_epu32_mask(words, starts, _mm256_set1_epi32(static_cast<int>(reach)));
    return _mm256_mask_cmple_epu32_mask(room, _mm256_sub_epi32(lengths, _mm256_set1_epi32(1)), _mm256_set1_epi32(7));
}

// The first eight offsets, or the first four and zeros where there are
// fewer than eight. Plain loads: a masked one waits much longer here.
WORD_TARGET __m256i Offsets(const std::uint32_t* offsets, int available)
{
    return available >= oct_words ? _mm256_loadu_si256(reinterpret_cast<const __m256i*>(offsets))
                                  : _mm256_zextsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(offsets)));
}

// The first four of eight values, or all eight.
WORD_TARGET void Store_values(double* values, __m512d eight, bool all)
{
    if (all) {
        _mm512_storeu_pd(values, eight);
    } else {
        _mm256_storeu_pd(values, _mm512_castpd512_pd256(eight));
    }
}

// The integers of eight numbers of at most eight digits, one digit a byte,
// right-aligned in each 64-bit place with the most significant digit in the
// lowest byte, as doubles.
WORD_TARGET __m512d Oct_mantissas(__m512i digits)
{
    const __m512i pairs = _mm512_maddubs_epi16(digits, _mm512_set1_epi16(0x010A));
    const __m512i fours = _mm512_madd_epi16(pairs, _mm512_set1_epi32(0x00010064));
    const __m512i eights =
        _mm512_add_epi64(_mm512_mul_epu32(fours, _mm512_set1_epi64(10000)), _mm512_srli_epi64(fours, 32));
    // Below 2^52, an integer becomes a double by taking it as the mantissa of 2^52.
    const __m512d two_to_52 = _mm512_set1_pd(4503599627370496.0);
    return _mm512_sub_pd(_mm512_castsi512_pd(_mm512_or_si512(eights, _mm512_castpd_si512(two_to_52))), two_to_52);
}

// Up to eight words of at most eight characters each, a sign included, from
// the eight bytes at each word's start, one word to a 64-bit place: an
// optional sign, digits with at most one point, at least one digit. All
// eight when there are eight and all are of that form, else the first four
// when those are; returns how many it converted (8, 4 or 0, with nothing
// stored). available is at least four.
WORD_TARGET int Mixed_words(const char* data, std::size_t size, const std::uint32_t* begins, const std::uint32_t* ends,
                            int available, double* values)
{
    const __mmask8 present = available >= oct_words ? 0xFF : 0x0F;
    const __m256i starts = Offsets(begins, available);
    const __m256i lengths32 = _mm256_sub_epi32(Offsets(ends, available), starts);
    const __mmask8 fitting = Short_words_with_room(starts, lengths32, size, present);
    if ((fitting & 0x0F) != 0x0F) {
        return 0;
    }
    __mmask8 taken = fitting == 0xFF ? 0xFF : 0x0F;
    // Eight loads take less time than a gather.
    const __m256i first_four = Load_quad(data + begins[0], data + begins[1], data + begins[2], data + begins[3]);
    const __m512i bytes =
        taken == 0xFF
            ? _mm512_inserti64x4(_mm512_castsi256_si512(first_four),
                                 Load_quad(data + begins[4], data + begins[5], data + begins[6], data + begins[7]), 1)
            : _mm512_zextsi256_si512(first_four);
    // The words not taken have length 0, and so no byte within the word.
    const __m512i lengths = _mm512_maskz_cvtepu32_epi64(taken, lengths32);
    const __m512i place = _mm512_set1_epi64(0x0706050403020100LL);
    const __m512i length_bytes =
        _mm512_shuffle_epi8(lengths, _mm512_set4_epi64(0x0808080808080808LL, 0, 0x0808080808080808LL, 0));
    const __mmask64 in_word = _mm512_cmplt_epu8_mask(place, length_bytes);
    const __m512i digit_values = _mm512_sub_epi8(bytes, _mm512_set1_epi8('0'));
    const __mmask64 digits = _mm512_mask_cmple_epu8_mask(in_word, digit_values, _mm512_set1_epi8(9));
    if (digits == in_word) {
        // Words of digits alone, as counts are written: each moves to the
        // top of its place, zeros coming in below as leading zeros, and no
        // sign, point or division is needed.
        const __m512i shifts = _mm512_sub_epi64(_mm512_set1_epi64(64), _mm512_slli_epi64(lengths, 3));
        Store_values(values, Oct_mantissas(_mm512_sllv_epi64(digit_values, shifts)), taken == 0xFF);
        return taken == 0xFF ? oct_words : quad_words;
    }
    const __mmask64 first_bytes = 0x0101010101010101ULL;
    const __mmask64 minus = _mm512_mask_cmpeq_epi8_mask(in_word & first_bytes, bytes, _mm512_set1_epi8('-'));
    const __mmask64 plus = _mm512_mask_cmpeq_epi8_mask(in_word & first_bytes, bytes, _mm512_set1_epi8('+'));
    const __mmask64 points = _mm512_mask_cmpeq_epi8_mask(in_word, bytes, _mm512_set1_epi8('.'));
    const __m512i zero = _mm512_setzero_si512();
    const __m512i ones = _mm512_set1_epi8(1);
    // Per word: how many points, where the point is, how many digits.
    const __m512i point_count = _mm512_sad_epu8(_mm512_maskz_mov_epi8(points, ones), zero);
    const __m512i point_place = _mm512_sad_epu8(_mm512_maskz_mov_epi8(points, place), zero);
    const __m512i digit_count = _mm512_sad_epu8(_mm512_maskz_mov_epi8(digits, ones), zero);
    // A word with another byte has a byte of in_word in none of the masks.
    const __mmask64 other_bytes = in_word & ~(digits | points | minus | plus);
    const __mmask8 other_words = _mm512_test_epi64_mask(_mm512_maskz_mov_epi8(other_bytes, ones), ones);
    const __mmask8 bad =
        static_cast<__mmask8>((other_words | _mm512_cmpgt_epu64_mask(point_count, _mm512_set1_epi64(1)) |
                               _mm512_cmpeq_epu64_mask(digit_count, zero)) &
                              taken);
    if ((bad & 0x0F) != 0) {
        return 0;
    }
    if (bad != 0) {
        taken = 0x0F;
    }
    // Each word's digits, in order, right-aligned in its place: the digits
    // of all eight packed together, then spread to the top digit_count
    // bytes of each place, zeros below.
    const __mmask64 digit_places = _mm512_movepi8_mask(_mm512_sllv_epi64(
        _mm512_set1_epi64(-1), _mm512_sub_epi64(_mm512_set1_epi64(64), _mm512_slli_epi64(digit_count, 3))));
    const __m512i right_aligned =
        _mm512_maskz_expand_epi8(digit_places, _mm512_maskz_compress_epi8(digits, digit_values));
    const __m512d mantissas = Oct_mantissas(right_aligned);
    // Decimals: the digits after the point, length - 1 - point place.
    const __m512i decimals = _mm512_maskz_sub_epi64(_mm512_cmpeq_epu64_mask(point_count, _mm512_set1_epi64(1)),
                                                    _mm512_sub_epi64(lengths, _mm512_set1_epi64(1)), point_place);
    // Whole numbers need no division, which takes longer than the rest.
    const __m512d powers = _mm512_setr_pd(1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7);
    const __m512d magnitudes = _mm512_test_epi64_mask(decimals, decimals) == 0
                                   ? mantissas
                                   : _mm512_div_pd(mantissas, _mm512_permutexvar_pd(decimals, powers));
    const __m512i sign_bits = _mm512_slli_epi64(_mm512_maskz_mov_epi8(minus, ones), 63);
    Store_values(values, _mm512_castsi512_pd(_mm512_xor_si512(_mm512_castpd_si512(magnitudes), sign_bits)),
                 taken == 0xFF);
    return taken == 0xFF ? oct_words : quad_words;
}

// Four 16-byte pieces, one to each 128-bit lane of a register.
WORD_TARGET __m512i Four_lanes(const void* first, const void* second, const void* third, const void* fourth)
{
    const __m256i low = _mm256_loadu2_m128i(static_cast<const __m128i*>(second), static_cast<const __m128i*>(first));
    const __m256i high = _mm256_loadu2_m128i(static_cast<const __m128i*>(fourth), static_cast<const __m128i*>(third));
    return _mm512_inserti64x4(_mm512_castsi256_si512(low), high, 1);
}

// Byte_classes for four words at once, the 16 bytes from each in a lane of
// bytes, their lengths in the 32-bit places of lengths.
WORD_TARGET __m512i Lane_classes(__m512i bytes, __m128i lengths)
{
    const __m512i by_low = _mm512_broadcast_i32x4(_mm_setr_epi8(1, 1, 1, 1, 1, 1 | 4, 1, 1, 1, 1, 0, 8, 0, 16, 2, 0));
    const __m512i by_high =
        _mm512_broadcast_i32x4(_mm_setr_epi8(0, 0, 2 | 8 | 16, 1, 4, 0, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0));
    const __m512i nibble = _mm512_set1_epi8(0x0F);
    const __m512i low = _mm512_shuffle_epi8(by_low, _mm512_and_si512(bytes, nibble));
    const __m512i high = _mm512_shuffle_epi8(by_high, _mm512_and_si512(_mm512_srli_epi16(bytes, 4), nibble));
    // Every byte of lane k gets byte 4k of lengths, the low byte of word k's length.
    const __m512i length_bytes = _mm512_permutexvar_epi8(
        _mm512_setr_epi32(0, 0, 0, 0, 0x04040404, 0x04040404, 0x04040404, 0x04040404, 0x08080808, 0x08080808,
                          0x08080808, 0x08080808, 0x0C0C0C0C, 0x0C0C0C0C, 0x0C0C0C0C, 0x0C0C0C0C),
        _mm512_zextsi128_si512(lengths));
    const __m512i place = _mm512_broadcast_i32x4(_mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15));
    const __mmask64 in_word = _mm512_cmplt_epu8_mask(place, length_bytes);
    return _mm512_mask_mov_epi8(_mm512_set1_epi8(static_cast<char>(past_word_class)), in_word,
                                _mm512_and_si512(low, high));
}

// Eight_digit_numbers for four lanes.
WORD_TARGET __m512i Lane_eight_digit_numbers(__m512i digits)
{
    const __m512i pairs = _mm512_maddubs_epi16(digits, _mm512_set1_epi16(0x010A));
    const __m512i fours = _mm512_madd_epi16(pairs, _mm512_set1_epi32(0x00010064));
    return _mm512_madd_epi16(_mm512_packus_epi32(fours, fours), _mm512_set1_epi32(0x00012710));
}

// How to read four words of the forms Learn_shape describes, one to a lane,
// in 64-bit places for the powers and signs.
struct Lane_reading {
    __m512i mantissa_gather;
    __m512i exponent_gather;
    __m256i powers;          // minus the digits after each point
    __m256i exponent_signs;  // -1 for a negative exponent, else 0
    __m256i sign_bits;
};

// The mantissas (in the first 64-bit place of each lane) and the exponents'
// digits as numbers (in the second) of four words from their 16 bytes each,
// one word a lane, as Lane_shaped_values reads them.
[[gnu::always_inline]] inline WORD_TARGET __m512i Lane_numbers(__m512i bytes, __m512i mantissa_gather,
                                                               __m512i exponent_gather)
{
    const __m512i digits = _mm512_sub_epi8(bytes, _mm512_set1_epi8('0'));
    const __m512i halves = Lane_eight_digit_numbers(_mm512_shuffle_epi8(digits, mantissa_gather));
    const __m512i mantissas =
        _mm512_add_epi64(_mm512_mul_epu32(halves, _mm512_set1_epi64(100000000)), _mm512_srli_epi64(halves, 32));
    const __m512i exponents =
        _mm512_srli_epi64(Lane_eight_digit_numbers(_mm512_shuffle_epi8(digits, exponent_gather)), 32);
    return _mm512_mask_blend_epi64(0xAA, mantissas, _mm512_bslli_epi128(exponents, 8));
}

// The four words from begins on: their lengths, their 16 bytes each, one
// word a lane, and their classes.
struct Lane_quad {
    __m512i bytes;
    __m512i classes;
};

WORD_TARGET Lane_quad Quad_in_lanes(const char* data, const std::uint32_t* begins, const std::uint32_t* ends)
{
    const __m128i lengths = _mm_sub_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(ends)),
                                          _mm_loadu_si128(reinterpret_cast<const __m128i*>(begins)));
    const __m512i bytes = Four_lanes(data + begins[0], data + begins[1], data + begins[2], data + begins[3]);
    return Lane_quad{bytes, Lane_classes(bytes, lengths)};
}

// The four shapes' mantissa gathers and exponent gathers, one shape a lane.
WORD_TARGET __m512i Mantissa_gathers(const Word_shape* const shapes[quad_words])
{
    return Four_lanes(shapes[0]->gather, shapes[1]->gather, shapes[2]->gather, shapes[3]->gather);
}

WORD_TARGET __m512i Exponent_gathers(const Word_shape* const shapes[quad_words])
{
    return Four_lanes(shapes[0]->gather + 16, shapes[1]->gather + 16, shapes[2]->gather + 16, shapes[3]->gather + 16);
}

// The four shapes' terms, one shape a lane: its power in the lane's first
// 64-bit place, its flags in the second.
WORD_TARGET __m512i Shape_terms(const Word_shape* const shapes[quad_words])
{
    return Four_lanes(shapes[0]->terms, shapes[1]->terms, shapes[2]->terms, shapes[3]->terms);
}

// The slots of the four words whose classes are in the lanes of classes,
// into shapes: whether all four hold those classes.
WORD_TARGET bool Cached_shapes(__m512i classes, Shape_cache& cache, const Word_shape* shapes[quad_words])
{
    alignas(64) std::uint64_t class_words[2 * quad_words];
    _mm512_store_si512(class_words, classes);
    for (std::size_t k = 0; k < quad_words; ++k) {
        shapes[k] = &cache.shapes[Shape_slot(class_words[2 * k], class_words[2 * k + 1])];
    }
    const __m512i cached = Four_lanes(shapes[0]->classes, shapes[1]->classes, shapes[2]->classes, shapes[3]->classes);
    return _mm512_cmpneq_epi8_mask(classes, cached) == 0;
}

// Shaped_values for four words from their 16 bytes each, one word a lane.
[[gnu::always_inline]] inline WORD_TARGET bool Lane_shaped_values(__m512i bytes, const Lane_reading& reading,
                                                                  double* values)
{
    // The mantissas to the low half, the exponents to the high one.
    const __m512i both =
        _mm512_permutexvar_epi64(_mm512_setr_epi64(0, 2, 4, 6, 1, 3, 5, 7),
                                 Lane_numbers(bytes, reading.mantissa_gather, reading.exponent_gather));
    return Shaped_magnitudes(_mm512_castsi512_si256(both), _mm512_extracti64x4_epi64(both, 1), reading.powers,
                             reading.exponent_signs, reading.sign_bits, values);
}

// Shaped_quad with the four words in the lanes of one register: classified
// at once, their shapes looked up in the cache and checked against it at
// once. A shape not in the cache is left to Shaped_quad, which learns it.
WORD_TARGET bool Lane_shaped_quad(const char* data, std::size_t size, const std::uint32_t* begins,
                                  const std::uint32_t* ends, Shape_cache& cache, double* values,
                                  const Word_shape*& common)
{
    if (!Sixteen_bytes_each(size, begins, ends)) {
        return false;
    }
    const Lane_quad quad = Quad_in_lanes(data, begins, ends);
    const Word_shape* shapes[quad_words];
    if (!Cached_shapes(quad.classes, cache, shapes)) {
        return Shaped_quad(data, size, begins, ends, cache, values, common);
    }
    // The four shapes' powers in the even 64-bit places, their flags in the odd ones.
    const __m512i terms = Shape_terms(shapes);
    const __m256i flags =
        _mm512_castsi512_si256(_mm512_permutexvar_epi64(_mm512_setr_epi64(1, 3, 5, 7, 1, 3, 5, 7), terms));
    if (_mm256_test_epi64_mask(flags, _mm256_set1_epi64x(unusable_term)) != 0) {
        return false;
    }
    const Lane_reading reading{
        Mantissa_gathers(shapes), Exponent_gathers(shapes),
        _mm512_castsi512_si256(_mm512_permutexvar_epi64(_mm512_setr_epi64(0, 2, 4, 6, 0, 2, 4, 6), terms)),
        _mm256_sub_epi64(_mm256_setzero_si256(), _mm256_and_si256(flags, _mm256_set1_epi64x(negative_exponent_term))),
        _mm256_and_si256(flags, _mm256_set1_epi64x(std::numeric_limits<std::int64_t>::min()))};
    if (!Lane_shaped_values(quad.bytes, reading, values)) {
        return false;
    }
    const bool one_shape = shapes[0] == shapes[3] && shapes[1] == shapes[3] && shapes[2] == shapes[3];
    common = one_shape ? shapes[3] : nullptr;
    return true;
}

// Shaped_magnitudes for eight words, in the 64-bit places of 512-bit
// registers: the same operations on each word, so the same values.
[[gnu::always_inline]] inline WORD_TARGET bool Shaped_magnitudes_eight(__m512i mantissas, __m512i exponents,
                                                                       __m512i word_powers, __m512i exponent_signs,
                                                                       __m512i sign_bits, double* values)
{
    const __m512i signed_exponents = _mm512_sub_epi64(_mm512_xor_si512(exponents, exponent_signs), exponent_signs);
    const __m512i zero = _mm512_setzero_si512();
    // Any power of a zero mantissa is 0.
    const __m512i powers =
        _mm512_maskz_add_epi64(_mm512_cmpneq_epi64_mask(mantissas, zero), word_powers, signed_exponents);
    const __mmask8 out_of_reach = _mm512_cmpgt_epu64_mask(mantissas, _mm512_set1_epi64((std::int64_t{1} << 52) - 1)) |
                                  _mm512_cmpgt_epi64_mask(powers, _mm512_set1_epi64(22)) |
                                  _mm512_cmplt_epi64_mask(powers, _mm512_set1_epi64(-22));
    if (out_of_reach != 0) {
        return false;
    }
    const __m512d two_to_52 = _mm512_set1_pd(4503599627370496.0);
    __m512d magnitudes =
        _mm512_sub_pd(_mm512_castsi512_pd(_mm512_or_si512(mantissas, _mm512_castpd_si512(two_to_52))), two_to_52);
    // Ten to the power 0 where a word's power is not of the sign: a
    // multiplication or a division by 1, which is exact.
    const __mmask8 positive = _mm512_cmpgt_epi64_mask(powers, zero);
    if (positive != 0) {
        magnitudes = _mm512_mul_pd(magnitudes, Ten_to_the_eight(_mm512_maskz_mov_epi64(positive, powers)));
    }
    const __mmask8 negative = _mm512_cmplt_epi64_mask(powers, zero);
    if (negative != 0) {
        magnitudes = _mm512_div_pd(magnitudes, Ten_to_the_eight(_mm512_maskz_sub_epi64(negative, zero, powers)));
    }
    _mm512_storeu_pd(values, _mm512_castsi512_pd(_mm512_xor_si512(_mm512_castpd_si512(magnitudes), sign_bits)));
    return true;
}

// Lane_shaped_quad for eight words at once, two quads whose shapes are all
// in the cache and usable and whose values need one rounding each: both
// quads' shapes are looked up before either's values are worked out, and
// the values of all eight are worked out side by side. Where the two quads
// are not all that, the first is read by Lane_shaped_quad. Returns how many
// words it converted: 8, 4 or 0.
WORD_TARGET int Lane_shaped_words(const char* data, std::size_t size, const std::uint32_t* begins,
                                  const std::uint32_t* ends, int available, Shape_cache& cache, double* values,
                                  const Word_shape*& common)
{
    const auto first_quad = [&] { return Lane_shaped_quad(data, size, begins, ends, cache, values, common) ? 4 : 0; };
    if (available < 2 * quad_words || !Sixteen_bytes_each(size, begins, ends) ||
        !Sixteen_bytes_each(size, begins + quad_words, ends + quad_words)) {
        return first_quad();
    }
    const Lane_quad low = Quad_in_lanes(data, begins, ends);
    const Lane_quad high = Quad_in_lanes(data, begins + quad_words, ends + quad_words);
    const Word_shape* shapes[2 * quad_words];
    const Word_shape** const high_shapes = shapes + quad_words;
    // Both quads' look-ups come first; no branch waits between them.
    const bool low_cached = Cached_shapes(low.classes, cache, shapes);
    const bool high_cached = Cached_shapes(high.classes, cache, high_shapes);
    if (!(low_cached && high_cached)) {
        return first_quad();
    }
    // The eight shapes' powers and flags, in the order of the words.
    const __m512i low_terms = Shape_terms(shapes);
    const __m512i high_terms = Shape_terms(high_shapes);
    const __m512i even = _mm512_setr_epi64(0, 2, 4, 6, 8, 10, 12, 14);
    const __m512i odd = _mm512_setr_epi64(1, 3, 5, 7, 9, 11, 13, 15);
    const __m512i flags = _mm512_permutex2var_epi64(low_terms, odd, high_terms);
    if (_mm512_test_epi64_mask(flags, _mm512_set1_epi64(unusable_term)) != 0) {
        return first_quad();
    }
    const __m512i low_numbers = Lane_numbers(low.bytes, Mantissa_gathers(shapes), Exponent_gathers(shapes));
    const __m512i high_numbers = Lane_numbers(high.bytes, Mantissa_gathers(high_shapes), Exponent_gathers(high_shapes));
    if (!Shaped_magnitudes_eight(_mm512_permutex2var_epi64(low_numbers, even, high_numbers),
                                 _mm512_permutex2var_epi64(low_numbers, odd, high_numbers),
                                 _mm512_permutex2var_epi64(low_terms, even, high_terms),
                                 _mm512_sub_epi64(_mm512_setzero_si512(),
                                                  _mm512_and_si512(flags, _mm512_set1_epi64(negative_exponent_term))),
                                 _mm512_and_si512(flags, _mm512_set1_epi64(std::numeric_limits<std::int64_t>::min())),
                                 values)) {
        return first_quad();
    }
    const bool one_shape = shapes[4] == shapes[7] && shapes[5] == shapes[7] && shapes[6] == shapes[7];
    common = one_shape ? shapes[7] : nullptr;
    return 2 * quad_words;
}

// The AVX2 reader's Shape_run with the four words of each step in the lanes
// of one register.
WORD_TARGET int Lane_shape_run(const char* data, std::size_t size, const std::uint32_t* begins,
                               const std::uint32_t* ends, int count, double* values, const Word_shape& shape,
                               const char* sample, int length)
{
    const Shape_pattern pattern = Pattern_of(shape, sample);
    const __m512i expected = _mm512_broadcast_i32x4(pattern.expected);
    const __m512i largest = _mm512_broadcast_i32x4(pattern.largest);
    const Lane_reading reading{
        _mm512_broadcast_i32x4(_mm_load_si128(reinterpret_cast<const __m128i*>(shape.gather))),
        _mm512_broadcast_i32x4(_mm_load_si128(reinterpret_cast<const __m128i*>(shape.gather + 16))),
        _mm256_set1_epi64x(shape.quad_power), _mm256_set1_epi64x(shape.exponent_sign),
        _mm256_set1_epi64x(shape.sign_bit)};
    const __m128i length_vector = _mm_set1_epi32(length);
    int i = 0;
    for (; i + 3 < count; i += 4) {
        if (!Four_of_length(size, begins + i, ends + i, length_vector)) {
            break;
        }
        const __m512i words =
            Four_lanes(data + begins[i], data + begins[i + 1], data + begins[i + 2], data + begins[i + 3]);
        if (_mm512_cmpgt_epu8_mask(_mm512_xor_si512(words, expected), largest) != 0 ||
            !Lane_shaped_values(words, reading, values + i)) {
            break;
        }
    }
    return i;
}

// Eight words of one form written one space apart span at most 72 bytes:
// the bytes from the first word on are checked against this pattern as 64
// from the first and 64 from the ninth (of which only the last eight count),
// and one permutation of the two moves every digit into place.
inline constexpr int oct_span = 72;

struct Oct_layout {
    alignas(64) unsigned char expected[2][64];
    alignas(64) unsigned char largest[2][64];
    // Byte 8k + m takes digit m of word k, right-aligned: its place among
    // the 64 bytes from the first and then the 64 from the ninth.
    alignas(64) unsigned char digit_from[64];
    std::uint64_t digit_bytes;  // the bytes of digit_from that take a digit, not a leading zero
};

constexpr Oct_layout Make_oct_layout(const Word_form& form)
{
    Oct_layout layout{};
    for (int b = 0; b < 64; ++b) {
        Set_layout_byte(form, oct_words, b, layout.expected[0][b], layout.largest[0][b]);
        // The bytes from the ninth on that the first 64 cover too are not checked again.
        if (b < 56) {
            layout.largest[1][b] = 0xFF;
        } else {
            Set_layout_byte(form, oct_words, 8 + b, layout.expected[1][b], layout.largest[1][b]);
        }
    }
    const int stride = form.length + 1;
    for (int k = 0; k < oct_words; ++k) {
        for (int m = 0; m < 8; ++m) {
            const unsigned char from = form.digit_from[m];
            if (from != 0x80) {
                const int position = k * stride + from;
                layout.digit_from[8 * k + m] = static_cast<unsigned char>(position < 64 ? position : position + 56);
                layout.digit_bytes |= std::uint64_t{1} << (8 * k + m);
            }
        }
    }
    return layout;
}

struct Oct_layouts {
    Oct_layout layouts[longest_short_word * point_places];
};

constexpr Oct_layouts Make_oct_layouts()
{
    Oct_layouts table{};
    for (int f = 0; f < longest_short_word * point_places; ++f) {
        table.layouts[f] = Make_oct_layout(word_forms.forms[f]);
    }
    return table;
}

inline constexpr Oct_layouts oct_layouts = Make_oct_layouts();

// Spaced_quads eight words at a time: converts words from the word at
// offset begin on for as long as eight at a time are plain decimals of the
// given form without a sign, each followed by a single space, and the line
// holds 72 bytes from the first. Returns how many words it converted, a
// multiple of eight.
WORD_TARGET int Spaced_octs(const char* data, std::size_t size, std::size_t begin, int count, double* values,
                            int form_index)
{
    const Oct_layout& layout = oct_layouts.layouts[form_index];
    const std::size_t stride = static_cast<std::size_t>(word_forms.forms[form_index].length) + 1;
    const __m512i expected_low = _mm512_load_si512(layout.expected[0]);
    const __m512i expected_high = _mm512_load_si512(layout.expected[1]);
    const __m512i largest_low = _mm512_load_si512(layout.largest[0]);
    const __m512i largest_high = _mm512_load_si512(layout.largest[1]);
    const __m512i digit_from = _mm512_load_si512(layout.digit_from);
    const __mmask64 digit_bytes = layout.digit_bytes;
    const __m512d divisor = _mm512_set1_pd(exact_powers_of_ten[word_forms.forms[form_index].decimals]);
    int i = 0;
    std::size_t at = begin;
    for (; i + 7 < count && at + oct_span <= size; i += oct_words, at += oct_words * stride) {
        // Each byte less its expected one: a digit's value where a digit is.
        const __m512i low = _mm512_xor_si512(_mm512_loadu_si512(data + at), expected_low);
        const __m512i high = _mm512_xor_si512(_mm512_loadu_si512(data + at + 8), expected_high);
        if ((_mm512_cmpgt_epu8_mask(low, largest_low) | _mm512_cmpgt_epu8_mask(high, largest_high)) != 0) {
            break;
        }
        const __m512i digits = _mm512_maskz_permutex2var_epi8(digit_bytes, low, digit_from, high);
        _mm512_storeu_pd(values + i, _mm512_div_pd(Oct_mantissas(digits), divisor));
    }
    return i;
}

// The spaced stretch from the word at offset begin, which ends at end: eight
// words at a time, then four at a time as the AVX2 reader reads them.
WORD_TARGET int Parse_spaced_octs(std::string_view line, std::uint32_t begin, std::uint32_t end, int count,
                                  double* values)
{
    const int form = Form_index(line.data(), line.size(), begin, end);
    if (form < 0) {
        return 0;
    }
    const int octs = Spaced_octs(line.data(), line.size(), begin, count, values, form);
    const std::size_t rest = begin + static_cast<std::size_t>(octs) * (end - begin + 1);
    const int quads = word_forms.forms[form].length == longest_short_word
                          ? Spaced_quads<true>(line.data(), line.size(), rest, count - octs, values + octs, form)
                          : Spaced_quads<false>(line.data(), line.size(), rest, count - octs, values + octs, form);
    return octs + quads;
}

// What the loop of numbers/parse_quads.inc takes from this reader: short
// words of mixed forms eight at a time where eight are of that form, and
// shaped quads and runs of one shape one word to a lane.
constexpr int most_mixed_words = oct_words;

[[gnu::always_inline]] inline WORD_TARGET int Mixed_short_words(const char* data, std::size_t size,
                                                                const std::uint32_t* begins, const std::uint32_t* ends,
                                                                int available, double* values)
{
    return Mixed_words(data, size, begins, ends, available, values);
}

[[gnu::always_inline]] inline WORD_TARGET int Shaped_words(const char* data, std::size_t size,
                                                           const std::uint32_t* begins, const std::uint32_t* ends,
                                                           int available, Shape_cache& cache, double* values,
                                                           const Word_shape*& common)
{
    return Lane_shaped_words(data, size, begins, ends, available, cache, values, common);
}

[[gnu::always_inline]] inline WORD_TARGET int Run_of_shape(const char* data, std::size_t size,
                                                           const std::uint32_t* begins, const std::uint32_t* ends,
                                                           int count, double* values, const Word_shape& shape,
                                                           const char* sample, int length)
{
    return Lane_shape_run(data, size, begins, ends, count, values, shape, sample, length);
}

#include "numbers/parse_quads.inc"

#undef WORD_TARGET

}  // namespace avx512

}  // namespace

void Parse_words_avx512(std::string_view line, const std::uint32_t* begins, const std::uint32_t* ends, int count,
                        double* values, Word_scratch& scratch)
{
    avx512::Parse_quads(line, begins, ends, count, values, scratch);
}

int Parse_spaced_words_avx512(std::string_view line, std::uint32_t begin, std::uint32_t end, int count, double* values)
{
    return avx512::Parse_spaced_octs(line, begin, end, count, values);
}

#endif
