// The usual record line, whose seven fields are all below 10^8 thousandths
// (10^5) in magnitude, so that each is eight digits of thousandths: one
// version per instruction set. Append_record_line_fast takes the widest the
// run has and writes any other line itself.
#ifndef DENDSUM_RUN_OUTPUT_USUAL_LINE_H
#define DENDSUM_RUN_OUTPUT_USUAL_LINE_H

#include <string>
#include <vector>

#include "common/common.h"

// Appends the line of a record as Append_record_line writes it and returns
// true when it is a usual one; appends nothing and returns false otherwise.
using Usual_line_writer = bool (*)(std::string& out, double time, const Row_stats& stats);

// run/output/summary_format.cpp: plain C++, one field at a time in 64-bit
// integers.
bool Append_usual_line_plain(std::string& out, double time, const Row_stats& stats);

#if defined(__x86_64__)
// run/output/usual_line_avx512.cpp: the seven fields side by side, for
// processors where Processor_runs(Kernel_set::avx512).
bool Append_usual_line_avx512(std::string& out, double time, const Row_stats& stats);
#endif

struct Usual_line_version {
    const char* name;
    Usual_line_writer append;
};

// The vector versions this processor runs, for the tests that compare each
// with the plain one.
std::vector<Usual_line_version> Vector_usual_lines();

#endif
