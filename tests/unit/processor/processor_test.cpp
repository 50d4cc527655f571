/*
 * Checks how a setting string and the widest kernel set on offer decide which kernels run. The
 * first two tests pass fixed values, so they cover x86 and neon sets whatever the machine. The
 * last two ask the actual processor, and the final one also reads DENDSUM_KERNELS, so what they
 * check varies with machine and environment.
 */
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "processor/processor.h"

namespace {

struct Setting_case {
    const char* setting;
    Kernel_set widest;
    Kernel_set kernels;
};

TEST(Processor, TheSettingChoosesThePlainKernelsOrCapsAtAvx2)
{
    // The match is exact: "PLAIN" and "plain " leave the widest set in place. "avx2" only lowers:
    // avx512 becomes avx2, while sse2 and neon stay as they are.
    const Setting_case cases[] = {
        {nullptr, Kernel_set::avx512, Kernel_set::avx512}, {"", Kernel_set::avx2, Kernel_set::avx2},
        {"plain", Kernel_set::avx512, Kernel_set::plain},  {"plain", Kernel_set::neon, Kernel_set::plain},
        {"PLAIN", Kernel_set::avx2, Kernel_set::avx2},     {"plain ", Kernel_set::sse2, Kernel_set::sse2},
        {"avx2", Kernel_set::avx512, Kernel_set::avx2},    {"avx2", Kernel_set::avx2, Kernel_set::avx2},
        {"avx2", Kernel_set::sse2, Kernel_set::sse2},      {"avx2", Kernel_set::neon, Kernel_set::neon},
        {"avx512", Kernel_set::avx2, Kernel_set::avx2},    {"AVX2", Kernel_set::avx512, Kernel_set::avx512},
    };
    for (const Setting_case& c : cases) {
        SCOPED_TRACE(std::string(c.setting == nullptr ? "no setting" : c.setting) + " on " + Kernel_set_name(c.widest));
        EXPECT_EQ(Kernels_of_setting(c.setting, c.widest), c.kernels);
        // This holds because no row has plain as its widest set, so an expected plain can only
        // come from the setting.
        EXPECT_EQ(Plain_kernels_forced(c.setting), c.kernels == Kernel_set::plain);
    }
}

TEST(Processor, WiderKernelSetsIncludeTheNarrowerOnes)
{
    // Keep these narrowest first, since the loops compare indexes: avx2 at 2 must include 0 to 2
    // but not avx512 at 3.
    const Kernel_set x86[] = {Kernel_set::plain, Kernel_set::sse2, Kernel_set::avx2, Kernel_set::avx512};
    for (int run = 0; run < 4; ++run) {
        for (int set = 0; set < 4; ++set) {
            EXPECT_EQ(Kernels_include(x86[run], x86[set]), set <= run || set == 0)
                << Kernel_set_name(x86[run]) << " and " << Kernel_set_name(x86[set]);
        }
        EXPECT_FALSE(Kernels_include(x86[run], Kernel_set::neon)) << Kernel_set_name(x86[run]);
    }
    EXPECT_TRUE(Kernels_include(Kernel_set::neon, Kernel_set::plain));
    EXPECT_FALSE(Kernels_include(Kernel_set::neon, Kernel_set::sse2));
}

TEST(Processor, AProcessorWithAvx512HasAvx2)
{
    if (Processor_runs(Kernel_set::avx512)) {
        EXPECT_TRUE(Processor_runs(Kernel_set::avx2));
    }
    EXPECT_TRUE(Processor_runs(Kernel_set::plain));
}

// Run as it is and again with DENDSUM_KERNELS=plain (tests/CMakeLists.txt).
TEST(Processor, TheRunTakesThePlainKernelsWhenToldOtherwiseTheWidest)
{
    const Kernel_set kernels = Run_kernels();
    // Null when the variable is unset, like the first case of the table above.
    const char* setting = std::getenv("DENDSUM_KERNELS");
    if (Plain_kernels_forced(setting)) {
        EXPECT_EQ(kernels, Kernel_set::plain);
        return;
    }
    EXPECT_TRUE(Processor_runs(kernels));
#if defined(__x86_64__)
    // SSE2 belongs to the x86-64 baseline, so it is the fallback without a query.
    const Kernel_set widest = Processor_runs(Kernel_set::avx512) ? Kernel_set::avx512
                              : Processor_runs(Kernel_set::avx2) ? Kernel_set::avx2
                                                                 : Kernel_set::sse2;
    EXPECT_EQ(kernels, Kernels_of_setting(setting, widest));
#elif defined(__aarch64__)
    EXPECT_EQ(kernels, Kernel_set::neon);
#else
    EXPECT_EQ(kernels, Kernel_set::plain);
#endif
}

}  // namespace
