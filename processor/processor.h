// The one place that knows the processor: the instruction sets dendsum has
// kernels for, the function attribute each is built with, and which of them
// this run uses. Every room with processor-specific code picks its kernels
// here, and the tests list the versions to compare here too.
#ifndef DENDSUM_PROCESSOR_PROCESSOR_H
#define DENDSUM_PROCESSOR_PROCESSOR_H

// plain: standard C++ that runs anywhere (the twin of every vector kernel).
// sse2: every x86-64 processor. avx2: x86-64 processors with AVX2, BMI1 and
// POPCNT. neon: every 64-bit ARM processor.
enum class Kernel_set { plain, sse2, avx2, neon };

#if defined(__x86_64__)
// The attribute of every function built for Kernel_set::avx2. Such code may
// use andn, tzcnt and popcnt besides AVX2, so Processor_runs checks for all
// three.
#define DENDSUM_AVX2_TARGET __attribute__((target("avx2,bmi,popcnt")))
#endif

// Whether this processor has every instruction the kernels of set are built
// with, whatever the DENDSUM_KERNELS setting: for the tests, which compare
// each version with its plain twin.
bool Processor_runs(Kernel_set set);

// Whether a DENDSUM_KERNELS setting forces the plain kernels: "plain" does;
// no setting, or any other value, leaves the choice to the processor.
bool Plain_kernels_forced(const char* setting);

// The kernels of this run: Kernel_set::plain when DENDSUM_KERNELS=plain,
// otherwise the widest set the processor runs. The setting is read once.
Kernel_set Run_kernels();

// "plain", "SSE2", "AVX2", "NEON": for test names and messages.
const char* Kernel_set_name(Kernel_set set);

#endif
