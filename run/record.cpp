#include "numbers/numbers.h"
#include "run/record.h"
#include "run/summary_format.h"
#include "stats/stats.h"
#include "text/text.h"

namespace {

// Records that take the full scan after one whose scan range was mostly not
// a spaced stretch.
constexpr int stretch_retry_interval = 64;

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

} // namespace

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

void Prepare_scratch(const Column_plan& plan, Record_scratch& scratch)
{
    const std::size_t room = static_cast<std::size_t>(Wanted_words(plan)) + scan_room;
    scratch.begins.assign(room, 0);
    scratch.ends.assign(room, 0);
    scratch.members = Members_of_range(plan);
    scratch.values.assign(static_cast<std::size_t>(plan.ncomps > 0 ? plan.ncomps : 0), 0.0);
    scratch.spare.reserve(256);
}

namespace {

// The fast path for any record line: one scan keeps the bounds of every word
// up to the end of the scan range.
Record_verdict Scanned_record(std::string_view line, const Column_plan& plan, Record_scratch& scratch, double& time,
                              Row_stats& stats)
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
    Parse_words(line, begins + first, ends + first, plan.ncomps, scratch.values.data(), scratch.spare);
    stats = Stats_of_values(scratch.values.data(), plan, scratch.members);
    time = plan.nmembers > 0 ? Word_value(line.data() + begins[0], line.data() + ends[0],
                                          line.data() + line.size(), scratch.spare)
                             : 0.0;
    return Record_verdict::accepted;
}

} // namespace

Record_verdict Fast_record(std::string_view line, const Column_plan& plan, Record_scratch& scratch, double& time,
                           Row_stats& stats)
{
    if (line.size() > scan_line_limit) {
        return Reference_record(line, plan, scratch.words, time, stats);
    }
    if (line.empty()) {
        return Record_verdict::empty;
    }
    if (plan.ncomps <= 0) {
        return Scanned_record(line, plan, scratch, time, stats);
    }
    // A table whose records are not written as such stretches would pay a
    // second scan of most of each line: it takes the one full scan, and the
    // stretch is tried again now and then.
    if (scratch.stretch_skips > 0) {
        --scratch.stretch_skips;
        return Scanned_record(line, plan, scratch, time, stats);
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
        return Scanned_record(line, plan, scratch, time, stats);
    }
    double* const values = scratch.values.data();
    const double time_value =
        Word_value(line.data() + begins[0], line.data() + ends[0], line.data() + line.size(), scratch.spare);
    const int spaced = Parse_spaced_words(line, begins[first], ends[first], plan.ncomps, values);
    if (spaced < plan.ncomps / 2) {
        scratch.stretch_skips = stretch_retry_interval;
    }
    if (spaced < plan.ncomps) {
        const std::size_t stride = std::size_t{ends[first] - begins[first]} + 1;
        const std::string_view rest = line.substr(begins[first] + static_cast<std::size_t>(spaced) * stride);
        const int remaining = plan.ncomps - spaced;
        if (Scan_record(rest, remaining, begins, ends).words < remaining) {
            return Scanned_record(line, plan, scratch, time, stats);
        }
        Parse_words(rest, begins, ends, remaining, values + spaced, scratch.spare);
    }
    stats = Stats_of_values(values, plan, scratch.members);
    time = time_value;
    return Record_verdict::accepted;
}

Record_verdict Summarise_record(std::string_view line, const Column_plan& plan, Record_scratch& scratch,
                                std::string& out)
{
    double time = 0.0;
    Row_stats stats;
    const Record_verdict verdict = Fast_record(line, plan, scratch, time, stats);
    if (verdict == Record_verdict::accepted) {
        Append_record_line_fast(out, time, stats);
    }
    return verdict;
}
