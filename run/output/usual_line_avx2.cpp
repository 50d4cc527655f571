// The usual record lines with AVX2: the seven fields' thousandths and digits
// in two vectors of four 64-bit lanes (generic/lane_digits.h), laid out as
// the plain version lays them out.
#if defined(__x86_64__)

#include <cstdint>

#include "processor/intrinsics.h"
#include "processor/processor.h"
#include "run/output/usual_line.h"

// Writes the text of usual record lines by giving the shared Write_usual_lines the steps of
// Avx2_kernel. A record passes through them as a pair of vectors: Load lays out its values as the
// bits of doubles, Round makes thousandths of them and tells whether the whole line is usual,
// Digits_of makes characters, and Place joins those with the signs of the loaded bits. Avx2_ops
// supplies the instructions for the lane arithmetic, and nothing is kept between calls. The target
// macro has to be defined before the generic headers below for them to see it.
#define DENDSUM_LINE_TARGET DENDSUM_AVX2_TARGET
#include "run/output/generic/lane_digits.h"
#include "run/output/generic/usual_lines.h"

namespace {

// The primitives of generic/lane_digits.h on four 64-bit lanes; a Mask is a
// vector whose lanes are all ones or all zeros.
struct Avx2_ops {
    DENDSUM_AVX2_TARGET static __m256i Set64(std::int64_t value) { return _mm256_set1_epi64x(value); }
    DENDSUM_AVX2_TARGET static __m256i Set32(std::int32_t value) { return _mm256_set1_epi32(value); }
    DENDSUM_AVX2_TARGET static __m256i Set16(std::int16_t value) { return _mm256_set1_epi16(value); }
    DENDSUM_AVX2_TARGET static __m256i Set8(char value) { return _mm256_set1_epi8(value); }
    DENDSUM_AVX2_TARGET static __m256i And(__m256i a, __m256i b) { return _mm256_and_si256(a, b); }
    DENDSUM_AVX2_TARGET static __m256i Or(__m256i a, __m256i b) { return _mm256_or_si256(a, b); }
    DENDSUM_AVX2_TARGET static __m256i Add64(__m256i a, __m256i b) { return _mm256_add_epi64(a, b); }
    DENDSUM_AVX2_TARGET static __m256i Sub64(__m256i a, __m256i b) { return _mm256_sub_epi64(a, b); }
    DENDSUM_AVX2_TARGET static __m256i Sub32(__m256i a, __m256i b) { return _mm256_sub_epi32(a, b); }
    DENDSUM_AVX2_TARGET static __m256i Sub16(__m256i a, __m256i b) { return _mm256_sub_epi16(a, b); }
    // The instruction takes its count as a constant, hence the template argument. Bits shifted out
    // of a lane are lost and do not reach the next one.
    template <int bits>
    DENDSUM_AVX2_TARGET static __m256i Shift_left64(__m256i a)
    {
        return _mm256_slli_epi64(a, bits);
    }
    // Zeros come in at the top, so a negative lane does not keep its sign.
    template <int bits>
    DENDSUM_AVX2_TARGET static __m256i Shift_right64(__m256i a)
    {
        return _mm256_srli_epi64(a, bits);
    }
    template <int bits>
    DENDSUM_AVX2_TARGET static __m256i Shift_left32(__m256i a)
    {
        return _mm256_slli_epi32(a, bits);
    }
    template <int bits>
    DENDSUM_AVX2_TARGET static __m256i Shift_right32(__m256i a)
    {
        return _mm256_srli_epi32(a, bits);
    }
    template <int bits>
    DENDSUM_AVX2_TARGET static __m256i Shift_left16(__m256i a)
    {
        return _mm256_slli_epi16(a, bits);
    }
    template <int bits>
    DENDSUM_AVX2_TARGET static __m256i Shift_right16(__m256i a)
    {
        return _mm256_srli_epi16(a, bits);
    }
    // Each lane has a count of its own; one of 64 or more gives zero.
    DENDSUM_AVX2_TARGET static __m256i Shift_left_by64(__m256i a, __m256i counts)
    {
        return _mm256_sllv_epi64(a, counts);
    }
    DENDSUM_AVX2_TARGET static __m256i Shift_right_by64(__m256i a, __m256i counts)
    {
        return _mm256_srlv_epi64(a, counts);
    }
    // The full 64-bit product of the lanes' low halves, taken as unsigned; the high halves are
    // ignored. Multiply32 and Multiply16 instead keep just the low half of each product.
    DENDSUM_AVX2_TARGET static __m256i Multiply_low32(__m256i a, __m256i b) { return _mm256_mul_epu32(a, b); }
    DENDSUM_AVX2_TARGET static __m256i Multiply32(__m256i a, __m256i b) { return _mm256_mullo_epi32(a, b); }
    DENDSUM_AVX2_TARGET static __m256i Multiply16(__m256i a, __m256i b) { return _mm256_mullo_epi16(a, b); }
    // The comparison is signed.
    DENDSUM_AVX2_TARGET static __m256i Greater64(__m256i a, __m256i b) { return _mm256_cmpgt_epi64(a, b); }
    DENDSUM_AVX2_TARGET static __m256i Equal64(__m256i a, __m256i b) { return _mm256_cmpeq_epi64(a, b); }
    // A lane of 7 leaves 1 after the And and becomes all ones; a lane of 6 leaves 0 and becomes
    // all zeros.
    DENDSUM_AVX2_TARGET static __m256i Odd64(__m256i a)
    {
        const __m256i one = _mm256_set1_epi64x(1);
        return _mm256_cmpeq_epi64(_mm256_and_si256(a, one), one);
    }
    // Masks are whole vectors here, so they combine as And and Or do; the AVX-512 masks are bits
    // and need operations of their own.
    DENDSUM_AVX2_TARGET static __m256i Both(__m256i a, __m256i b) { return _mm256_and_si256(a, b); }
    DENDSUM_AVX2_TARGET static __m256i Either(__m256i a, __m256i b) { return _mm256_or_si256(a, b); }
    // A lane of all ones is -1.
    DENDSUM_AVX2_TARGET static __m256i Add_one_where(__m256i a, __m256i mask) { return _mm256_sub_epi64(a, mask); }
    DENDSUM_AVX2_TARGET static __m256i Zero_but(__m256i a, __m256i mask) { return _mm256_and_si256(a, mask); }
};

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
        // Two loads cover the six floats without reading past them: four from M_cytosol on, two
        // from S_submembrane on. Both rely on the order of the members in Row_stats.
        const __m128 first_four = _mm_loadu_ps(&stats.M_cytosol);
        const __m128 last_two =
            _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(&stats.S_submembrane)));
        // 0x90 picks lanes 0, 0, 1, 2, which moves the statistics up by one; the blend then puts
        // the time over the doubled lane 0.
        const __m256d first_values =
            _mm256_blend_pd(_mm256_permute4x64_pd(_mm256_cvtps_pd(first_four), 0x90), _mm256_set1_pd(time), 1);
        // Dropping 12 bytes of the joined vectors leaves the fourth statistic, the last two and a
        // zero.
        const __m256d last_values = _mm256_cvtps_pd(
            _mm_castsi128_ps(_mm_alignr_epi8(_mm_castps_si128(last_two), _mm_castps_si128(first_four), 12)));
        return {_mm256_castpd_si256(first_values), _mm256_castpd_si256(last_values)};
    }

    DENDSUM_AVX2_TARGET static Four_and_four Round(const Four_and_four& fields, bool& usual)
    {
        __m256i first_usual;
        __m256i last_usual;
        const Four_and_four thousandths{Thousandths_of_lanes<Avx2_ops>(fields.first, first_usual),
                                        Thousandths_of_lanes<Avx2_ops>(fields.last, last_usual)};
        // All eight lanes must pass, the zero that fills the last one included.
        usual = _mm256_movemask_pd(_mm256_castsi256_pd(_mm256_and_si256(first_usual, last_usual))) == 0xF;
        return thousandths;
    }

    // Each lane becomes eight characters, five whole digits and then three decimals: 12345
    // thousandths give 00012345, for 12.345.
    DENDSUM_AVX2_TARGET static Four_and_four Digits_of(const Four_and_four& thousandths)
    {
        return {Eight_digits_of_lanes<Avx2_ops>(thousandths.first), Eight_digits_of_lanes<Avx2_ops>(thousandths.last)};
    }

    DENDSUM_AVX2_TARGET static char* Place(char* at, const Four_and_four& fields, const Four_and_four& digits)
    {
        std::uint64_t lanes[8];
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(lanes), digits.first);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(lanes + 4), digits.last);
        // The signs come from the loaded doubles, not the thousandths, so -0.0001 still counts as
        // negative though it rounds to zero. Bits 0 to 3 are the first vector's lanes, bits 4 to 7
        // the last one's.
        const int signs = _mm256_movemask_pd(_mm256_castsi256_pd(fields.first)) |
                          _mm256_movemask_pd(_mm256_castsi256_pd(fields.last)) << 4;
        bool negative[line_fields];
        std::uint64_t field_digits[line_fields];
        // Stops at line_fields, which leaves out the lane that only fills the vector.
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
