#include <cstdlib>

#include <gtest/gtest.h>

#include "processor/processor.h"

namespace {

struct Setting_case {
    const char* setting;
    bool plain_forced;
};

TEST(Processor, OnlyThePlainSettingForcesThePlainKernels)
{
    const Setting_case cases[] = {
        {nullptr, false}, {"", false}, {"plain", true}, {"PLAIN", false}, {"plain ", false}, {"avx2", false},
    };
    for (const Setting_case& c : cases) {
        SCOPED_TRACE(c.setting == nullptr ? "no setting" : c.setting);
        EXPECT_EQ(Plain_kernels_forced(c.setting), c.plain_forced);
    }
}

// Run as it is and again with DENDSUM_KERNELS=plain (tests/CMakeLists.txt).
TEST(Processor, TheRunTakesThePlainKernelsWhenToldOtherwiseTheWidest)
{
    const Kernel_set kernels = Run_kernels();
    if (Plain_kernels_forced(std::getenv("DENDSUM_KERNELS"))) {
        EXPECT_EQ(kernels, Kernel_set::plain);
        return;
    }
    EXPECT_TRUE(Processor_runs(kernels));
#if defined(__x86_64__)
    EXPECT_EQ(kernels, Processor_runs(Kernel_set::avx2) ? Kernel_set::avx2 : Kernel_set::sse2);
#elif defined(__aarch64__)
    EXPECT_EQ(kernels, Kernel_set::neon);
#else
    EXPECT_EQ(kernels, Kernel_set::plain);
#endif
}

}  // namespace
