/*
 * Decides which kernels a run uses. Widest_set asks Processor_runs about the sets from the widest
 * down, Kernels_of_setting narrows the answer by the DENDSUM_KERNELS text, and Run_kernels joins
 * the two on its first call and keeps the result for the life of the process. Kernels_include then
 * tells a caller which narrower sets that result brings with it.
 */
#include "processor/processor.h"

#include <cstdlib>
#include <cstring>

namespace {

Kernel_set Widest_set()
{
#if defined(__x86_64__)
    if (Processor_runs(Kernel_set::avx512)) {
        return Kernel_set::avx512;
    }
    return Processor_runs(Kernel_set::avx2) ? Kernel_set::avx2 : Kernel_set::sse2;
#elif defined(__aarch64__)
    return Kernel_set::neon;
#else
    return Kernel_set::plain;
#endif
}

}  // namespace

bool Processor_runs(Kernel_set set)
{
#if defined(__x86_64__)
    const bool avx2 = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") &&
                      __builtin_cpu_supports("popcnt");
    if (set == Kernel_set::avx2) {
        return avx2;
    }
    if (set == Kernel_set::avx512) {
        return avx2 && __builtin_cpu_supports("bmi2") && __builtin_cpu_supports("avx512f") &&
               __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vl") &&
               __builtin_cpu_supports("avx512vbmi") && __builtin_cpu_supports("avx512vbmi2");
    }
    return set == Kernel_set::plain || set == Kernel_set::sse2;
#elif defined(__aarch64__)
    return set == Kernel_set::plain || set == Kernel_set::neon;
#else
    return set == Kernel_set::plain;
#endif
}

bool Plain_kernels_forced(const char* setting)
{
    return setting != nullptr && std::strcmp(setting, "plain") == 0;
}

Kernel_set Kernels_of_setting(const char* setting, Kernel_set widest)
{
    if (Plain_kernels_forced(setting)) {
        return Kernel_set::plain;
    }
    // The setting can lower the choice but never raise it: "avx2" on a processor whose widest set
    // is sse2 falls through to sse2, so no kernel is picked that the processor lacks.
    if (setting != nullptr && std::strcmp(setting, "avx2") == 0 && widest == Kernel_set::avx512) {
        return Kernel_set::avx2;
    }
    return widest;
}

Kernel_set Run_kernels()
{
    // The language initialises this static once, even when several threads make the first call
    // together.
    static const Kernel_set kernels = Kernels_of_setting(std::getenv("DENDSUM_KERNELS"), Widest_set());
    return kernels;
}

bool Kernels_include(Kernel_set run, Kernel_set set)
{
    if (run == set || set == Kernel_set::plain) {
        return true;
    }
    switch (run) {
    case Kernel_set::avx512:
        return set == Kernel_set::avx2 || set == Kernel_set::sse2;
    case Kernel_set::avx2:
        return set == Kernel_set::sse2;
    // sse2, neon and plain bring nothing beyond themselves and plain, both settled above.
    default:
        return false;
    }
}

const char* Kernel_set_name(Kernel_set set)
{
    switch (set) {
    case Kernel_set::sse2:
        return "SSE2";
    case Kernel_set::avx2:
        return "AVX2";
    case Kernel_set::avx512:
        return "AVX-512";
    case Kernel_set::neon:
        return "NEON";
    default:
        return "plain";
    }
}
