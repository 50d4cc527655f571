// The usual record lines with AVX2: the seven fields' thousandths and digits
// in two vectors of four 64-bit lanes, by the integer arithmetic of
// Thousandths and Eight_digits, laid out as the plain version lays them out.
#if defined(__x86_64__)

#include <cstdint>

#include "processor/intrinsics.h"
#include "processor/processor.h"
#include "run/output/usual_line.h"

#define DENDSUM_LINE_TARGET DENDSUM_AVX2_TARGET
#include "run/output/generic/usual_lines.h"

namespace {

// The magnitude of each lane, a double, in thousandths, and in usual the
// lanes below 10^8 thousandths (all ones), as Thousandths_of_lanes in
// usual_line_avx512.cpp works them out.
DENDSUM_AVX2_TARGET __m256i Thousandths_of_four(__m256i bits, __m256i& usual)
{
    const __m256i one = _mm256_set1_epi64x(1);
    const __m256i exponent = _mm256_and_si256(_mm256_srli_epi64(bits, 52), _mm256_set1_epi64x(0x7FF));
    const __m256i shift = _mm256_sub_epi64(_mm256_set1_epi64x(1075), exponent);
    const __m256i mantissa = _mm256_or_si256(_mm256_and_si256(bits, _mm256_set1_epi64x((std::int64_t{1} << 52) - 1)),
                                             _mm256_set1_epi64x(std::int64_t{1} << 52));
    const __m256i scaled =
        _mm256_sub_epi64(_mm256_slli_epi64(mantissa, 10),
                         _mm256_add_epi64(_mm256_slli_epi64(mantissa, 4), _mm256_slli_epi64(mantissa, 3)));
    // A shift past 63, or below 0 as an unsigned count, gives 0.
    const __m256i truncated = _mm256_srlv_epi64(scaled, shift);
    const __m256i rest = _mm256_sub_epi64(scaled, _mm256_sllv_epi64(truncated, shift));
    const __m256i half = _mm256_sllv_epi64(one, _mm256_sub_epi64(shift, one));
    // rest and half are below 2^63: the signed comparisons hold.
    const __m256i up =
        _mm256_or_si256(_mm256_srli_epi64(_mm256_cmpgt_epi64(rest, half), 63),
                        _mm256_and_si256(_mm256_cmpeq_epi64(rest, half), _mm256_and_si256(truncated, one)));
    const __m256i rounded = _mm256_cmpgt_epi64(exponent, _mm256_set1_epi64x(1075 - 64));
    const __m256i thousandths = _mm256_and_si256(_mm256_add_epi64(truncated, up), rounded);
    usual = _mm256_and_si256(_mm256_cmpgt_epi64(_mm256_set1_epi64x(1023 + 17), exponent),
                             _mm256_cmpgt_epi64(_mm256_set1_epi64x(below_eight_digits), thousandths));
    return thousandths;
}

// The eight digits of each lane (below 10^8) as Eight_digits gives them.
DENDSUM_AVX2_TARGET __m256i Eight_digits_of_four(__m256i n)
{
    const __m256i high = _mm256_srli_epi64(_mm256_mul_epu32(n, _mm256_set1_epi64x(3518437209)), 45);
    const __m256i low = _mm256_sub_epi64(n, _mm256_mul_epu32(high, _mm256_set1_epi64x(10000)));
    __m256i digits = _mm256_or_si256(high, _mm256_slli_epi64(low, 32));
    const __m256i hundreds = _mm256_srli_epi32(_mm256_mullo_epi32(digits, _mm256_set1_epi32(10486)), 20);
    digits = _mm256_or_si256(
        hundreds,
        _mm256_slli_epi32(_mm256_sub_epi32(digits, _mm256_mullo_epi32(hundreds, _mm256_set1_epi32(100))), 16));
    const __m256i tens = _mm256_srli_epi16(_mm256_mullo_epi16(digits, _mm256_set1_epi16(103)), 10);
    digits = _mm256_or_si256(
        tens, _mm256_slli_epi16(_mm256_sub_epi16(digits, _mm256_mullo_epi16(tens, _mm256_set1_epi16(10))), 8));
    return _mm256_or_si256(digits, _mm256_set1_epi8('0'));
}

// Two vectors of four: the time and the first three statistics, then the
// other three and a zero.
struct Four_and_four {
    __m256i first;
    __m256i last;
};

struct Avx2_kernel {
    // The statistics widened to doubles, which is exact.
    DENDSUM_AVX2_TARGET static Four_and_four Load(double time, const Row_stats& stats)
    {
        const __m128 first_four = _mm_loadu_ps(&stats.M_cytosol);
        const __m128 last_two =
            _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(&stats.S_submembrane)));
        const __m256d first_values =
            _mm256_blend_pd(_mm256_permute4x64_pd(_mm256_cvtps_pd(first_four), 0x90), _mm256_set1_pd(time), 1);
        const __m256d last_values = _mm256_cvtps_pd(
            _mm_castsi128_ps(_mm_alignr_epi8(_mm_castps_si128(last_two), _mm_castps_si128(first_four), 12)));
        return {_mm256_castpd_si256(first_values), _mm256_castpd_si256(last_values)};
    }

    DENDSUM_AVX2_TARGET static Four_and_four Round(const Four_and_four& fields, bool& usual)
    {
        __m256i first_usual;
        __m256i last_usual;
        const Four_and_four thousandths{Thousandths_of_four(fields.first, first_usual),
                                        Thousandths_of_four(fields.last, last_usual)};
        usual = _mm256_movemask_pd(_mm256_castsi256_pd(_mm256_and_si256(first_usual, last_usual))) == 0xF;
        return thousandths;
    }

    DENDSUM_AVX2_TARGET static Four_and_four Digits_of(const Four_and_four& thousandths)
    {
        return {Eight_digits_of_four(thousandths.first), Eight_digits_of_four(thousandths.last)};
    }

    DENDSUM_AVX2_TARGET static char* Place(char* at, const Four_and_four& fields, const Four_and_four& digits)
    {
        std::uint64_t lanes[8];
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(lanes), digits.first);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(lanes + 4), digits.last);
        const int signs = _mm256_movemask_pd(_mm256_castsi256_pd(fields.first)) |
                          _mm256_movemask_pd(_mm256_castsi256_pd(fields.last)) << 4;
        bool negative[line_fields];
        std::uint64_t field_digits[line_fields];
        for (int k = 0; k < line_fields; ++k) {
            negative[k] = ((signs >> k) & 1) != 0;
            field_digits[k] = lanes[k];
        }
        return Place_fields(at, negative, field_digits);
    }
};

}  // namespace

DENDSUM_AVX2_TARGET char* Write_usual_lines_avx2(char* at, const double* times, const Row_stats* stats, int count,
                                                 int& written)
{
    return Write_usual_lines<Avx2_kernel>(at, times, stats, count, written);
}

#endif
