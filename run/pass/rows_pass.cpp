/*
 * Gathers rows for several plans of one header and hands them to the caller's taker, from chunks
 * on several threads where possible, otherwise from one stream.
 */
#include <string>
#include <vector>

#include "run/output/progress.h"
#include "run/pass/pass.h"
#include "run/pass/pass_output.h"
#include "run/pass/record.h"

Rows_end Collect_rows(Line_reader& reader, const std::vector<Column_plan>& plans, int threads, const Rows_taker& take)
{
    Pass_plans pass_plans;
    pass_plans.plans = plans.data();
    pass_plans.count = plans.size();
    pass_plans.rows = true;
    // A Progress that was not started draws nothing.
    Progress progress;
    Pass_output output;
    // A false return from take ends the pass as Rows_end::stopped.
    output.take = &take;
    output.progress = &progress;
    Rows_end end = Rows_end::table_end;
    // end counts only when Chunked_pass returns true; on false the same reader goes on to
    // Stream_pass.
    if (threads >= 2 && Chunks_possible(reader) && Chunked_pass(reader, pass_plans, threads, output, end)) {
        return end;
    }
    return Stream_pass(reader, pass_plans, output);
}
