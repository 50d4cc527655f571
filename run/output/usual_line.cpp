// The choice of the usual lines' version: the widest the run's kernels have.
#include "processor/processor.h"
#include "run/output/usual_line.h"

// Picks the line writer by testing the run's kernel set from the widest down, so AVX-512 wins
// where both are included; off x86-64 only the plain writer is left.
Usual_lines_writer Run_usual_lines()
{
#if defined(__x86_64__)
    if (Kernels_include(Run_kernels(), Kernel_set::avx512)) {
        return Write_usual_lines_avx512;
    }
    if (Kernels_include(Run_kernels(), Kernel_set::avx2)) {
        return Write_usual_lines_avx2;
    }
#endif
    return Write_usual_lines_plain;
}

// Asks the processor, not the run's kernels, and lists each match; empty when neither is there.
std::vector<Usual_lines_version> Vector_usual_lines()
{
    std::vector<Usual_lines_version> versions;
#if defined(__x86_64__)
    if (Processor_runs(Kernel_set::avx2)) {
        versions.push_back({Kernel_set_name(Kernel_set::avx2), Write_usual_lines_avx2});
    }
    if (Processor_runs(Kernel_set::avx512)) {
        versions.push_back({Kernel_set_name(Kernel_set::avx512), Write_usual_lines_avx512});
    }
#endif
    return versions;
}
