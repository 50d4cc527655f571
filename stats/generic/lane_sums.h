// The statistics of several records side by side, each record in a lane of
// the compiler's vector types, and a lane whose sums meet a NaN worked out
// again by Stats_of_values. Included once for each vector width, inside a
// namespace of its own, after <cstddef> and stats/stats.h. The includer defines
// LANES_TARGET (the function attribute for the instruction set, or nothing),
// LANES_WIDTH (doubles in a vector) and Lane_source (where the lanes' values
// are read from) before the inclusion, and after it these primitives,
// declared below on the header's Vector:
//   Vector Round_to_float(Vector x);  // each lane rounded to single precision
//   Vector Load_vector(const Lane_source& source, int vector, int at);
//     the values at offset at of the records of one vector of lanes;
//   unsigned Nan_bits(Vector x);  // bit i: lane i is a NaN
//   void Finish_vector(Vector sum, Vector squares, Vector deviations, int count,
//                      float* mean, float* two_pass, float* one_pass);
//     the LANES_WIDTH means and deviations of one kind of count values, with
//     the operations and roundings of Divide, Deviation_two_pass and
//     Deviation_one_pass (stats/float_steps.h) on x86-64.
// It gives Lane_stats. Every function here carries LANES_TARGET, so that the
// vectors stay in registers of that instruction set.

// A vector of numbers, values or running sums, one in each lane. A sum is
// kept in double but always holds a float's value.
typedef double Vector __attribute__((vector_size(LANES_WIDTH * sizeof(double))));

// Two vectors of each sum: enough independent steps for the processor to
// overlap while each waits for the one before.
constexpr int vectors = 2;
constexpr int lanes = vectors * LANES_WIDTH;

LANES_TARGET inline Vector Round_to_float(Vector x);
LANES_TARGET inline Vector Load_vector(const Lane_source& source, int vector, int at);
LANES_TARGET inline unsigned Nan_bits(Vector x);
LANES_TARGET inline void Finish_vector(Vector sum, Vector squares, Vector deviations, int count, float* mean,
                                       float* two_pass, float* one_pass);

// The sums rounded to single precision after each step. A NaN is not kept
// apart as Add keeps it: once in a sum it stays there, and a lane whose sums
// end in a NaN is worked out again the straightforward way.
LANES_TARGET inline Vector Add_vector(Vector sums, Vector terms)
{
    return Round_to_float(sums + terms);
}

// The running sums of one compartment kind in each lane.
struct Lane_sums {
    Vector sum[vectors];
    Vector squares[vectors];
    Vector deviations[vectors];
};

// Sets every sum to zero with vector stores (a zeroing initializer became a
// string instruction, slow to start for so few bytes).
LANES_TARGET inline void Clear(Lane_sums& sums)
{
    for (int v = 0; v < vectors; ++v) {
        sums.sum[v] = Vector{};
        sums.squares[v] = Vector{};
        sums.deviations[v] = Vector{};
    }
}

LANES_TARGET inline void Add_values(Lane_sums& sums, const Lane_source& source, int at)
{
    for (int v = 0; v < vectors; ++v) {
        const Vector x = Load_vector(source, v, at);
        sums.sum[v] = Add_vector(sums.sum[v], x);
        sums.squares[v] = Add_vector(sums.squares[v], x * x);
    }
}

LANES_TARGET inline void Add_deviations(Lane_sums& sums, const Lane_source& source, int at, const Vector mean[vectors])
{
    for (int v = 0; v < vectors; ++v) {
        const Vector d = Load_vector(source, v, at) - mean[v];
        sums.deviations[v] = Add_vector(sums.deviations[v], d * d);
    }
}

// Each kind's sums meet its columns in ascending order; the two kinds'
// steps are interleaved so that the processor works on both at once. The
// sums are kept in locals: stored through the references they would be
// written back at every step, the compiler not knowing that the values do
// not overlap them.
LANES_TARGET void Sum_values(const Lane_source& source, const Range_columns& columns, Lane_sums& submembrane_sums,
                             Lane_sums& cytosol_sums)
{
    Lane_sums submembrane = submembrane_sums;
    Lane_sums cytosol = cytosol_sums;
    const std::size_t submembrane_count = columns.submembrane.size();
    const std::size_t cytosol_count = columns.cytosol.size();
    const std::size_t both = submembrane_count < cytosol_count ? submembrane_count : cytosol_count;
    for (std::size_t t = 0; t < both; ++t) {
        Add_values(submembrane, source, columns.submembrane[t]);
        Add_values(cytosol, source, columns.cytosol[t]);
    }
    for (std::size_t t = both; t < submembrane_count; ++t) {
        Add_values(submembrane, source, columns.submembrane[t]);
    }
    for (std::size_t t = both; t < cytosol_count; ++t) {
        Add_values(cytosol, source, columns.cytosol[t]);
    }
    submembrane_sums = submembrane;
    cytosol_sums = cytosol;
}

