// The record paths: the decision on one record line, its time and its
// statistics, the straightforward way and the fast way.
#ifndef DENDSUM_RUN_PASS_RECORD_H
#define DENDSUM_RUN_PASS_RECORD_H

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/common.h"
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
// records wait in a group of stats_lanes, whose statistics are worked out
// side by side.
struct Record_scratch {
    std::vector<std::uint32_t> begins;  // where the record's first words start
    std::vector<std::uint32_t> ends;    // and where they end
    Range_columns columns;              // which words of the scan range the statistics use
    std::size_t stride = 0;             // the values of a record's scan range: ncomps, at least 1
    std::vector<double> values;         // those of each record of the group, one stride each
    double times[stats_lanes] = {};     // and their times
    int waiting = 0;                    // records in the group
    std::string spare;                  // a word copied for strtod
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

#endif
