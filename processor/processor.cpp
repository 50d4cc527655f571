#include "processor/processor.h"

#include <cstdlib>
#include <cstring>

namespace {

Kernel_set Widest_set()
{
#if defined(__x86_64__)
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
    if (set == Kernel_set::avx2) {
        return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") && __builtin_cpu_supports("popcnt");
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

Kernel_set Run_kernels()
{
    static const Kernel_set kernels = Plain_kernels_forced(std::getenv("DENDSUM_KERNELS")) ? Kernel_set::plain
                                                                                           : Widest_set();
    return kernels;
}

const char* Kernel_set_name(Kernel_set set)
{
    switch (set) {
    case Kernel_set::sse2:
        return "SSE2";
    case Kernel_set::avx2:
        return "AVX2";
    case Kernel_set::neon:
        return "NEON";
    default:
        return "plain";
    }
}
