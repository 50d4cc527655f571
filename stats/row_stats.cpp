#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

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

// The lanes' values read from each record's own row: values[k][at] is the
// value of lane k at offset at.
struct Record_rows {
    const double* const* values;
};

// Two doubles in a vector: SSE2 on x86-64, NEON on 64-bit ARM, plain
// arithmetic anywhere else.
namespace pairs {
typedef double Pair __attribute__((vector_size(2 * sizeof(double))));
typedef float Pair_floats __attribute__((vector_size(2 * sizeof(float))));

inline Pair Round_to_float(Pair x)
{
    return __builtin_convertvector(__builtin_convertvector(x, Pair_floats), Pair);
}

using Lane_source = Record_rows;

#define LANES_TARGET
#define LANES_WIDTH 2
#include "stats/lane_sums.inc"
#undef LANES_WIDTH
#undef LANES_TARGET

inline Vector Load_vector(const Lane_source& source, int vector, int at)
{
    const double* const* rows = source.values + std::ptrdiff_t{2} * vector;
    return Vector{rows[0][at], rows[1][at]};
}

// A mean's NaN, of a lane whose sums are a NaN, is never used.
void Lane_means(const Vector sums[vectors], int count, Vector means[vectors])
{
    const double n = count;
    for (int v = 0; v < vectors; ++v) {
        means[v] = Round_to_float(sums[v] / n);
    }
}

unsigned Nan_lanes(const Lane_sums& cytosol, const Lane_sums& submembrane)
{
    unsigned nan_lanes = 0;
    for (int k = 0; k < lanes; ++k) {
        if (Has_nan(Lane_of(cytosol, k)) || Has_nan(Lane_of(submembrane, k))) {
            nan_lanes |= 1u << k;
        }
    }
    return nan_lanes;
}

void Finish_lanes(const Lane_sums& cytosol, const Lane_sums& submembrane, const Column_plan& plan,
                  Row_stats stats[lanes])
{
    for (int k = 0; k < lanes; ++k) {
        stats[k] = Finish(Lane_of(cytosol, k), Lane_of(submembrane, k), plan);
    }
}
}  // namespace pairs

#if defined(__x86_64__)
// The mean and the two deviations of one kind in each lane, with the
// operations and roundings of Divide, Deviation_two_pass and
// Deviation_one_pass on x86-64, and the statistics of the lanes from them.
template <int lanes>
struct Kind_statistics {
    float mean[lanes];
    float two_pass[lanes];
    float one_pass[lanes];
};

template <int lanes>
void Store_statistics(const Kind_statistics<lanes>& cytosol, const Kind_statistics<lanes>& submembrane,
                      Row_stats stats[lanes])
{
    for (int k = 0; k < lanes; ++k) {
        stats[k].M_cytosol = cytosol.mean[k];
        stats[k].S_cytosol = cytosol.two_pass[k];
        stats[k].S_cytosol1 = cytosol.one_pass[k];
        stats[k].M_submembrane = submembrane.mean[k];
        stats[k].S_submembrane = submembrane.two_pass[k];
        stats[k].S_submembrane1 = submembrane.one_pass[k];
    }
}

