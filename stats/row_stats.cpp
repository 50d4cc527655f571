#include <cmath>
#include <cstddef>
#include <cstdint>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "numbers/numbers.h"
#include "processor/processor.h"
#include "stats/stats.h"

namespace {

// An invalid operation (zero divided by zero, infinity less infinity, the
// square root of a negative number) gives the processor's default NaN:
// negative on x86-64, positive on 64-bit ARM and most others, and summaries
// print the sign. A NaN operand gives that NaN on both. Elsewhere than on
// x86-64 the NaN of an invalid operation is made x86-64's, so that a table
// has the same summary on every processor.
#if defined(__x86_64__) || defined(__i386__)
constexpr bool default_nan_is_negative = true;
#else
constexpr bool default_nan_is_negative = false;
#endif

// The result of an operation as x86-64 gives it, given whether any operand
// was a NaN. The sign is set on the NaN the operation gave, and the result
// passes through a volatile variable: the compiler takes the sign of a NaN
// as free to change, and would otherwise fold the negation into the
// arithmetic that follows (a sum with -(d * d) becomes a difference, which
// keeps the NaN's sign).
template <typename Number>
Number As_on_x86(Number result, bool nan_operand)
{
    if constexpr (!default_nan_is_negative) {
        if (std::isnan(result) && !nan_operand) {
            volatile Number negative = std::copysign(result, Number{-1});
            return negative;
        }
    }
    return result;
}

template <typename Number>
Number Square_root(Number x)
{
    return As_on_x86(std::sqrt(x), std::isnan(x));
}

double Difference(double a, double b)
{
    return As_on_x86(a - b, std::isnan(a) || std::isnan(b));
}

// Every sum is kept in single precision; each update is evaluated in double
// and rounded when stored. A sum that is a NaN stays that NaN: of two NaN
// operands the hardware keeps the first, and the compiler may swap the
// operands of an addition, so the sign printed would depend on the build.
float Add(float accumulator, double term)
{
    if (std::isnan(accumulator)) {
        return accumulator;
    }
    return static_cast<float>(As_on_x86(static_cast<double>(accumulator) + term, std::isnan(term)));
}

float Divide(float total, int count)
{
    return static_cast<float>(As_on_x86(static_cast<double>(total) / static_cast<double>(count), std::isnan(total)));
}

float Deviation_two_pass(float squared_deviations, int count)
{
    return Square_root(Divide(squared_deviations, count));
}

float Deviation_one_pass(float squares, float mean, int count)
{
    const float mean_of_squares = Divide(squares, count);
    const double m = mean;
    return Square_root(static_cast<float>(Difference(mean_of_squares, m * m)));
}

// Visits the scan range: the ncomps consecutive positions from the first
// dendrite column. At each position the submembrane and cytosol lists are
// matched in step, each cursor moving only on a match.
template <typename On_member>
void Walk_range(const Column_plan& plan, On_member on_member)
{
    if (plan.ncomps <= 0) {
        return;
    }
    const int first = plan.dendrite_index[0];
    int k = 0;
    int l = 0;
    for (int j = first; j < first + plan.ncomps; ++j) {
        const bool submembrane = k < plan.ncompsSUBM && plan.subm_index[k] == j;
        if (submembrane) {
            ++k;
        }
        const bool cytosol = l < plan.ncompsCYTO && plan.cyto_index[l] == j;
        if (cytosol) {
            ++l;
        }
        if (submembrane || cytosol) {
            on_member(j, submembrane, cytosol);
        }
    }
}

// The running sums of one compartment kind.
struct Kind_sums {
    float sum = 0.0f;
    float squares = 0.0f;
    float deviations = 0.0f;
};

void Add_value(Kind_sums& sums, double x)
{
    sums.sum = Add(sums.sum, x);
    sums.squares = Add(sums.squares, x * x);
}

void Add_deviation(Kind_sums& sums, double x, double mean)
{
    const double d = Difference(x, mean);
    sums.deviations = Add(sums.deviations, d * d);
}

Row_stats Finish(const Kind_sums& cytosol, const Kind_sums& submembrane, const Column_plan& plan)
{
    Row_stats stats;
    stats.M_cytosol = Divide(cytosol.sum, plan.ncompsCYTO);
    stats.S_cytosol = Deviation_two_pass(cytosol.deviations, plan.ncompsCYTO);
    stats.S_cytosol1 = Deviation_one_pass(cytosol.squares, stats.M_cytosol, plan.ncompsCYTO);
    stats.M_submembrane = Divide(submembrane.sum, plan.ncompsSUBM);
    stats.S_submembrane = Deviation_two_pass(submembrane.deviations, plan.ncompsSUBM);
    stats.S_submembrane1 = Deviation_one_pass(submembrane.squares, stats.M_submembrane, plan.ncompsSUBM);
    return stats;
}

}  // namespace

