// The number reader with AVX2 (and BMI and POPCNT), for processors where
// Processor_runs(Kernel_set::avx2): the generic quad readers of
// numbers/generic/ over the AVX2 primitives of numbers/quads_avx2.h, and
// this reader's own: quads of short words of several forms, each word
// checked and converted with its own form, and runs of one shape two words
// to a register.
#if defined(__x86_64__)

#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <string_view>

#include "numbers/decimal_constants.h"
#include "numbers/library_value.h"
#include "numbers/long_word.h"
#include "numbers/nearest_double.h"
#include "numbers/word_forms.h"
#include "numbers/word_kernels.h"
#include "numbers/word_shape.h"
#include "processor/intrinsics.h"
#include "processor/processor.h"

namespace {

namespace avx2 {

#define WORD_TARGET DENDSUM_AVX2_TARGET

// Ten to the power of each of four places, 0 to 22.
WORD_TARGET __m256d Ten_to_the(__m256i places)
{
    return _mm256_i64gather_pd(exact_powers_of_ten, places, 8);
}

#include "numbers/quads_avx2.h"

#include "numbers/long_words_avx2.h"

// Ten to the power of each of four counts of decimals (0 to 7), picked from
// two registers of powers, as 32-bit halves, rather than gathered from memory.
WORD_TARGET __m256d Quad_divisors(__m256i decimals)
{
    const __m256i low_powers = _mm256_castpd_si256(_mm256_setr_pd(1e0, 1e1, 1e2, 1e3));
    const __m256i high_powers = _mm256_castpd_si256(_mm256_setr_pd(1e4, 1e5, 1e6, 1e7));
    // The halves of power p are 32-bit places 2p and 2p + 1 of its register.
    const __m256i twice = _mm256_slli_epi64(decimals, 1);
    const __m256i halves =
        _mm256_add_epi64(_mm256_or_si256(twice, _mm256_slli_epi64(twice, 32)), _mm256_set1_epi64x(0x100000000LL));
    const __m256i low = _mm256_permutevar8x32_epi32(low_powers, halves);
    const __m256i high = _mm256_permutevar8x32_epi32(high_powers, halves);
    return _mm256_castsi256_pd(_mm256_blendv_epi8(low, high, _mm256_cmpgt_epi64(decimals, _mm256_set1_epi64x(3))));
}

// Four words of at most eight characters each, a sign included, read from
// the eight bytes at each word's start, in the quarters of a register.
// Each is checked and converted with its own form, found with vector
// operations: an optional sign, digits with at most one point, at least one
// digit. False, with nothing stored, when a word is of no such form.
WORD_TARGET bool Mixed_quad(const char* data, std::size_t size, const std::uint32_t* begins, const std::uint32_t* ends,
                            double* values)
{
    const __m128i starts = _mm_loadu_si128(reinterpret_cast<const __m128i*>(begins));
    const __m128i lengths32 = _mm_sub_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(ends)), starts);
    // Lengths of 1 to 8 (a length less one is at most 7, unsigned), and
    // eight bytes within the line from each start.
    const __m128i below_length = _mm_sub_epi32(lengths32, _mm_set1_epi32(1));
    const __m128i short_words = _mm_cmpeq_epi32(_mm_max_epu32(below_length, _mm_set1_epi32(7)), _mm_set1_epi32(7));
    if (_mm_movemask_epi8(_mm_and_si128(short_words, Room_from(starts, size, 8))) != 0xFFFF) {
        return false;
    }
    const __m256i bytes = Load_quad(data + begins[0], data + begins[1], data + begins[2], data + begins[3]);
    const __m256i lengths = _mm256_cvtepu32_epi64(lengths32);
    // Every byte of a quarter gets that quarter's byte 0.
    const __m256i spread = _mm256_setr_epi8(0, 0, 0, 0, 0, 0, 0, 0, 8, 8, 8, 8, 8, 8, 8, 8, 0, 0, 0, 0, 0, 0, 0, 0, 8,
                                            8, 8, 8, 8, 8, 8, 8);
    const __m256i place = _mm256_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 0, 1, 2, 3, 4, 5, 6, 7, 0, 1, 2, 3, 4, 5, 6, 7, 0, 1,
                                           2, 3, 4, 5, 6, 7);
    const __m256i ones = _mm256_set1_epi8(1);
    const __m256i zero = _mm256_setzero_si256();
    const __m256i length_bytes = _mm256_shuffle_epi8(lengths, spread);
    const __m256i in_word = _mm256_cmpgt_epi8(length_bytes, place);
    const __m256i digit_values = _mm256_sub_epi8(bytes, _mm256_set1_epi8('0'));
    const __m256i digits = _mm256_cmpeq_epi8(_mm256_min_epu8(digit_values, _mm256_set1_epi8(9)), digit_values);
    const __m256i rank = _mm256_setr_epi8(7, 6, 5, 4, 3, 2, 1, 0, 7, 6, 5, 4, 3, 2, 1, 0, 7, 6, 5, 4, 3, 2, 1, 0, 7, 6,
                                          5, 4, 3, 2, 1, 0);
    const __m256i half = _mm256_setr_epi8(0, 0, 0, 0, 0, 0, 0, 0, 8, 8, 8, 8, 8, 8, 8, 8, 0, 0, 0, 0, 0, 0, 0, 0, 8, 8,
                                          8, 8, 8, 8, 8, 8);
    if (_mm256_movemask_epi8(_mm256_andnot_si256(digits, in_word)) == 0) {
        // Four words of digits alone, as counts are written: byte k of a
        // quarter takes the digit 7 - k places from the last one, and no
        // sign, point or division is needed.
        const __m256i source = _mm256_sub_epi8(_mm256_sub_epi8(length_bytes, ones), rank);
        const __m256i before_word = _mm256_cmpgt_epi8(zero, source);
        _mm256_storeu_pd(
            values,
            Quad_mantissas(digit_values, _mm256_or_si256(_mm256_add_epi8(source, half),
                                                         _mm256_and_si256(before_word, _mm256_set1_epi8(-128)))));
        return true;
    }
    const __m256i first = _mm256_cmpeq_epi8(place, zero);
    const __m256i minus = _mm256_and_si256(_mm256_cmpeq_epi8(bytes, _mm256_set1_epi8('-')), first);
    const __m256i sign =
        _mm256_or_si256(minus, _mm256_and_si256(_mm256_cmpeq_epi8(bytes, _mm256_set1_epi8('+')), first));
    const __m256i points = _mm256_and_si256(_mm256_cmpeq_epi8(bytes, _mm256_set1_epi8('.')), in_word);
    const __m256i allowed = _mm256_or_si256(_mm256_or_si256(digits, points), sign);
    // Per quarter: how many points, where the point is, how many digits.
    const __m256i point_count = _mm256_sad_epu8(_mm256_and_si256(points, ones), zero);
    const __m256i point_place = _mm256_sad_epu8(_mm256_and_si256(points, place), zero);
    const __m256i digit_count = _mm256_sad_epu8(_mm256_and_si256(_mm256_and_si256(digits, in_word), ones), zero);
    const __m256i bad_quarters = _mm256_or_si256(_mm256_cmpgt_epi64(point_count, _mm256_set1_epi64x(1)),
                                                 _mm256_cmpeq_epi64(digit_count, _mm256_setzero_si256()));
    if (_mm256_movemask_epi8(_mm256_andnot_si256(allowed, in_word)) != 0 || _mm256_movemask_epi8(bad_quarters) != 0) {
        return false;
    }
    // Byte k of a quarter takes the digit 7 - k places from the last one,
    // skipping the point; bytes before the first digit take zero.
    const __m256i has_point = _mm256_shuffle_epi8(_mm256_cmpeq_epi64(point_count, _mm256_set1_epi64x(1)), spread);
    const __m256i point_bytes = _mm256_shuffle_epi8(point_place, spread);
    __m256i source = _mm256_sub_epi8(_mm256_sub_epi8(length_bytes, ones), rank);
    source = _mm256_add_epi8(
        source, _mm256_and_si256(has_point, _mm256_cmpgt_epi8(_mm256_add_epi8(point_bytes, ones), source)));
    const __m256i sign_bytes = _mm256_shuffle_epi8(sign, spread);
    const __m256i outside = _mm256_cmpgt_epi8(_mm256_sub_epi8(zero, sign_bytes), source);
    source = _mm256_or_si256(_mm256_add_epi8(source, half), _mm256_and_si256(outside, _mm256_set1_epi8(-128)));
    // Decimals: the digits after the point, length - 1 - point place.
    const __m256i decimals =
        _mm256_and_si256(_mm256_cmpeq_epi64(point_count, _mm256_set1_epi64x(1)),
                         _mm256_sub_epi64(_mm256_sub_epi64(lengths, _mm256_set1_epi64x(1)), point_place));
    const __m256i negative = _mm256_slli_epi64(_mm256_and_si256(minus, _mm256_set1_epi64x(1)), 63);
    const __m256d mantissas = Quad_mantissas(digit_values, source);
    // Four whole numbers need no division, which takes longer than the rest.
    const __m256d magnitudes =
        _mm256_testz_si256(decimals, decimals) != 0 ? mantissas : _mm256_div_pd(mantissas, Quad_divisors(decimals));
    _mm256_storeu_pd(values, _mm256_xor_pd(magnitudes, _mm256_castsi256_pd(negative)));
    return true;
}

