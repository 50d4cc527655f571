// The summary file's lines: its header and one line per record, whose
// fields are "%07.03f" by default, or written at full precision on request.
#ifndef DENDSUM_RUN_OUTPUT_SUMMARY_FORMAT_H
#define DENDSUM_RUN_OUTPUT_SUMMARY_FORMAT_H

#include <string>

#include "common/common.h"

// run/output/reference_format.cpp: the header and the reference formatter.
// The summary file's first line, newline included.
std::string Summary_header(const std::string& quantity);

// Appends value as "%07.03f" formats it; a field is never cut.
void Append_field(std::string& out, double value);

// Appends the summary line of one record (time and six statistics), newline
// included.
void Append_record_line(std::string& out, double time, const Row_stats& stats);

// run/output/summary_format.cpp: the same bytes as Append_field and
// Append_record_line, faster: a finite value below 2^52 is rounded to
// thousandths in integer arithmetic, a larger one written by to_chars, and
// only a NaN or an infinity by snprintf.
void Append_field_fast(std::string& out, double value);
void Append_record_line_fast(std::string& out, double time, const Row_stats& stats);

// The lines of count records (times[k], stats[k]) one after another, as
// Append_record_line_fast writes each: the usual ones (every field below
// 10^5) by the version Run_usual_lines (usual_line.h) chooses, several at a
// time.
void Append_record_lines_fast(std::string& out, const double* times, const Row_stats* stats, int count);

// How the fields of the record lines are written: "%07.03f" (thousandths),
// the shortest decimal that reads back as the same value (shortest: the
// time as a double, the statistics as floats), or as "%.*g" writes them with
// digits significant digits.
enum class Field_style { thousandths, shortest, significant };
struct Field_precision {
    Field_style style = Field_style::thousandths;
    int digits = 0;
};
constexpr int most_significant_digits = 17;

// Appends the shortest decimal that strtod (strtof) reads as value, as
// to_chars writes it; NaNs and infinities as "nan", "-nan", "inf", "-inf".
void Append_shortest_double(std::string& out, double value);
void Append_shortest_float(std::string& out, float value);
void Append_record_line_shortest(std::string& out, double time, const Row_stats& stats);

// The same bytes, faster: a usual time and a float between about 10^-21 and
// 2^23 are worked out in integer arithmetic, any other value by to_chars.
void Append_shortest_double_fast(std::string& out, double value);
void Append_shortest_float_fast(std::string& out, float value);
// The lines of count records (times[k], stats[k]) one after another, as
// Append_record_line_shortest writes each, several at a time.
void Append_record_lines_shortest_fast(std::string& out, const double* times, const Row_stats* stats, int count);

// The record line with every field as "%.*g" writes it with digits
// significant digits.
void Append_record_line_digits(std::string& out, double time, const Row_stats& stats, int digits);

// The lines of count records in the given precision, by the fast
// formatters; inline, so that the default costs the pass no call more.
inline void Append_record_lines_in(std::string& out, const double* times, const Row_stats* stats, int count,
                                   const Field_precision& precision)
{
    switch (precision.style) {
    case Field_style::thousandths:
        Append_record_lines_fast(out, times, stats, count);
        return;
    case Field_style::shortest:
        Append_record_lines_shortest_fast(out, times, stats, count);
        return;
    case Field_style::significant:
        for (int k = 0; k < count; ++k) {
            Append_record_line_digits(out, times[k], stats[k], precision.digits);
        }
        return;
    }
}

#endif
