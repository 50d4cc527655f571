// The record paths both products share: the verdict on a record line with
// its time and its scan range's values, the reference path, and the pass's
// choice between the command line's lines and the module's rows.
#include <algorithm>
#include <cstring>

#include "numbers/numbers.h"
#include "run/pass/record.h"
#include "stats/stats.h"
#include "text/text.h"

namespace {

// The widest scan range whose records wait in groups of stats_lanes: the
// records of a wider one wait in groups of half as many, which keep their
// values in as much room as before there were more lanes, and for which
// the faster lanes gain little.
constexpr int widest_full_group = 1024;

// The first position of the scan range: the first dendrite column.
int Range_start(const Column_plan& plan)
{
    return plan.ncomps > 0 ? plan.dendrite_index[0] : 0;
}

// Words the fast path takes from the start of a record: up to the end of the
// scan range, and at least the time word.
int Wanted_words(const Column_plan& plan)
{
    const int range_end = Range_start(plan) + (plan.ncomps > 0 ? plan.ncomps : 0);
    return range_end > 1 ? range_end : 1;
}

}  // namespace

Record_verdict Reference_record(std::string_view line, const Column_plan& plan, Token_list& words, double& time,
                                Row_stats& stats)
{
    const std::string record(line);
    const int count = NTokens(record, " ");
    if (record.empty()) {
        return Record_verdict::empty;
    }
    Token_matrix(words, record, plan.nmembers);
    if (count != plan.nmembers) {
        return Record_verdict::incomplete;
    }
    stats = Compute_stats(words, plan);
    time = words.empty() ? 0.0 : Word_value(words[0]);
    return Record_verdict::accepted;
}

void Prepare_scratch(const Column_plan& plan, Record_scratch& scratch, Field_precision precision)
{
    scratch.precision = precision;
    const std::size_t room = static_cast<std::size_t>(Wanted_words(plan)) + scan_room;
    scratch.begins.assign(room, 0);
    scratch.ends.assign(room, 0);
    scratch.columns = Columns_of_range(plan);
    scratch.stride = plan.ncomps > 0 ? static_cast<std::size_t>(plan.ncomps) : 1;
    scratch.group = plan.ncomps <= widest_full_group ? stats_lanes : stats_lanes / 2;
    scratch.values.assign(scratch.stride * static_cast<std::size_t>(scratch.group), 0.0);
    scratch.waiting = 0;
    scratch.numbers.spare.reserve(256);
}

std::size_t Scratch_bytes(const Record_scratch& scratch)
{
    return (scratch.begins.capacity() + scratch.ends.capacity()) * sizeof(std::uint32_t) +
           (scratch.columns.submembrane.capacity() + scratch.columns.cytosol.capacity()) * sizeof(int) +
           scratch.values.capacity() * sizeof(double) + scratch.numbers.spare.capacity();
}

namespace {

// A line too long for the scan's offsets: the reference path's words, each
// scan range value as the reference Word_value gives it.
Record_verdict Long_record(std::string_view line, const Column_plan& plan, Record_scratch& scratch, double* values,
                           double& time)
{
    const std::string record(line);
    if (NTokens(record, " ") != plan.nmembers) {
        return Record_verdict::incomplete;
    }
    Token_matrix(scratch.words, record, plan.nmembers);
    const int first = Range_start(plan);
    for (int i = 0; i < plan.ncomps; ++i) {
        values[i] = Word_value(scratch.words[static_cast<std::size_t>(first) + static_cast<std::size_t>(i)]);
    }
    time = scratch.words.empty() ? 0.0 : Word_value(scratch.words[0]);
    return Record_verdict::accepted;
}

// The fast path for any record line: one scan keeps the bounds of every word
// up to the end of the scan range.
Record_verdict Scanned_record(std::string_view line, const Column_plan& plan, Record_scratch& scratch, double* values,
                              double& time)
{
    const int wanted = Wanted_words(plan);
    std::uint32_t* const begins = scratch.begins.data();
    std::uint32_t* const ends = scratch.ends.data();
    const Record_scan scan = Scan_record(line, wanted, begins, ends);
    if (scan.space_tokens != plan.nmembers) {
        return Record_verdict::incomplete;
    }
    // Words past the line's last white-space word repeat that word, as
    // Token_matrix fills them; with no word at all they are empty.
    for (int i = scan.words; i < wanted; ++i) {
        begins[i] = scan.words > 0 ? begins[scan.words - 1] : 0;
        ends[i] = scan.words > 0 ? ends[scan.words - 1] : 0;
    }
    const int first = Range_start(plan);
    Parse_words(line, begins + first, ends + first, plan.ncomps, values, scratch.numbers);
    time = plan.nmembers > 0 ? Fast_word_value(line.data() + begins[0], line.data() + ends[0],
                                               line.data() + line.size(), scratch.numbers.spare)
                             : 0.0;
    return Record_verdict::accepted;
}

}  // namespace

