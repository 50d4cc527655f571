// The record paths both products share: the verdict on one record line, its
// time and its statistics, the straightforward way and the fast way, and the
// scratch the fast way reuses from one record to the next. The command
// line's summary lines are in record_lines.h, the Python module's rows in
// record_rows.h.
#ifndef DENDSUM_RUN_PASS_RECORD_SCRATCH_H
#define DENDSUM_RUN_PASS_RECORD_SCRATCH_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/common.h"
#include "numbers/numbers.h"
#include "run/output/summary_format.h"
#include "stats/stats.h"

enum class Record_verdict { accepted, empty, incomplete };

// The straightforward record path, kept as the reference for faster ones: an
// empty line ends the pass; a line whose word count at spaces differs from
// nmembers is incomplete; otherwise the words are taken at white space with
// Token_matrix and time and stats are set. words is the caller's scratch list.
Record_verdict Reference_record(std::string_view line, const Column_plan& plan, Token_list& words, double& time,
                                Row_stats& stats);

// What the fast record path reuses from one record to the next, sized once
// for a Column_plan by Prepare_scratch: no allocation per record. Accepted
// records wait in a group of up to stats_lanes, whose statistics are worked
// out side by side.
struct Record_scratch {
    std::vector<std::uint32_t> begins;  // where the record's first words start
    std::vector<std::uint32_t> ends;    // and where they end
    Range_columns columns;              // which words of the scan range the statistics use
    Lanes_work lanes_work;              // the room the statistics of a group work in
    std::size_t stride = 0;             // the values of a record's scan range: ncomps, at least 1
    int group = stats_lanes;            // the records a group holds
    std::vector<double> values;         // those of each record of the group, one stride each
    double times[stats_lanes] = {};     // and their times
    int waiting = 0;                    // records in the group
    Word_scratch numbers;               // the number readers' room, and a word copied for strtod
    Token_list words;                   // the reference path's words, for lines too long to scan
    int stretch_skips = 0;              // records still to take the full scan before the stretch is tried again
    Field_precision precision;          // how the summary lines' fields are written
};

void Prepare_scratch(const Column_plan& plan, Record_scratch& scratch, Field_precision precision = {});

// The bytes a prepared scratch holds, for a choice of how many to make.
std::size_t Scratch_bytes(const Record_scratch& scratch);

// The same decisions, time and statistics as Reference_record, from one scan
// of the line that parses only the time word and the scan range's words.
Record_verdict Fast_record(std::string_view line, const Column_plan& plan, Record_scratch& scratch, double& time,
                           Row_stats& stats);

// The verdict on one record line and, when it is accepted, its time and the
// values of its scan range (ncomps of them), which both products' paths
// take the statistics of.
Record_verdict Record_values(std::string_view line, const Column_plan& plan, Record_scratch& scratch, double* values,
                             double& time);

// Where the next record of the group keeps its values.
inline double* Next_values(Record_scratch& scratch)
{
    return scratch.values.data() + static_cast<std::size_t>(scratch.waiting) * scratch.stride;
}

// Records that take the full scan after one whose scan range was mostly not
// a spaced stretch.
constexpr int stretch_retry_interval = 64;

#endif
