// The usual record line, whose seven fields are all below 10^8 thousandths
// (10^5) in magnitude, so that each is eight digits of thousandths: one
// version per instruction set (the algorithm they share is in
// run/output/generic/usual_lines.h). Append_record_lines_fast takes the one
// Run_usual_lines chooses and writes any other line itself.
#ifndef DENDSUM_RUN_OUTPUT_USUAL_LINE_H
#define DENDSUM_RUN_OUTPUT_USUAL_LINE_H

#include <cstddef>
#include <vector>

#include "common/common.h"

// The longest usual line: seven fields of a sign, five whole digits, the
// point and three decimals, six separators and the newline.
constexpr std::size_t longest_usual_line = 7 * 10 + 6 * 3 + 1;

// The bytes past the end of its lines that a version may write.
constexpr std::size_t usual_line_slack = 128;

// Writes the lines of the count records (times[k], stats[k]) at at, one
// after another as Append_record_line writes them, for as long as they are
// usual, and returns their end; written is the number of lines written.
using Usual_lines_writer = char* (*)(char* at, const double* times, const Row_stats* stats, int count, int& written);

// run/output/usual_line_plain.cpp: plain C++, one field at a time in 64-bit
// integers.
char* Write_usual_lines_plain(char* at, const double* times, const Row_stats* stats, int count, int& written);

#if defined(__x86_64__)
// run/output/usual_line_avx2.cpp: the fields' thousandths and digits four
// at a time, for processors where Processor_runs(Kernel_set::avx2).
char* Write_usual_lines_avx2(char* at, const double* times, const Row_stats* stats, int count, int& written);

// run/output/usual_line_avx512.cpp: the seven fields of a line side by side,
// for processors where Processor_runs(Kernel_set::avx512).
char* Write_usual_lines_avx512(char* at, const double* times, const Row_stats* stats, int count, int& written);
#endif

struct Usual_lines_version {
    const char* name;
    Usual_lines_writer write;
};

// run/output/usual_line.cpp: the version of this run, the widest its
// kernels (processor/) have.
Usual_lines_writer Run_usual_lines();

// The vector versions this processor runs, for the tests that compare each
// with the plain one.
std::vector<Usual_lines_version> Vector_usual_lines();

#endif
