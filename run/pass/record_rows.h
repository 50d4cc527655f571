// The Python module's rows: the time and the statistics of several plans of
// one header (one per quantity) for each accepted record, from one count of
// the record's words.
#ifndef DENDSUM_RUN_PASS_RECORD_ROWS_H
#define DENDSUM_RUN_PASS_RECORD_ROWS_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/common.h"
#include "run/pass/record_scratch.h"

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

#endif
