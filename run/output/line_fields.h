// The seven fields of a record's summary line and what stands between them,
// for every formatter of the line.
#ifndef DENDSUM_RUN_OUTPUT_LINE_FIELDS_H
#define DENDSUM_RUN_OUTPUT_LINE_FIELDS_H

#include <cstddef>
#include <string>

#include "common/common.h"

// The time and the six statistics.
constexpr int line_fields = 7;

constexpr char field_separator[] = " \t\t";
constexpr std::size_t separator_length = sizeof field_separator - 1;

// The line of a record, newline included, with each field appended by
// append_field.
inline void Append_fields(std::string& out, double time, const Row_stats& stats,
                          void (*append_field)(std::string&, double))
{
    append_field(out, time);
    for (const float value : {stats.M_cytosol, stats.S_cytosol, stats.S_cytosol1, stats.M_submembrane,
                              stats.S_submembrane, stats.S_submembrane1}) {
        out += field_separator;
        append_field(out, value);
    }
    out += '\n';
}

#endif
