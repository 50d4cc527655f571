// The one place that picks the lanes' version for the run, and the list of
// the vector versions for the tests.
#include <vector>

#include "processor/processor.h"
#include "stats/lanes_kernels.h"
#include "stats/stats.h"

// Sends a group of records to the widest vector version the run's kernel set includes, with plain
// C++ as the fallback, and separately lists the vector versions the processor can run.
void Stats_of_lanes(const double* const values[stats_lanes], int records, const Column_plan& plan,
                    const Range_columns& columns, Lanes_work& work, Row_stats stats[stats_lanes])
{
#if defined(__x86_64__)
    // Set on the first call and shared by all threads afterwards, so the choice stays the same for
    // the whole run.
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

std::vector<Lanes_version> Vector_lanes()
{
    std::vector<Lanes_version> versions;
#if defined(__x86_64__)
    // Asks the processor itself, not the run's chosen set; other architectures return an empty
    // list.
    if (Processor_runs(Kernel_set::avx2)) {
        versions.push_back({Kernel_set_name(Kernel_set::avx2), Stats_of_lanes_avx2});
    }
    if (Processor_runs(Kernel_set::avx512)) {
        versions.push_back({Kernel_set_name(Kernel_set::avx512), Stats_of_lanes_avx512});
    }
#endif
    return versions;
}
