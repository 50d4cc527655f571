// The record paths of a pass: the shared verdict and scratch
// (record_scratch.h), the command line's summary lines (record_lines.h), the
// Python module's rows (record_rows.h) or its values (record_values.h), and
// which of the three a pass makes.
#ifndef DENDSUM_RUN_PASS_RECORD_H
#define DENDSUM_RUN_PASS_RECORD_H

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "common/common.h"
#include "run/output/summary_format.h"
#include "run/pass/record_lines.h"
#include "run/pass/record_rows.h"
#include "run/pass/record_scratch.h"
#include "run/pass/record_values.h"

// What a pass makes of its records: the summary lines of one plan (the
// command line's), or the rows of count plans of one header, or the values
// of some columns (the Python module's; plans is then values->range).
enum class Record_output { lines, rows, values };
struct Pass_plans {
    const Column_plan* plans = nullptr;
    std::size_t count = 1;
    Record_output output = Record_output::lines;
    const Values_plan* values = nullptr;  // for Record_output::values
    Field_precision precision;            // how the summary lines' fields are written
};

// A scratch for each plan, prepared.
void Prepare_pass_scratch(const Pass_plans& plans, std::vector<Record_scratch>& scratch);

// Take_record, or Take_row for rows, or Take_values for values.
inline Record_verdict Take_pass_record(std::string_view line, const Pass_plans& plans,
                                       std::vector<Record_scratch>& scratch, std::string& out)
{
    switch (plans.output) {
    case Record_output::lines:
        break;
    case Record_output::rows:
        return Take_row(line, plans.plans, plans.count, scratch.data(), out);
    case Record_output::values:
        return Take_values(line, *plans.values, scratch[0], out);
    }
    return Take_record(line, *plans.plans, scratch[0], out);
}

// Summarise_waiting, or Rows_of_waiting for rows, or Values_of_waiting for
// values.
void Finish_pass_records(const Pass_plans& plans, std::vector<Record_scratch>& scratch, std::string& out);

#endif
