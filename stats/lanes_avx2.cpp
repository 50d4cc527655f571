// The lanes with AVX2: four doubles in a vector.
#if defined(__x86_64__)

#include <cstddef>

#include "processor/intrinsics.h"
#include "processor/processor.h"
#include "stats/lanes_kernels.h"
#include "stats/stats.h"

namespace {

namespace avx2 {

using Lane_source = Record_rows;

// Both macros must be set before the include, which reads them to build the lane sums for this
// vector size, and are undefined at the end of the namespace.
#define LANES_TARGET DENDSUM_AVX2_TARGET
#define LANES_WIDTH 4
#include "stats/generic/lane_sums.h"

// The compiler's own conversion of four lanes takes them two at a time.
LANES_TARGET inline Vector Round_to_float(Vector x)
{
    // Each lane stays a double but holds a value rounded to float: 0.1 comes back as about
    // 0.10000000149.
    return _mm256_cvtps_pd(_mm256_cvtpd_ps(x));
}

LANES_TARGET inline Vector Load_vector(const Lane_source& source, int vector, int at)
{
    // Vector 1 starts at row 4, so it holds lanes 4 to 7.
    const double* const* rows = source.values + std::ptrdiff_t{LANES_WIDTH} * vector;
    return Vector{rows[0][at], rows[1][at], rows[2][at], rows[3][at]};
}

LANES_TARGET inline unsigned Nan_bits(Vector x)
{
    // A value is unordered with itself only when it is NaN, so bit k marks lane k: NaNs in lanes 0
    // and 2 give 5.
    return static_cast<unsigned>(_mm256_movemask_pd(_mm256_cmp_pd(x, x, _CMP_UNORD_Q)));
}

LANES_TARGET inline void Finish_vector(Vector sum, Vector squares, Vector deviations, int count, float* mean,
                                       float* two_pass, float* one_pass)
{
    const __m256d n = _mm256_set1_pd(static_cast<double>(count));
    const __m128 means = _mm256_cvtpd_ps(_mm256_div_pd(sum, n));
    const __m128 two_passes = _mm_sqrt_ps(_mm256_cvtpd_ps(_mm256_div_pd(deviations, n)));
    // The mean of squares is rounded to float before the subtraction, and m is the rounded mean;
    // moving either rounding could change the last bits. For values 1 and 3, 10 / 2 - 2 * 2 gives
    // a deviation of 1.
    const __m256d mean_of_squares = Round_to_float(_mm256_div_pd(squares, n));
    const __m256d m = _mm256_cvtps_pd(means);
    const __m128 one_passes = _mm_sqrt_ps(_mm256_cvtpd_ps(_mm256_sub_pd(mean_of_squares, _mm256_mul_pd(m, m))));
    _mm_storeu_ps(mean, means);
    _mm_storeu_ps(two_pass, two_passes);
    _mm_storeu_ps(one_pass, one_passes);
}

#undef LANES_WIDTH
#undef LANES_TARGET
}  // namespace avx2

static_assert(stats_lanes % avx2::lanes == 0, "the AVX2 lanes take a group in parts");
static_assert(avx2::lanes == avx2_lanes, "the AVX-512 version knows how many records the AVX2 lanes take");

}  // namespace

// Eight records or fewer take one AVX2 group of lanes.
DENDSUM_AVX2_TARGET void Stats_of_lanes_avx2(const double* const values[stats_lanes], int records,
                                             const Column_plan& plan, const Range_columns& columns,
                                             Lanes_work& /*work*/, Row_stats stats[stats_lanes])
{
    const Padded_lanes padded = Padded(values, records);
    // With 11 records the second group starts at 8, and its lanes 11 to 15 repeat record 10.
    for (int first = 0; first < records; first += avx2::lanes) {
        avx2::Lane_stats(Record_rows{padded.values + first}, padded.values + first, plan, columns, stats + first);
    }
}

#endif