LANES_TARGET void Sum_deviations(const Lane_source& source, const Range_columns& columns,
                                 const Vector submembrane_mean[vectors], const Vector cytosol_mean[vectors],
                                 Lane_sums& submembrane_sums, Lane_sums& cytosol_sums)
{
    Lane_sums submembrane = submembrane_sums;
    Lane_sums cytosol = cytosol_sums;
    const std::size_t submembrane_count = columns.submembrane.size();
    const std::size_t cytosol_count = columns.cytosol.size();
    const std::size_t both = submembrane_count < cytosol_count ? submembrane_count : cytosol_count;
    for (std::size_t t = 0; t < both; ++t) {
        Add_deviations(submembrane, source, columns.submembrane[t], submembrane_mean);
        Add_deviations(cytosol, source, columns.cytosol[t], cytosol_mean);
    }
    for (std::size_t t = both; t < submembrane_count; ++t) {
        Add_deviations(submembrane, source, columns.submembrane[t], submembrane_mean);
    }
    for (std::size_t t = both; t < cytosol_count; ++t) {
        Add_deviations(cytosol, source, columns.cytosol[t], cytosol_mean);
    }
    submembrane_sums = submembrane;
    cytosol_sums = cytosol;
}

// Each lane's mean, as Divide gives it, as a double. A mean's NaN, of a lane
// whose sums are a NaN, is never used.
LANES_TARGET void Lane_means(const Vector sums[vectors], int count, Vector means[vectors])
{
    const double n = count;
    for (int v = 0; v < vectors; ++v) {
        means[v] = Round_to_float(sums[v] / n);
    }
}

// The lanes any of whose sums in cytosol or submembrane is a NaN, lane k
// as bit k.
LANES_TARGET unsigned Nan_lanes(const Lane_sums& cytosol, const Lane_sums& submembrane)
{
    unsigned nan_lanes = 0;
    for (int v = 0; v < vectors; ++v) {
        const unsigned lane_bits = Nan_bits(cytosol.sum[v]) | Nan_bits(cytosol.squares[v]) |
                                   Nan_bits(cytosol.deviations[v]) | Nan_bits(submembrane.sum[v]) |
                                   Nan_bits(submembrane.squares[v]) | Nan_bits(submembrane.deviations[v]);
        nan_lanes |= lane_bits << (LANES_WIDTH * v);
    }
    return nan_lanes;
}

// The mean and the two deviations of one kind in each lane.
struct Kind_statistics {
    float mean[lanes];
    float two_pass[lanes];
    float one_pass[lanes];
};

LANES_TARGET void Finish_kind(const Lane_sums& sums, int count, Kind_statistics& statistics)
{
    for (int v = 0; v < vectors; ++v) {
        const std::size_t first = std::size_t{LANES_WIDTH} * static_cast<std::size_t>(v);
        Finish_vector(sums.sum[v], sums.squares[v], sums.deviations[v], count, statistics.mean + first,
                      statistics.two_pass + first, statistics.one_pass + first);
    }
}

// The statistics of each lane from its sums, as Finish gives them.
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

// The statistics of lanes records, as Stats_of_lanes gives them, from their
// values in source, which are those of values.
LANES_TARGET void Lane_stats(const Lane_source& source, const double* const values[lanes], const Column_plan& plan,
                             const Range_columns& columns, Row_stats stats[lanes])
{
    Lane_sums cytosol;
    Lane_sums submembrane;
    Clear(cytosol);
    Clear(submembrane);
    Sum_values(source, columns, submembrane, cytosol);
    Vector cytosol_mean[vectors];
    Vector submembrane_mean[vectors];
    Lane_means(cytosol.sum, plan.ncompsCYTO, cytosol_mean);
    Lane_means(submembrane.sum, plan.ncompsSUBM, submembrane_mean);
    Sum_deviations(source, columns, submembrane_mean, cytosol_mean, submembrane, cytosol);
    Finish_lanes(cytosol, submembrane, plan, stats);
    for (unsigned nan_lanes = Nan_lanes(cytosol, submembrane); nan_lanes != 0; nan_lanes &= nan_lanes - 1) {
        const int k = __builtin_ctz(nan_lanes);
        stats[k] = Stats_of_values(values[k], plan, columns);
    }
}
