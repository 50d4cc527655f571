// The number reader with SSE2, which every x86-64 processor has: the
// primitive of numbers/generic/short_pairs.h, two words of one short form
// side by side in the halves of a vector register; the others are read one
// at a time by numbers/generic/word_readers.h.
#if defined(__x86_64__)

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "numbers/decimal_constants.h"
#include "numbers/library_value.h"
#include "numbers/nearest_double.h"
#include "numbers/word_kernels.h"
#include "processor/intrinsics.h"

namespace {

namespace sse2 {

// SSE2 code needs no target of its own.
#define WORD_TARGET

// numbers/generic/short_pairs.h's primitive: the two words side by side in
// the two halves of a vector register.
bool Pair_of_short_decimals(const char* data, std::size_t size, const std::uint32_t* begins, const std::uint32_t* ends,
                            double* values)
{
    const std::uint32_t length = ends[0] - begins[0];
    if (length - 1 > 7 || ends[1] - begins[1] != length || begins[1] + std::size_t{8} > size) {
        return false;
    }
    std::uint64_t first;
    std::uint64_t second;
    std::memcpy(&first, data + begins[0], 8);
    std::memcpy(&second, data + begins[1], 8);
    // Each word's bytes move to the top of its half; zero bytes, which count
    // as leading zeros, come in below.
    const int below_word = 8 * (8 - static_cast<int>(length));
    __m128i words = _mm_sll_epi64(_mm_set_epi64x(static_cast<long long>(second), static_cast<long long>(first)),
                                  _mm_cvtsi32_si128(below_word));
    std::uint64_t digit_bytes = ~std::uint64_t{0} << below_word;
    const unsigned points = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(words, _mm_set1_epi8('.'))));
    if ((points & 0xFF) != (points >> 8)) {
        return false;
    }
    int decimals = 0;
    if (points != 0) {
        // Close the gap the point leaves by moving the bytes below it up.
        const unsigned point = static_cast<unsigned>(__builtin_ctz(points));
        const std::uint64_t below_point = (std::uint64_t{1} << (8 * point)) - 1;
        const __m128i below = _mm_set1_epi64x(static_cast<long long>(below_point));
        const std::uint64_t above_point = ~below_point << 8;
        const __m128i above = _mm_set1_epi64x(static_cast<long long>(above_point));
        words = _mm_or_si128(_mm_and_si128(words, above), _mm_slli_epi64(_mm_and_si128(words, below), 8));
        digit_bytes <<= 8;
        decimals = 7 - static_cast<int>(point);
    }
    const __m128i digits_at = _mm_set1_epi64x(static_cast<long long>(digit_bytes));
    const __m128i high_nibbles = _mm_and_si128(digits_at, _mm_set1_epi8(static_cast<char>(0xF0)));
    const __m128i digit_nibbles = _mm_and_si128(digits_at, _mm_set1_epi8(0x30));
    const __m128i ok = _mm_and_si128(
        _mm_cmpeq_epi8(_mm_and_si128(words, high_nibbles), digit_nibbles),
        _mm_cmpeq_epi8(_mm_and_si128(_mm_add_epi8(words, _mm_set1_epi8(6)), high_nibbles), digit_nibbles));
    if (digit_bytes == 0 || _mm_movemask_epi8(ok) != 0xFFFF) {
        return false;
    }
    // Digits to numbers: pairs of digits, then fours, then eights.
    const __m128i digit_values = _mm_and_si128(words, _mm_set1_epi8(0x0F));
    const __m128i pairs =
        _mm_add_epi16(_mm_mullo_epi16(_mm_and_si128(digit_values, _mm_set1_epi16(0xFF)), _mm_set1_epi16(10)),
                      _mm_srli_epi16(digit_values, 8));
    const __m128i fours = _mm_madd_epi16(pairs, _mm_set1_epi32(0x00010064));
    const __m128i eights = _mm_add_epi64(_mm_mul_epu32(fours, _mm_set1_epi32(10000)), _mm_srli_epi64(fours, 32));
    // Below 2^52, an integer becomes a double by taking it as the mantissa of 2^52.
    const __m128d two_to_52 = _mm_set1_pd(4503599627370496.0);
    const __m128d mantissas =
        _mm_sub_pd(_mm_castsi128_pd(_mm_or_si128(eights, _mm_castpd_si128(two_to_52))), two_to_52);
    _mm_storeu_pd(values, _mm_div_pd(mantissas, _mm_set1_pd(exact_powers_of_ten[decimals])));
    return true;
}

// The generic readers, in this order: the second uses the first.
#include "numbers/generic/word_readers.h"

#include "numbers/generic/short_pairs.h"

#undef WORD_TARGET

}  // namespace sse2

}  // namespace

void Parse_words_sse2(std::string_view line, const std::uint32_t* begins, const std::uint32_t* ends, int count,
                      double* values, Word_scratch& scratch)
{
    sse2::Parse_pairs(line, begins, ends, count, values, scratch.spare);
}

#endif
