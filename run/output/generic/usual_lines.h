// The usual record lines, written once for every version: a usual line's
// seven fields are all below 10^8 thousandths (10^5) in magnitude, so that
// each is eight digits of thousandths. A line is its fields loaded together,
// rounded to thousandths together (the line is usual only if every one is
// below 10^8), turned into digits together and laid out; the loop writes
// lines for as long as they are usual.
// Contract with the includer: it defines DENDSUM_LINE_TARGET, the function
// attribute of its instruction set (empty for standard C++), before the
// inclusion, and passes a Kernel with these static functions:
//   Fields Load(double time, const Row_stats& stats);  // the seven fields
//   Rounded Round(const Fields& fields, bool& usual);   // as Thousandths rounds each
//   Digits Digits_of(const Rounded& thousandths);       // as Eight_digits gives each
//   char* Place(char* at, const Fields& fields, const Digits& digits);
// where Place lays out the line as Place_fields does, newline included, and
// returns its end, writing at most usual_line_slack bytes past it.
// No instruction set's own code.
#ifndef DENDSUM_RUN_OUTPUT_GENERIC_USUAL_LINES_H
#define DENDSUM_RUN_OUTPUT_GENERIC_USUAL_LINES_H

#ifndef DENDSUM_LINE_TARGET
#error "the includer defines DENDSUM_LINE_TARGET, the attribute of its instruction set"
#endif

#include <cstdint>
#include <cstring>

#include "common/common.h"
#include "run/output/generic/field_digits.h"
#include "run/output/line_fields.h"
#include "run/output/usual_line.h"

static_assert(usual_line_slack >= 8, "Place_digits writes up to eight bytes past a line");

// Writes a usual line at at, from its fields' signs and their digits as
// Eight_digits gives them, and returns its end.
inline char* Place_fields(char* at, const bool (&negative)[line_fields], const std::uint64_t (&digits)[line_fields])
{
    for (int k = 0; k < line_fields; ++k) {
        if (k > 0) {
            std::memcpy(at, field_separator, separator_length);
            at += separator_length;
        }
        *at = '-';
        at += negative[k] ? 1 : 0;
        at = Place_digits(at, Least_whole_digits(negative[k]), digits[k]);
    }
    *at++ = '\n';
    return at;
}

// The line of a record at at and its end, or nullptr, with nothing written,
// when it is not usual: each step for all seven fields, so that the
// processor overlaps them.
template <class Kernel>
DENDSUM_LINE_TARGET inline char* Write_usual_line(char* at, double time, const Row_stats& stats)
{
    const auto fields = Kernel::Load(time, stats);
    bool usual;
    const auto thousandths = Kernel::Round(fields, usual);
    if (!usual) {
        return nullptr;
    }
    return Kernel::Place(at, fields, Kernel::Digits_of(thousandths));
}

// As a Usual_lines_writer: the lines of the records for as long as they are
// usual.
template <class Kernel>
DENDSUM_LINE_TARGET char* Write_usual_lines(char* at, const double* times, const Row_stats* stats, int count,
                                            int& written)
{
    for (written = 0; written < count; ++written) {
        char* const end = Write_usual_line<Kernel>(at, times[written], stats[written]);
        if (end == nullptr) {
            break;
        }
        at = end;
    }
    return at;
}

#endif
