// The versions of the number reader, one per instruction set, each with
// Parse_words's (or Parse_spaced_words's) arguments and results. The plain
// ones are numbers.h's Parse_words_plain and Fast_word_value
// (numbers/read_plain.cpp); the others exist only where their processor does.
#ifndef DENDSUM_NUMBERS_WORD_KERNELS_H
#define DENDSUM_NUMBERS_WORD_KERNELS_H

#include <cstdint>
#include <string>
#include <string_view>

#include "numbers/numbers.h"

#if defined(__x86_64__)
// numbers/read_sse2.cpp: SSE2, which every x86-64 processor has; pairs of
// words of one short form.
void Parse_words_sse2(std::string_view line, const std::uint32_t* begins, const std::uint32_t* ends, int count,
                      double* values, Word_scratch& scratch);

// numbers/read_avx2.cpp: AVX2 (with BMI and POPCNT), for processors where
// Processor_runs(Kernel_set::avx2); quads of words, and pairs read by their
// shape.
void Parse_words_avx2(std::string_view line, const std::uint32_t* begins, const std::uint32_t* ends, int count,
                      double* values, Word_scratch& scratch);
int Parse_spaced_words_avx2(std::string_view line, std::uint32_t begin, std::uint32_t end, int count, double* values);

// numbers/read_avx512.cpp: AVX-512 (F, BW, VL, VBMI, VBMI2, with BMI2), for
// processors where Processor_runs(Kernel_set::avx512); the AVX2 readers, and
// short words of mixed forms eight at a time, and spaced stretches eight
// words at a time.
void Parse_words_avx512(std::string_view line, const std::uint32_t* begins, const std::uint32_t* ends, int count,
                        double* values, Word_scratch& scratch);
int Parse_spaced_words_avx512(std::string_view line, std::uint32_t begin, std::uint32_t end, int count, double* values);
#endif

#endif
