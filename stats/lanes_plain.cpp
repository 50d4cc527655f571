// The lanes in plain C++: two doubles in a vector of the compiler's types,
// SSE2 on x86-64, NEON on 64-bit ARM, plain arithmetic anywhere else. The
// twin the vector versions are tested against.
#include <cmath>
#include <cstddef>

#include "stats/float_steps.h"
#include "stats/lanes_kernels.h"
#include "stats/stats.h"

namespace {

namespace pairs {

using Lane_source = Record_rows;

#define LANES_TARGET
#define LANES_WIDTH 2
#include "stats/generic/lane_sums.h"

typedef float Pair_floats __attribute__((vector_size(LANES_WIDTH * sizeof(float))));

inline Vector Round_to_float(Vector x)
{
    return __builtin_convertvector(__builtin_convertvector(x, Pair_floats), Vector);
}

inline Vector Load_vector(const Lane_source& source, int vector, int at)
{
    const double* const* rows = source.values + std::ptrdiff_t{LANES_WIDTH} * vector;
    return Vector{rows[0][at], rows[1][at]};
}

inline unsigned Nan_bits(Vector x)
{
    unsigned bits = 0;
    for (int k = 0; k < LANES_WIDTH; ++k) {
        if (std::isnan(x[k])) {
            bits |= 1u << k;
        }
    }
    return bits;
}

// Each lane with the reference's own steps, which give the NaN of an invalid
// operation as x86-64 does on every processor.
inline void Finish_vector(Vector sum, Vector squares, Vector deviations, int count, float* mean, float* two_pass,
                          float* one_pass)
{
    for (int k = 0; k < LANES_WIDTH; ++k) {
        mean[k] = Divide(static_cast<float>(sum[k]), count);
        two_pass[k] = Deviation_two_pass(static_cast<float>(deviations[k]), count);
        one_pass[k] = Deviation_one_pass(static_cast<float>(squares[k]), mean[k], count);
    }
}

#undef LANES_WIDTH
#undef LANES_TARGET
}  // namespace pairs

static_assert(stats_lanes % pairs::lanes == 0, "the pairs take a group in parts");

}  // namespace

void Stats_of_lanes_plain(const double* const values[stats_lanes], int records, const Column_plan& plan,
                          const Range_columns& columns, Lanes_work& /*work*/, Row_stats stats[stats_lanes])
{
    const Padded_lanes padded = Padded(values, records);
    for (int first = 0; first < records; first += pairs::lanes) {
        pairs::Lane_stats(Record_rows{padded.values + first}, padded.values + first, plan, columns, stats + first);
    }
}
