// Row statistics: mean and two standard deviations of the cytosol and the
// submembrane values of one record.
#ifndef DENDSUM_STATS_STATS_H
#define DENDSUM_STATS_STATS_H

#include <vector>

#include "common/common.h"

// The statistics of one record from its words (nmembers of them), each
// value parsed with the reference Word_value where it is used.
Row_stats Compute_stats(const Token_list& words, const Column_plan& plan);

// The columns of the scan range, in the order the statistics meet them, as
// offsets from the first dendrite column d0: the columns the walk over the
// range matches in the submembrane and in the cytosol list.
struct Range_columns {
    Index_list submembrane;
    Index_list cytosol;
};

Range_columns Columns_of_range(const Column_plan& plan);

// The statistics of a record from the values of its scan range: values[i] is
// the value of column d0 + i. The same as Compute_stats gives when each
// value is that of its word.
Row_stats Stats_of_values(const double* values, const Column_plan& plan, const Range_columns& columns);

// The most records whose statistics Stats_of_lanes works out side by side.
constexpr int stats_lanes = 16;

// The room the lanes work in, kept by the caller from one group to the next
// (one a thread): it grows to the widest scan range met.
struct Lanes_work {
    std::vector<double> by_column;
};

// The statistics of up to stats_lanes records at once: for each k below
// records (at least 1), stats[k] is what Stats_of_values(values[k], plan,
// columns) gives, bit for bit; the rest of values and stats is not used. Each lane
// takes its record's values in the same order and with the same roundings,
// and the lanes' sums are independent, so the processor works on them at
// once; a lane whose sums meet a NaN is worked out by Stats_of_values, whose
// rule for the NaN's sign the lanes do not follow. Written with the
// compiler's vector types, four doubles to a vector where the processor has
// AVX2 and eight, from the values rewritten column by column, where it has
// AVX-512.
void Stats_of_lanes(const double* const values[stats_lanes], int records, const Column_plan& plan,
                    const Range_columns& columns, Lanes_work& work, Row_stats stats[stats_lanes]);

// The same in plain C++ with two doubles to a vector, for any processor.
void Stats_of_lanes_plain(const double* const values[stats_lanes], int records, const Column_plan& plan,
                          const Range_columns& columns, Lanes_work& work, Row_stats stats[stats_lanes]);

// A version of Stats_of_lanes for one set of vector instructions.
struct Lanes_version {
    const char* name;
    void (*stats_of_lanes)(const double* const values[stats_lanes], int records, const Column_plan& plan,
                           const Range_columns& columns, Lanes_work& work, Row_stats stats[stats_lanes]);
};

// The vector versions of Stats_of_lanes that this processor runs, the one
// Stats_of_lanes takes among them; none where only the plain one applies.
std::vector<Lanes_version> Vector_lanes();

#endif
