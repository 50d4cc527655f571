/*
 * Runs a pass over a table's records and hands the gathered bytes to a taker: both entry points
 * only fill in a Pass_plans, then share one choice between the chunked and the stream pass.
 */
#include <string>
#include <vector>

#include "run/output/progress.h"
#include "run/pass/pass.h"
#include "run/pass/pass_output.h"
#include "run/pass/record.h"

namespace {

// Either pass for what the plans make, handed to take.
Rows_end Take_rows(Line_reader& reader, const Pass_plans& plans, int threads, const Rows_taker& take)
{
    // A Progress that was not started draws nothing.
    Progress progress;
    Pass_output output;
    output.take = &take;
    output.progress = &progress;
    Rows_end end = Rows_end::table_end;
    // end counts only when Chunked_pass returns true; with fewer than two threads, or on false,
    // the stream pass takes the records.
    if (threads >= 2 && Chunks_possible(reader) && Chunked_pass(reader, plans, threads, output, end)) {
        return end;
    }
    return Stream_pass(reader, plans, output);
}

}  // namespace

Rows_end Collect_rows(Line_reader& reader, const std::vector<Column_plan>& plans, int threads, const Rows_taker& take)
{
    Pass_plans pass_plans;
    pass_plans.plans = plans.data();
    pass_plans.count = plans.size();
    pass_plans.output = Record_output::rows;
    return Take_rows(reader, pass_plans, threads, take);
}

Rows_end Collect_values(Line_reader& reader, const Values_plan& plan, int threads, const Rows_taker& take)
{
    Pass_plans pass_plans;
    // Points into the caller's plan: range says which words are read, and the offsets in values
    // count from its first column.
    pass_plans.plans = &plan.range;
    pass_plans.output = Record_output::values;
    pass_plans.values = &plan;
    return Take_rows(reader, pass_plans, threads, take);
}