// A run of one shape, numbers/generic/shaped_quads.h's Run_reading: the
// pattern of the shape's words and its reading, for two words to a register.
struct Run_reading {
    __m256i expected;
    __m256i largest;
    Quad_reading reading;
};

[[gnu::always_inline]] inline WORD_TARGET Run_reading Run_reading_of(const Word_shape& shape, const char* sample)
{
    const Shape_pattern pattern = Pattern_of(shape, sample);
    return Run_reading{_mm256_broadcastsi128_si256(pattern.expected), _mm256_broadcastsi128_si256(pattern.largest),
                       Quad_reading{Broadcast(shape.gather), Broadcast(shape.gather), Broadcast(shape.gather + 16),
                                    Broadcast(shape.gather + 16), _mm256_set1_epi64x(shape.quad_power),
                                    _mm256_set1_epi64x(shape.exponent_sign), _mm256_set1_epi64x(shape.sign_bit)}};
}

// The 16 bytes of each of four words of a run, two words to a register.
struct Run_words {
    __m256i low;
    __m256i high;
};

[[gnu::always_inline]] inline WORD_TARGET Run_words Load_run_words(const char* data, const std::uint32_t* begins)
{
    return Run_words{_mm256_loadu2_m128i(reinterpret_cast<const __m128i*>(data + begins[1]),
                                         reinterpret_cast<const __m128i*>(data + begins[0])),
                     _mm256_loadu2_m128i(reinterpret_cast<const __m128i*>(data + begins[3]),
                                         reinterpret_cast<const __m128i*>(data + begins[2]))};
}

