// The summary file's lines: its header and one "%07.03f" line per record.
#ifndef DENDSUM_RUN_OUTPUT_SUMMARY_FORMAT_H
#define DENDSUM_RUN_OUTPUT_SUMMARY_FORMAT_H

#include <string>

#include "common/common.h"

// The summary file's first line, newline included.
std::string Summary_header(const std::string& quantity);

// Appends value as "%07.03f" formats it; a field is never cut.
void Append_field(std::string& out, double value);

// Appends the summary line of one record (time and six statistics), newline
// included.
void Append_record_line(std::string& out, double time, const Row_stats& stats);

// The same bytes as Append_field and Append_record_line, faster: a finite
// value below 2^52 is rounded to thousandths in integer arithmetic, a larger
// one written by to_chars, and only a NaN or an infinity by snprintf.
void Append_field_fast(std::string& out, double value);
void Append_record_line_fast(std::string& out, double time, const Row_stats& stats);

#endif
