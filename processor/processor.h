// The one place that knows the processor: the instruction sets dendsum has
// kernels for, the function attribute each is built with, and which of them
// this run uses. Every room with processor-specific code picks its kernels
// here, and the tests list the versions to compare here too.
#ifndef DENDSUM_PROCESSOR_PROCESSOR_H
#define DENDSUM_PROCESSOR_PROCESSOR_H

// plain: standard C++ that runs anywhere (the twin of every vector kernel).
// sse2: every x86-64 processor. avx2: x86-64 processors with AVX2, BMI1 and
// POPCNT. avx512: x86-64 processors with those and AVX-512 F, BW, VL, VBMI
// and VBMI2 and BMI2. neon: every 64-bit ARM processor.
enum class Kernel_set { plain, sse2, avx2, avx512, neon };

#if defined(__x86_64__)
// The attribute of every function built for Kernel_set::avx2. Such code may
// use andn, tzcnt and popcnt besides AVX2, so Processor_runs checks for all
// three.
#define DENDSUM_AVX2_TARGET __attribute__((target("avx2,bmi,popcnt")))

// The attribute of every function built for Kernel_set::avx512, which may
// use everything of Kernel_set::avx2 as well.
#define DENDSUM_AVX512_TARGET                                                                                          \
    __attribute__((target("avx2,bmi,bmi2,popcnt,avx512f,avx512bw,avx512vl,avx512vbmi,avx512vbmi2")))
#endif

// Whether this processor has every instruction the kernels of set are built
// with, whatever the DENDSUM_KERNELS setting: for the tests, which compare
// each version with its plain twin.
bool Processor_runs(Kernel_set set);

// Whether a DENDSUM_KERNELS setting forces the plain kernels: "plain" does;
// no setting, or any other value, leaves the choice to the processor.
bool Plain_kernels_forced(const char* setting);

// The kernels a DENDSUM_KERNELS setting leaves a processor whose widest set
// is widest: "plain" the plain ones, "avx2" at most Kernel_set::avx2 (for
// timing and testing the AVX2 kernels where AVX-512 ones would run), and no
// setting or any other value the widest.
Kernel_set Kernels_of_setting(const char* setting, Kernel_set widest);

// The kernels of this run: Kernels_of_setting for DENDSUM_KERNELS and the
// widest set the processor runs. The setting is read once.
Kernel_set Run_kernels();

// Whether a run of the kernels run also has those of set: Kernel_set::avx512
// has Kernel_set::avx2's, which has Kernel_set::sse2's. A room with no
// version of a kernel for the run's set takes the widest it has this way.
bool Kernels_include(Kernel_set run, Kernel_set set);

// "plain", "SSE2", "AVX2", "AVX-512", "NEON": for test names and messages.
const char* Kernel_set_name(Kernel_set set);

#endif
