// The record paths: the decision on one record line, its time and its
// statistics, the straightforward way and the fast way.
#ifndef DENDSUM_RUN_PASS_RECORD_H
#define DENDSUM_RUN_PASS_RECORD_H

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

// Decides on one record line with the fast path. An accepted record joins
// the group; once the group is full, the summary lines of its records are
// appended to out.
Record_verdict Take_record(std::string_view line, const Column_plan& plan, Record_scratch& scratch, std::string& out);

// Appends the summary lines of the records in the group, in order, and
// empties it.
void Summarise_waiting(const Column_plan& plan, Record_scratch& scratch, std::string& out);

// Take_record and Summarise_waiting: when the record is accepted, its
// summary line is appended to out at once.
Record_verdict Summarise_record(std::string_view line, const Column_plan& plan, Record_scratch& scratch,
                                std::string& out);

// The rows of the Python module, for several Column_plans of one header (one
// per quantity), a group of records at a time: the group's record count n
// (a std::uint64_t), the n times (doubles), then for each plan the n values
// of each statistic (floats), in the order of the Row_stats fields, so that
// the module copies each column's part of a group at once.
constexpr std::size_t Rows_group_bytes(std::size_t records, std::size_t plan_count)
{
    return sizeof(std::uint64_t) + records * (sizeof(double) + plan_count * 6 * sizeof(float));
}

// The same verdict as Take_record, from one record line, for each of count
// plans of one header with a prepared scratch each: an accepted record joins
// the group of every plan; once the groups are full, the rows of their
// records are appended to out.
Record_verdict Take_row(std::string_view line, const Column_plan* plans, std::size_t count, Record_scratch* scratch,
                        std::string& out);

// Appends the rows of the records in the groups, in order, and empties them.
void Rows_of_waiting(const Column_plan* plans, std::size_t count, Record_scratch* scratch, std::string& out);

// What a pass makes of its records: the summary lines of one plan (the
// command line's), or the rows of count plans of one header (the Python
// module's).
struct Pass_plans {
    const Column_plan* plans = nullptr;
    std::size_t count = 1;
    bool rows = false;
    Field_precision precision;  // how the summary lines' fields are written
};

// A scratch for each plan, prepared.
void Prepare_pass_scratch(const Pass_plans& plans, std::vector<Record_scratch>& scratch);

// Take_record, or Take_row for rows.
inline Record_verdict Take_pass_record(std::string_view line, const Pass_plans& plans,
                                       std::vector<Record_scratch>& scratch, std::string& out)
{
    return plans.rows ? Take_row(line, plans.plans, plans.count, scratch.data(), out)
                      : Take_record(line, *plans.plans, scratch[0], out);
}

// Summarise_waiting, or Rows_of_waiting for rows.
void Finish_pass_records(const Pass_plans& plans, std::vector<Record_scratch>& scratch, std::string& out);

#endif
