// The lanes with AVX-512: eight doubles in a vector, two vectors of each sum
// taking sixteen records. The group's values are first written column by
// column, each column's sixteen lanes side by side, so that the sums load a
// whole vector at once where the rows would be gathered one value at a time
// in each pass.
#if defined(__x86_64__)

#include <cstddef>
#include <cstdint>
#include <vector>

#include "processor/intrinsics.h"
#include "processor/processor.h"
#include "stats/lanes_kernels.h"
#include "stats/stats.h"

namespace {

namespace avx512 {

// The lanes' values by column: by_column[at * lanes + k] is the value of
// lane k at offset at.
struct Lane_source {
    const double* by_column;
};

#define LANES_TARGET DENDSUM_AVX512_TARGET
#define LANES_WIDTH 8
#include "stats/generic/lane_sums.h"

LANES_TARGET inline Vector Round_to_float(Vector x)
{
    return _mm512_cvtps_pd(_mm512_cvtpd_ps(x));
}

LANES_TARGET inline Vector Load_vector(const Lane_source& source, int vector, int at)
{
    return _mm512_load_pd(source.by_column + static_cast<std::size_t>(at) * lanes + std::size_t{LANES_WIDTH} * vector);
}

LANES_TARGET inline unsigned Nan_bits(Vector x)
{
    return _mm512_cmp_pd_mask(x, x, _CMP_UNORD_Q);
}

LANES_TARGET inline void Finish_vector(Vector sum, Vector squares, Vector deviations, int count, float* mean,
                                       float* two_pass, float* one_pass)
{
    const __m512d n = _mm512_set1_pd(static_cast<double>(count));
    const __m256 means = _mm512_cvtpd_ps(_mm512_div_pd(sum, n));
    const __m256 two_passes = _mm256_sqrt_ps(_mm512_cvtpd_ps(_mm512_div_pd(deviations, n)));
    const __m512d mean_of_squares = Round_to_float(_mm512_div_pd(squares, n));
    const __m512d m = _mm512_cvtps_pd(means);
    const __m256 one_passes = _mm256_sqrt_ps(_mm512_cvtpd_ps(_mm512_sub_pd(mean_of_squares, _mm512_mul_pd(m, m))));
    _mm256_storeu_ps(mean, means);
    _mm256_storeu_ps(two_pass, two_passes);
    _mm256_storeu_ps(one_pass, one_passes);
}

// Writes the first count values of each lane's row column by column, four
// rows and four columns at a time, the last columns one value at a time.
LANES_TARGET void Write_by_column(const double* const values[lanes], std::size_t count, double* by_column)
{
    std::size_t at = 0;
    for (; at + 4 <= count; at += 4) {
        for (int k = 0; k < lanes; k += 4) {
            const __m256d a = _mm256_loadu_pd(values[k] + at);
            const __m256d b = _mm256_loadu_pd(values[k + 1] + at);
            const __m256d c = _mm256_loadu_pd(values[k + 2] + at);
            const __m256d d = _mm256_loadu_pd(values[k + 3] + at);
            const __m256d ab_even = _mm256_unpacklo_pd(a, b);
            const __m256d ab_odd = _mm256_unpackhi_pd(a, b);
            const __m256d cd_even = _mm256_unpacklo_pd(c, d);
            const __m256d cd_odd = _mm256_unpackhi_pd(c, d);
            double* const column = by_column + at * lanes + static_cast<std::size_t>(k);
            _mm256_storeu_pd(column, _mm256_permute2f128_pd(ab_even, cd_even, 0x20));
            _mm256_storeu_pd(column + lanes, _mm256_permute2f128_pd(ab_odd, cd_odd, 0x20));
            _mm256_storeu_pd(column + std::size_t{2} * lanes, _mm256_permute2f128_pd(ab_even, cd_even, 0x31));
            _mm256_storeu_pd(column + std::size_t{3} * lanes, _mm256_permute2f128_pd(ab_odd, cd_odd, 0x31));
        }
    }
    for (; at < count; ++at) {
        for (int k = 0; k < lanes; ++k) {
            by_column[at * lanes + static_cast<std::size_t>(k)] = values[k][at];
        }
    }
}

// The lanes' values by column, in the caller's work room, which grows to the
// widest scan range it has met, aligned for whole-vector loads. (A buffer of
// the thread's own would need its destructor registered, which a thread
// cannot survive when memory runs out.)
LANES_TARGET void Grouped_stats(const double* const values[lanes], const Column_plan& plan,
                                const Range_columns& columns, Lanes_work& work, Row_stats stats[lanes])
{
    constexpr std::size_t alignment = sizeof(Vector) / sizeof(double);
    const std::size_t count = plan.ncomps > 0 ? static_cast<std::size_t>(plan.ncomps) : 0;
    std::vector<double>& buffer = work.by_column;
    if (buffer.size() < count * lanes + alignment) {
        buffer.assign(count * lanes + alignment, 0.0);
    }
    double* by_column = buffer.data();
    while (reinterpret_cast<std::uintptr_t>(by_column) % sizeof(Vector) != 0) {
        ++by_column;
    }
    Write_by_column(values, count, by_column);
    Lane_stats(Lane_source{by_column}, values, plan, columns, stats);
}

#undef LANES_WIDTH
#undef LANES_TARGET
}  // namespace avx512

static_assert(avx512::lanes == stats_lanes, "the AVX-512 lanes take a whole group");

}  // namespace

// Eight records or fewer are no faster in the AVX-512 lanes than in one
// group of AVX2 lanes, which need no rewriting of the values.
DENDSUM_AVX512_TARGET void Stats_of_lanes_avx512(const double* const values[stats_lanes], int records,
                                                 const Column_plan& plan, const Range_columns& columns,
                                                 Lanes_work& work, Row_stats stats[stats_lanes])
{
    if (records <= avx2_lanes) {
        Stats_of_lanes_avx2(values, records, plan, columns, work, stats);
        return;
    }
    avx512::Grouped_stats(Padded(values, records).values, plan, columns, work, stats);
}

#endif
