// The command line's records: the summary line of each accepted record,
// appended a group of records at a time.
#ifndef DENDSUM_RUN_PASS_RECORD_LINES_H
#define DENDSUM_RUN_PASS_RECORD_LINES_H

#include <string>
#include <string_view>

#include "common/common.h"
#include "run/pass/record_scratch.h"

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