Row_stats Compute_stats(const Token_list& words, const Column_plan& plan)
{
    const auto value_of = [&words](int j) { return Word_value(words[static_cast<std::size_t>(j)]); };
    Kind_sums cytosol;
    Kind_sums submembrane;
    Walk_range(plan, [&](int j, bool is_submembrane, bool is_cytosol) {
        if (is_submembrane) {
            Add_value(submembrane, value_of(j));
        }
        if (is_cytosol) {
            Add_value(cytosol, value_of(j));
        }
    });
    const double mean_cytosol = Divide(cytosol.sum, plan.ncompsCYTO);
    const double mean_submembrane = Divide(submembrane.sum, plan.ncompsSUBM);
    Walk_range(plan, [&](int j, bool is_submembrane, bool is_cytosol) {
        if (is_submembrane) {
            Add_deviation(submembrane, value_of(j), mean_submembrane);
        }
        if (is_cytosol) {
            Add_deviation(cytosol, value_of(j), mean_cytosol);
        }
    });
    return Finish(cytosol, submembrane, plan);
}

Range_columns Columns_of_range(const Column_plan& plan)
{
    Range_columns columns;
    const int first = plan.ncomps > 0 ? plan.dendrite_index[0] : 0;
    Walk_range(plan, [&](int j, bool is_submembrane, bool is_cytosol) {
        if (is_submembrane) {
            columns.submembrane.push_back(j - first);
        }
        if (is_cytosol) {
            columns.cytosol.push_back(j - first);
        }
    });
    return columns;
}

Row_stats Stats_of_values(const double* values, const Column_plan& plan, const Range_columns& columns)
{
    // Each kind's sums meet its columns in ascending order, as in the scan;
    // the two kinds are independent, so their steps are interleaved to let the
    // processor work on both at once.
    const std::size_t submembrane_count = columns.submembrane.size();
    const std::size_t cytosol_count = columns.cytosol.size();
    const std::size_t steps = submembrane_count > cytosol_count ? submembrane_count : cytosol_count;
    Kind_sums cytosol;
    Kind_sums submembrane;
    for (std::size_t t = 0; t < steps; ++t) {
        if (t < submembrane_count) {
            Add_value(submembrane, values[columns.submembrane[t]]);
        }
        if (t < cytosol_count) {
            Add_value(cytosol, values[columns.cytosol[t]]);
        }
    }
    const double mean_cytosol = Divide(cytosol.sum, plan.ncompsCYTO);
    const double mean_submembrane = Divide(submembrane.sum, plan.ncompsSUBM);
    for (std::size_t t = 0; t < steps; ++t) {
        if (t < submembrane_count) {
            Add_deviation(submembrane, values[columns.submembrane[t]], mean_submembrane);
        }
        if (t < cytosol_count) {
            Add_deviation(cytosol, values[columns.cytosol[t]], mean_cytosol);
        }
    }
    return Finish(cytosol, submembrane, plan);
}

