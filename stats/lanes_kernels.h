// The versions of Stats_of_lanes, one per instruction set, each with its
// arguments and results, and what they share: the plain one
// (Stats_of_lanes_plain, in stats/stats.h) is written in standard C++ with
// the compiler's vector types and runs anywhere; the others exist only where
// their processor does.
#ifndef DENDSUM_STATS_LANES_KERNELS_H
#define DENDSUM_STATS_LANES_KERNELS_H

#include "stats/stats.h"

// The lanes' values read from each record's own row: values[k][at] is the
// value of lane k at offset at.
struct Record_rows {
    const double* const* values;
};

// The lanes' values with those past the last record's its again, so that
// every lane of a kernel reads a record's values.
struct Padded_lanes {
    const double* values[stats_lanes];
};

inline Padded_lanes Padded(const double* const values[stats_lanes], int records)
{
    Padded_lanes padded;
    for (int k = 0; k < stats_lanes; ++k) {
        padded.values[k] = values[k < records ? k : records - 1];
    }
    return padded;
}

#if defined(__x86_64__)
// The records one group of the AVX2 lanes takes.
constexpr int avx2_lanes = 8;

// stats/lanes_avx2.cpp: four doubles to a vector, for processors where
// Processor_runs(Kernel_set::avx2).
void Stats_of_lanes_avx2(const double* const values[stats_lanes], int records, const Column_plan& plan,
                         const Range_columns& columns, Lanes_work& work, Row_stats stats[stats_lanes]);

// stats/lanes_avx512.cpp: eight doubles to a vector, for processors where
// Processor_runs(Kernel_set::avx512).
void Stats_of_lanes_avx512(const double* const values[stats_lanes], int records, const Column_plan& plan,
                           const Range_columns& columns, Lanes_work& work, Row_stats stats[stats_lanes]);
#endif

#endif
