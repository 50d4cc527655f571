// The command line's records: each accepted record's summary line, a group
// of records at a time.
#include <string>

#include "run/output/summary_format.h"
#include "run/pass/record_lines.h"
#include "stats/stats.h"

Record_verdict Take_record(std::string_view line, const Column_plan& plan, Record_scratch& scratch, std::string& out)
{
    // The record is parsed straight into the group's next free slot; a refused one leaves waiting
    // unchanged, so the next record reuses that slot.
    const Record_verdict verdict =
        Record_values(line, plan, scratch, Next_values(scratch), scratch.times[scratch.waiting]);
    if (verdict == Record_verdict::accepted && ++scratch.waiting == scratch.group) {
        Summarise_waiting(plan, scratch, out);
    }
    return verdict;
}

void Summarise_waiting(const Column_plan& plan, Record_scratch& scratch, std::string& out)
{
    // An empty group is normal here: Summarise_record calls this even after Take_record has
    // refused the line or has just emptied a full group.
    if (scratch.waiting == 0) {
        return;
    }
    const double* lanes[stats_lanes];
    for (int k = 0; k < scratch.waiting; ++k) {
        // Record k's values start k strides in: with a stride of 100, the third record's start at
        // index 200.
        lanes[k] = scratch.values.data() + static_cast<std::size_t>(k) * scratch.stride;
    }
    Row_stats stats[stats_lanes];
    Stats_of_lanes(lanes, scratch.waiting, plan, scratch.columns, scratch.lanes_work, stats);
    Append_record_lines_in(out, scratch.times, stats, scratch.waiting, scratch.precision);
    scratch.waiting = 0;
}

Record_verdict Summarise_record(std::string_view line, const Column_plan& plan, Record_scratch& scratch,
                                std::string& out)
{
    const Record_verdict verdict = Take_record(line, plan, scratch, out);
    Summarise_waiting(plan, scratch, out);
    return verdict;
}