namespace {

bool Has_nan(const Kind_sums& sums)
{
    return std::isnan(sums.sum) || std::isnan(sums.squares) || std::isnan(sums.deviations);
}

// Two doubles in a vector: SSE2 on x86-64, NEON on 64-bit ARM, plain
// arithmetic anywhere else.
namespace pairs {
typedef double Pair __attribute__((vector_size(2 * sizeof(double))));
typedef float Pair_floats __attribute__((vector_size(2 * sizeof(float))));

inline Pair Round_to_float(Pair x)
{
    return __builtin_convertvector(__builtin_convertvector(x, Pair_floats), Pair);
}

#define LANES_TARGET
#define LANES_WIDTH 2
#include "stats/lane_sums.inc"
#undef LANES_WIDTH
#undef LANES_TARGET

void Finish_lanes(const Lane_sums& cytosol, const Lane_sums& submembrane, const Column_plan& plan,
                  Row_stats stats[lanes])
{
    for (int k = 0; k < lanes; ++k) {
        stats[k] = Finish(Lane_of(cytosol, k), Lane_of(submembrane, k), plan);
    }
}
}  // namespace pairs

#if defined(__x86_64__)
// Four doubles in a vector, on processors with AVX2.
namespace avx2 {
// The compiler's own conversion of four lanes takes them two at a time.
DENDSUM_AVX2_TARGET inline __m256d Round_to_float(__m256d x)
{
    return _mm256_cvtps_pd(_mm256_cvtpd_ps(x));
}

#define LANES_TARGET DENDSUM_AVX2_TARGET
#define LANES_WIDTH 4
#include "stats/lane_sums.inc"

// The mean and the two deviations of one kind in four lanes, with the
// operations and roundings of Divide, Deviation_two_pass and
// Deviation_one_pass on x86-64.
struct Kind_statistics {
    float mean[lanes];
    float two_pass[lanes];
    float one_pass[lanes];
};

LANES_TARGET void Finish_kind(const Lane_sums& sums, int count, Kind_statistics& statistics)
{
    const __m256d n = _mm256_set1_pd(static_cast<double>(count));
    for (int v = 0; v < vectors; ++v) {
        const __m128 mean = _mm256_cvtpd_ps(_mm256_div_pd(sums.sum[v], n));
        const __m128 two_pass = _mm_sqrt_ps(_mm256_cvtpd_ps(_mm256_div_pd(sums.deviations[v], n)));
        const __m256d mean_of_squares = _mm256_cvtps_pd(_mm256_cvtpd_ps(_mm256_div_pd(sums.squares[v], n)));
        const __m256d m = _mm256_cvtps_pd(mean);
        const __m128 one_pass = _mm_sqrt_ps(_mm256_cvtpd_ps(_mm256_sub_pd(mean_of_squares, _mm256_mul_pd(m, m))));
        _mm_storeu_ps(statistics.mean + std::size_t{LANES_WIDTH} * v, mean);
        _mm_storeu_ps(statistics.two_pass + std::size_t{LANES_WIDTH} * v, two_pass);
        _mm_storeu_ps(statistics.one_pass + std::size_t{LANES_WIDTH} * v, one_pass);
    }
}

LANES_TARGET void Finish_lanes(const Lane_sums& cytosol, const Lane_sums& submembrane, const Column_plan& plan,
                               Row_stats stats[lanes])
{
    Kind_statistics cytosol_statistics;
    Kind_statistics submembrane_statistics;
    Finish_kind(cytosol, plan.ncompsCYTO, cytosol_statistics);
    Finish_kind(submembrane, plan.ncompsSUBM, submembrane_statistics);
    for (int k = 0; k < lanes; ++k) {
        stats[k].M_cytosol = cytosol_statistics.mean[k];
        stats[k].S_cytosol = cytosol_statistics.two_pass[k];
        stats[k].S_cytosol1 = cytosol_statistics.one_pass[k];
        stats[k].M_submembrane = submembrane_statistics.mean[k];
        stats[k].S_submembrane = submembrane_statistics.two_pass[k];
        stats[k].S_submembrane1 = submembrane_statistics.one_pass[k];
    }
}
#undef LANES_WIDTH
#undef LANES_TARGET
}  // namespace avx2
#endif

static_assert(stats_lanes % pairs::lanes == 0, "the pairs take a group in parts");

#if defined(__x86_64__)
static_assert(avx2::lanes == stats_lanes, "the AVX2 lanes take a whole group");
#endif

}  // namespace

void Stats_of_lanes(const double* const values[stats_lanes], const Column_plan& plan, const Range_columns& columns,
                    Row_stats stats[stats_lanes])
{
#if defined(__x86_64__)
    static const bool avx2_lanes = Kernels_include(Run_kernels(), Kernel_set::avx2);
    if (avx2_lanes) {
        avx2::Lane_stats(values, plan, columns, stats);
        return;
    }
#endif
    Stats_of_lanes_plain(values, plan, columns, stats);
}

void Stats_of_lanes_plain(const double* const values[stats_lanes], const Column_plan& plan,
                          const Range_columns& columns, Row_stats stats[stats_lanes])
{
    for (int first = 0; first < stats_lanes; first += pairs::lanes) {
        pairs::Lane_stats(values + first, plan, columns, stats + first);
    }
}