// Four doubles in a vector, on processors with AVX2.
namespace avx2 {
// The compiler's own conversion of four lanes takes them two at a time.
DENDSUM_AVX2_TARGET inline __m256d Round_to_float(__m256d x)
{
    return _mm256_cvtps_pd(_mm256_cvtpd_ps(x));
}

using Lane_source = Record_rows;

#define LANES_TARGET DENDSUM_AVX2_TARGET
#define LANES_WIDTH 4
#include "stats/lane_sums.inc"

LANES_TARGET inline Vector Load_vector(const Lane_source& source, int vector, int at)
{
    const double* const* rows = source.values + std::ptrdiff_t{LANES_WIDTH} * vector;
    return Vector{rows[0][at], rows[1][at], rows[2][at], rows[3][at]};
}

LANES_TARGET void Lane_means(const Vector sums[vectors], int count, Vector means[vectors])
{
    const __m256d n = _mm256_set1_pd(static_cast<double>(count));
    for (int v = 0; v < vectors; ++v) {
        means[v] = Round_to_float(_mm256_div_pd(sums[v], n));
    }
}

LANES_TARGET inline __m256d Nan_in(const Lane_sums& sums, int v)
{
    const __m256d sum = _mm256_cmp_pd(sums.sum[v], sums.sum[v], _CMP_UNORD_Q);
    const __m256d squares = _mm256_cmp_pd(sums.squares[v], sums.squares[v], _CMP_UNORD_Q);
    const __m256d deviations = _mm256_cmp_pd(sums.deviations[v], sums.deviations[v], _CMP_UNORD_Q);
    return _mm256_or_pd(_mm256_or_pd(sum, squares), deviations);
}

LANES_TARGET unsigned Nan_lanes(const Lane_sums& cytosol, const Lane_sums& submembrane)
{
    unsigned nan_lanes = 0;
    for (int v = 0; v < vectors; ++v) {
        const int lane_bits = _mm256_movemask_pd(_mm256_or_pd(Nan_in(cytosol, v), Nan_in(submembrane, v)));
        nan_lanes |= static_cast<unsigned>(lane_bits) << (LANES_WIDTH * v);
    }
    return nan_lanes;
}

LANES_TARGET void Finish_kind(const Lane_sums& sums, int count, Kind_statistics<lanes>& statistics)
{
    const __m256d n = _mm256_set1_pd(static_cast<double>(count));
    for (int v = 0; v < vectors; ++v) {
        const __m128 mean = _mm256_cvtpd_ps(_mm256_div_pd(sums.sum[v], n));
        const __m128 two_pass = _mm_sqrt_ps(_mm256_cvtpd_ps(_mm256_div_pd(sums.deviations[v], n)));
        const __m256d mean_of_squares = Round_to_float(_mm256_div_pd(sums.squares[v], n));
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
    Kind_statistics<lanes> cytosol_statistics;
    Kind_statistics<lanes> submembrane_statistics;
    Finish_kind(cytosol, plan.ncompsCYTO, cytosol_statistics);
    Finish_kind(submembrane, plan.ncompsSUBM, submembrane_statistics);
    Store_statistics(cytosol_statistics, submembrane_statistics, stats);
}
#undef LANES_WIDTH
#undef LANES_TARGET
}  // namespace avx2

// Eight doubles in a vector, on processors with AVX-512: two vectors of each
// sum take sixteen records. The group's values are first written column by
// column, each column's sixteen lanes side by side, so that the sums load a
// whole vector at once where the rows would be gathered one value at a time
// in each pass.
namespace avx512 {
// The intrinsics here are the zero-masked forms with every lane kept: the
// plain forms start from an undefined vector, which GCC 12 warns of.
constexpr __mmask8 every_lane = 0xFF;

DENDSUM_AVX512_TARGET inline __m512d Round_to_float(__m512d x)
{
    return _mm512_maskz_cvtps_pd(every_lane, _mm512_maskz_cvtpd_ps(every_lane, x));
}

// The lanes' values by column: by_column[at * lanes + k] is the value of
// lane k at offset at.
struct Lane_source {
    const double* by_column;
};

#define LANES_TARGET DENDSUM_AVX512_TARGET
#define LANES_WIDTH 8
#include "stats/lane_sums.inc"

LANES_TARGET inline Vector Load_vector(const Lane_source& source, int vector, int at)
{
    return _mm512_load_pd(source.by_column + static_cast<std::size_t>(at) * lanes + std::size_t{LANES_WIDTH} * vector);
}

LANES_TARGET void Lane_means(const Vector sums[vectors], int count, Vector means[vectors])
{
    const __m512d n = _mm512_set1_pd(static_cast<double>(count));
    for (int v = 0; v < vectors; ++v) {
        means[v] = Round_to_float(_mm512_div_pd(sums[v], n));
    }
}

LANES_TARGET inline __mmask8 Nan_in(const Lane_sums& sums, int v)
{
    return _mm512_cmp_pd_mask(sums.sum[v], sums.sum[v], _CMP_UNORD_Q) |
           _mm512_cmp_pd_mask(sums.squares[v], sums.squares[v], _CMP_UNORD_Q) |
           _mm512_cmp_pd_mask(sums.deviations[v], sums.deviations[v], _CMP_UNORD_Q);
}

LANES_TARGET unsigned Nan_lanes(const Lane_sums& cytosol, const Lane_sums& submembrane)
{
    unsigned nan_lanes = 0;
    for (int v = 0; v < vectors; ++v) {
        const unsigned lane_bits = Nan_in(cytosol, v) | Nan_in(submembrane, v);
        nan_lanes |= lane_bits << (LANES_WIDTH * v);
    }
    return nan_lanes;
}

LANES_TARGET void Finish_kind(const Lane_sums& sums, int count, Kind_statistics<lanes>& statistics)
{
    const __m512d n = _mm512_set1_pd(static_cast<double>(count));
    for (int v = 0; v < vectors; ++v) {
        const __m256 mean = _mm512_maskz_cvtpd_ps(every_lane, _mm512_div_pd(sums.sum[v], n));
        const __m256 two_pass = _mm256_sqrt_ps(_mm512_maskz_cvtpd_ps(every_lane, _mm512_div_pd(sums.deviations[v], n)));
        const __m512d mean_of_squares = Round_to_float(_mm512_div_pd(sums.squares[v], n));
        const __m512d m = _mm512_maskz_cvtps_pd(every_lane, mean);
        const __m256 one_pass =
            _mm256_sqrt_ps(_mm512_maskz_cvtpd_ps(every_lane, _mm512_sub_pd(mean_of_squares, _mm512_mul_pd(m, m))));
        _mm256_storeu_ps(statistics.mean + std::size_t{LANES_WIDTH} * v, mean);
        _mm256_storeu_ps(statistics.two_pass + std::size_t{LANES_WIDTH} * v, two_pass);
        _mm256_storeu_ps(statistics.one_pass + std::size_t{LANES_WIDTH} * v, one_pass);
    }
}

LANES_TARGET void Finish_lanes(const Lane_sums& cytosol, const Lane_sums& submembrane, const Column_plan& plan,
                               Row_stats stats[lanes])
{
    Kind_statistics<lanes> cytosol_statistics;
    Kind_statistics<lanes> submembrane_statistics;
    Finish_kind(cytosol, plan.ncompsCYTO, cytosol_statistics);
    Finish_kind(submembrane, plan.ncompsSUBM, submembrane_statistics);
    Store_statistics(cytosol_statistics, submembrane_statistics, stats);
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
#endif

static_assert(stats_lanes % pairs::lanes == 0, "the pairs take a group in parts");

#if defined(__x86_64__)
static_assert(stats_lanes % avx2::lanes == 0, "the AVX2 lanes take a group in parts");
static_assert(avx512::lanes == stats_lanes, "the AVX-512 lanes take a whole group");
#endif

}  // namespace

namespace {

// The lanes' values with those past the last record's its again, so that
// every lane of a kernel reads a record's values.
struct Padded_lanes {
    const double* values[stats_lanes];
};

Padded_lanes Padded(const double* const values[stats_lanes], int records)
{
    Padded_lanes padded;
    for (int k = 0; k < stats_lanes; ++k) {
        padded.values[k] = values[k < records ? k : records - 1];
    }
    return padded;
}

#if defined(__x86_64__)
// Eight records or fewer take one AVX2 group of lanes.
DENDSUM_AVX2_TARGET void Stats_of_lanes_avx2(const double* const values[stats_lanes], int records,
                                             const Column_plan& plan, const Range_columns& columns,
                                             Lanes_work& /*work*/, Row_stats stats[stats_lanes])
{
    const Padded_lanes padded = Padded(values, records);
    for (int first = 0; first < records; first += avx2::lanes) {
        avx2::Lane_stats(Record_rows{padded.values + first}, padded.values + first, plan, columns, stats + first);
    }
}

// Eight records or fewer are no faster in the AVX-512 lanes than in one
// group of AVX2 lanes, which need no rewriting of the values.
DENDSUM_AVX512_TARGET void Stats_of_lanes_avx512(const double* const values[stats_lanes], int records,
                                                 const Column_plan& plan, const Range_columns& columns,
                                                 Lanes_work& work, Row_stats stats[stats_lanes])
{
    if (records <= avx2::lanes) {
        Stats_of_lanes_avx2(values, records, plan, columns, work, stats);
        return;
    }
    avx512::Grouped_stats(Padded(values, records).values, plan, columns, work, stats);
}
#endif

}  // namespace

void Stats_of_lanes(const double* const values[stats_lanes], int records, const Column_plan& plan,
                    const Range_columns& columns, Lanes_work& work, Row_stats stats[stats_lanes])
{
#if defined(__x86_64__)
    static const Kernel_set kernels = Run_kernels();
    if (Kernels_include(kernels, Kernel_set::avx512)) {
        Stats_of_lanes_avx512(values, records, plan, columns, work, stats);
        return;
    }
    if (Kernels_include(kernels, Kernel_set::avx2)) {
        Stats_of_lanes_avx2(values, records, plan, columns, work, stats);
        return;
    }
#endif
    Stats_of_lanes_plain(values, records, plan, columns, work, stats);
}

void Stats_of_lanes_plain(const double* const values[stats_lanes], int records, const Column_plan& plan,
                          const Range_columns& columns, Lanes_work& /*work*/, Row_stats stats[stats_lanes])
{
    const Padded_lanes padded = Padded(values, records);
    for (int first = 0; first < records; first += pairs::lanes) {
        pairs::Lane_stats(Record_rows{padded.values + first}, padded.values + first, plan, columns, stats + first);
    }
}

std::vector<Lanes_version> Vector_lanes()
{
    std::vector<Lanes_version> versions;
#if defined(__x86_64__)
    if (Processor_runs(Kernel_set::avx2)) {
        versions.push_back({Kernel_set_name(Kernel_set::avx2), Stats_of_lanes_avx2});
    }
    if (Processor_runs(Kernel_set::avx512)) {
        versions.push_back({Kernel_set_name(Kernel_set::avx512), Stats_of_lanes_avx512});
    }
#endif
    return versions;
}