// Fits for both registers at once, without a branch.
[[gnu::always_inline]] inline WORD_TARGET bool Fits_run(const Run_words& words, const Run_reading& run)
{
    const __m256i low =
        _mm256_cmpeq_epi8(_mm256_max_epu8(_mm256_xor_si256(words.low, run.expected), run.largest), run.largest);
    const __m256i high =
        _mm256_cmpeq_epi8(_mm256_max_epu8(_mm256_xor_si256(words.high, run.expected), run.largest), run.largest);
    return _mm256_movemask_epi8(_mm256_and_si256(low, high)) == -1;
}

[[gnu::always_inline]] inline WORD_TARGET bool Run_values(const Run_words& words, const Run_reading& run,
                                                          double* values)
{
    return Shaped_values(words.low, words.high, run.reading, values);
}

// What the loop of numbers/generic/parse_quads.h takes from this reader: a
// quad of short words of mixed forms; shaped quads are all Shaped_quad's.
constexpr int most_mixed_words = quad_words;

[[gnu::always_inline]] inline WORD_TARGET int Mixed_short_words(const char* data, std::size_t size,
                                                                const std::uint32_t* begins, const std::uint32_t* ends,
                                                                int /*available*/, double* values)
{
    return Mixed_quad(data, size, begins, ends, values) ? quad_words : 0;
}

[[gnu::always_inline]] inline WORD_TARGET int
Shaped_words(const char* /*data*/, std::size_t /*size*/, const std::uint32_t* /*begins*/, const std::uint32_t* /*ends*/,
             int /*available*/, Shape_cache& /*cache*/, double* /*values*/, const Word_shape*& /*common*/)
{
    return shapes_to_learn;
}

// The generic readers, in this order: each uses those before it.
#include "numbers/generic/word_readers.h"

#include "numbers/generic/shape_cache.h"

#include "numbers/generic/shaped_quads.h"

#include "numbers/generic/form_quads.h"

#include "numbers/generic/parse_quads.h"

#include "numbers/generic/long_words.h"

// The spaced stretch from the word at offset begin, which ends at end, four
// words at a time in the form of the first word.
WORD_TARGET int Parse_spaced_quads(std::string_view line, std::uint32_t begin, std::uint32_t end, int count,
                                   double* values)
{
    const int form = Form_index(line.data(), line.size(), begin, end);
    if (form < 0) {
        return 0;
    }
    return Spaced_quads_of_form(line.data(), line.size(), begin, count, values, form);
}

#undef WORD_TARGET

}  // namespace avx2

}  // namespace

void Parse_words_avx2(std::string_view line, const std::uint32_t* begins, const std::uint32_t* ends, int count,
                      double* values, Word_scratch& scratch)
{
    avx2::Parse_line_words(line, begins, ends, count, values, scratch);
}

int Parse_spaced_words_avx2(std::string_view line, std::uint32_t begin, std::uint32_t end, int count, double* values)
{
    return avx2::Parse_spaced_quads(line, begin, end, count, values);
}

#endif