Record_verdict Record_values(std::string_view line, const Column_plan& plan, Record_scratch& scratch, double* values,
                             double& time)
{
    if (line.size() > scan_line_limit) {
        return Long_record(line, plan, scratch, values, time);
    }
    if (line.empty()) {
        return Record_verdict::empty;
    }
    if (plan.ncomps <= 0) {
        return Scanned_record(line, plan, scratch, values, time);
    }
    // A table whose records are not written as such stretches would pay a
    // second scan of most of each line: it takes the one full scan, and the
    // stretch is tried again now and then.
    if (scratch.stretch_skips > 0) {
        --scratch.stretch_skips;
        return Scanned_record(line, plan, scratch, values, time);
    }
    // Fixed-format tables write the scan range as words of one form, one
    // space apart: the scan stops at the first word of the range, and the
    // range is converted as such a stretch for as long as it is one.
    const int first = Range_start(plan);
    std::uint32_t* const begins = scratch.begins.data();
    std::uint32_t* const ends = scratch.ends.data();
    const Record_scan scan = Scan_record(line, first + 1, begins, ends);
    if (scan.space_tokens != plan.nmembers) {
        return Record_verdict::incomplete;
    }
    if (scan.words <= first) {
        return Scanned_record(line, plan, scratch, values, time);
    }
    const double time_value = Fast_word_value(line.data() + begins[0], line.data() + ends[0], line.data() + line.size(),
                                              scratch.numbers.spare);
    const int spaced = Parse_spaced_words(line, begins[first], ends[first], plan.ncomps, values);
    if (spaced < plan.ncomps / 2) {
        scratch.stretch_skips = stretch_retry_interval;
    }
    if (spaced < plan.ncomps) {
        const std::size_t stride = std::size_t{ends[first] - begins[first]} + 1;
        const std::string_view rest = line.substr(begins[first] + static_cast<std::size_t>(spaced) * stride);
        const int remaining = plan.ncomps - spaced;
        if (Scan_record(rest, remaining, begins, ends).words < remaining) {
            return Scanned_record(line, plan, scratch, values, time);
        }
        Parse_words(rest, begins, ends, remaining, values + spaced, scratch.numbers);
    }
    time = time_value;
    return Record_verdict::accepted;
}

Record_verdict Fast_record(std::string_view line, const Column_plan& plan, Record_scratch& scratch, double& time,
                           Row_stats& stats)
{
    double* const values = Next_values(scratch);
    const Record_verdict verdict = Record_values(line, plan, scratch, values, time);
    if (verdict == Record_verdict::accepted) {
        stats = Stats_of_values(values, plan, scratch.columns);
    }
    return verdict;
}

void Prepare_pass_scratch(const Pass_plans& plans, std::vector<Record_scratch>& scratch)
{
    scratch.resize(plans.count);
    int group = stats_lanes;
    for (std::size_t p = 0; p < plans.count; ++p) {
        Prepare_scratch(plans.plans[p], scratch[p], plans.precision);
        if (plans.output == Record_output::rows) {
            // Take_row's scans of a window keep one word more.
            scratch[p].begins.push_back(0);
            scratch[p].ends.push_back(0);
        }
        group = std::min(group, scratch[p].group);
    }
    // Take_row takes a record into every plan's group at once.
    for (Record_scratch& own : scratch) {
        own.group = group;
    }
}

void Finish_pass_records(const Pass_plans& plans, std::vector<Record_scratch>& scratch, std::string& out)
{
    switch (plans.output) {
    case Record_output::lines:
        Summarise_waiting(*plans.plans, scratch[0], out);
        return;
    case Record_output::rows:
        Rows_of_waiting(plans.plans, plans.count, scratch.data(), out);
        return;
    case Record_output::values:
        Values_of_waiting(*plans.values, scratch[0], out);
        return;
    }
}
