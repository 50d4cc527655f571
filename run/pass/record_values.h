// The Python module's values: for each accepted record, its time and the
// values of some columns of its header (those of one compartment kind of a
// quantity), each the float of the double the summary's record path reads
// for that word.
#ifndef DENDSUM_RUN_PASS_RECORD_VALUES_H
#define DENDSUM_RUN_PASS_RECORD_VALUES_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/common.h"
#include "run/pass/record_scratch.h"

// The columns a values pass takes from each record: range is a plan whose
// scan range runs from the first of them to the last or a few words on (the
// shared record path reads the words of that range), and offsets are their
// positions as offsets from the range's first.
struct Values_plan {
    Column_plan range;
    Index_list offsets;
};

// The Values_plan of the ascending positions of a header of nmembers names.
// With no position, range has an empty scan range: the records' times alone.
Values_plan Plan_values(int nmembers, const Index_list& positions);

// The positions of a plan's columns of a compartment kind ("dendrite",
// "submembrane" or "cytosol"); nullptr for any other word.
const Index_list* Kind_positions(const Column_plan& plan, const std::string& kind);

// The names of the header line at the positions, as the header's names are
// told apart for the column plan (at single spaces).
Token_list Names_at(const std::string& header_line, const Index_list& positions);

// The values of a group of records: the group's record count n (a
// std::uint64_t), the n times (doubles), then for each record the float of
// each column's value in the order of the offsets, so that the module copies
// the group's times at once and its values at once.
constexpr std::size_t Values_group_bytes(std::size_t records, std::size_t columns)
{
    return sizeof(std::uint64_t) + records * (sizeof(double) + columns * sizeof(float));
}

// The same verdict as Take_record, from one record line and a scratch
// prepared for plan.range: an accepted record joins the group; once the
// group is full, its values are appended to out.
Record_verdict Take_values(std::string_view line, const Values_plan& plan, Record_scratch& scratch, std::string& out);

// Appends the values of the records in the group, in order, and empties it.
void Values_of_waiting(const Values_plan& plan, Record_scratch& scratch, std::string& out);

#endif
