#include <algorithm>
#include <cstring>

#include "numbers/numbers.h"
#include "run/output/summary_format.h"
#include "run/pass/record.h"
#include "stats/stats.h"
#include "text/text.h"

namespace {

// Records that take the full scan after one whose scan range was mostly not
// a spaced stretch.
constexpr int stretch_retry_interval = 64;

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

// The verdict on one record line and, when it is accepted, its time and the
// values of its scan range (ncomps of them).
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

// Where the next record of the group keeps its values.
double* Next_values(Record_scratch& scratch)
{
    return scratch.values.data() + static_cast<std::size_t>(scratch.waiting) * scratch.stride;
}

}  // namespace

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

Record_verdict Take_record(std::string_view line, const Column_plan& plan, Record_scratch& scratch, std::string& out)
{
    const Record_verdict verdict =
        Record_values(line, plan, scratch, Next_values(scratch), scratch.times[scratch.waiting]);
    if (verdict == Record_verdict::accepted && ++scratch.waiting == scratch.group) {
        Summarise_waiting(plan, scratch, out);
    }
    return verdict;
}

void Summarise_waiting(const Column_plan& plan, Record_scratch& scratch, std::string& out)
{
    if (scratch.waiting == 0) {
        return;
    }
    const double* lanes[stats_lanes];
    for (int k = 0; k < scratch.waiting; ++k) {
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

namespace {

// The bounds of the first wanted white-space words of view, from a scan of
// as few of its bytes as it can: a window that starts at about guess bytes
// and doubles until it holds one word more than wanted (so that the last
// wanted word is whole), or the whole view. begins and ends need room for
// wanted + 1 + scan_room. False when the view has fewer words.
bool Scan_words(std::string_view view, int wanted, std::uint32_t* begins, std::uint32_t* ends, std::size_t guess)
{
    std::size_t window = guess;
    for (;;) {
        if (window >= view.size()) {
            return Scan_record(view, wanted, begins, ends).words >= wanted;
        }
        if (Scan_record(view.substr(0, window), wanted + 1, begins, ends).words > wanted) {
            return true;
        }
        window *= 2;
    }
}

// The bytes of a window that holds words words and one more, most often,
// from the line's bytes per word: a window too short is scanned again.
std::size_t Window_guess(std::size_t word_bytes, int words)
{
    return word_bytes * static_cast<std::size_t>(words + 1) * 5 / 4 + 128;
}

// The values of a plan's scan range in a line whose verdict is known (the
// accepted record of another plan of its header), as Record_values gives
// them, without counting the line's words again: from the byte from, at or
// before the start of a word with white space alone between, the range's
// first word is words_before words on. Sets last_begin to where the range's
// last word begins. False, with nothing known, for a line that is not as
// simple: the caller takes Record_values.
bool Range_values(std::string_view line, std::size_t from, int words_before, const Column_plan& plan,
                  Record_scratch& scratch, double* values, std::size_t& last_begin)
{
    std::uint32_t* const begins = scratch.begins.data();
    std::uint32_t* const ends = scratch.ends.data();
    const std::size_t word_bytes = line.size() / static_cast<std::size_t>(plan.nmembers) + 1;
    const std::string_view view = line.substr(from);
    const int count = plan.ncomps;
    if (scratch.stretch_skips > 0) {
        // As in Record_values: the bounds of every word of the range.
        --scratch.stretch_skips;
        const int wanted = words_before + count;
        if (!Scan_words(view, wanted, begins, ends, Window_guess(word_bytes, wanted))) {
            return false;
        }
        Parse_words(view, begins + words_before, ends + words_before, count, values, scratch.numbers);
        last_begin = from + begins[wanted - 1];
        return true;
    }
    if (!Scan_words(view, words_before + 1, begins, ends, Window_guess(word_bytes, words_before + 1))) {
        return false;
    }
    const std::size_t first_begin = from + begins[words_before];
    const std::size_t first_end = from + ends[words_before];
    const std::size_t stride = first_end - first_begin + 1;
    const int spaced = Parse_spaced_words(line, static_cast<std::uint32_t>(first_begin),
                                          static_cast<std::uint32_t>(first_end), count, values);
    if (spaced < count / 2) {
        scratch.stretch_skips = stretch_retry_interval;
    }
    if (spaced == count) {
        last_begin = first_begin + static_cast<std::size_t>(count - 1) * stride;
        return true;
    }
    const std::size_t rest_begin = first_begin + static_cast<std::size_t>(spaced) * stride;
    const std::string_view rest = line.substr(rest_begin);
    const int remaining = count - spaced;
    if (!Scan_words(rest, remaining, begins, ends, Window_guess(word_bytes, remaining))) {
        return false;
    }
    Parse_words(rest, begins, ends, remaining, values + spaced, scratch.numbers);
    last_begin = rest_begin + begins[remaining - 1];
    return true;
}

}  // namespace

Record_verdict Take_row(std::string_view line, const Column_plan* plans, std::size_t count, Record_scratch* scratch,
                        std::string& out)
{
    // Every plan of one header has its nmembers, so the verdict of one is
    // that of each: one count of the line's words decides it, and its time.
    // Then each plan's range, the scan going on from the end of the range
    // before when the plans' ranges follow one another.
    Record_scratch& first = scratch[0];
    double& time = first.times[first.waiting];
    const Column_plan& header = plans[0];
    bool simple = line.size() <= scan_line_limit && !line.empty() && header.nmembers > 0;
    if (simple) {
        const Record_scan scan = Scan_record(line, 1, first.begins.data(), first.ends.data());
        if (scan.space_tokens != header.nmembers) {
            return Record_verdict::incomplete;
        }
        simple = scan.words > 0;
        if (simple) {
            time = Fast_word_value(line.data() + first.begins[0], line.data() + first.ends[0],
                                   line.data() + line.size(), first.numbers.spare);
        }
    }
    if (!simple) {
        const Record_verdict verdict = Record_values(line, header, first, Next_values(first), time);
        if (verdict != Record_verdict::accepted) {
            return verdict;
        }
    }
    std::size_t from = 0;
    int from_word = 0;
    for (std::size_t p = simple ? 0 : 1; p < count; ++p) {
        const Column_plan& plan = plans[p];
        Record_scratch& own = scratch[p];
        double* const values = Next_values(own);
        const int range_begin = plan.ncomps > 0 ? plan.dendrite_index[0] : 0;
        if (range_begin < from_word) {
            from = 0;
            from_word = 0;
        }
        std::size_t last_begin = 0;
        if (simple && plan.ncomps > 0 &&
            Range_values(line, from, range_begin - from_word, plan, own, values, last_begin)) {
            from = last_begin;
            from_word = range_begin + plan.ncomps - 1;
        } else {
            double unused_time = 0.0;
            Record_values(line, plan, own, values, unused_time);
            from = 0;
            from_word = 0;
        }
    }
    for (std::size_t p = 0; p < count; ++p) {
        ++scratch[p].waiting;
    }
    if (first.waiting == first.group) {
        Rows_of_waiting(plans, count, scratch, out);
    }
    return Record_verdict::accepted;
}

void Rows_of_waiting(const Column_plan* plans, std::size_t count, Record_scratch* scratch, std::string& out)
{
    const int waiting = scratch[0].waiting;
    if (waiting == 0) {
        return;
    }
    const std::size_t records = static_cast<std::size_t>(waiting);
    const std::size_t start = out.size();
    out.resize(start + Rows_group_bytes(records, count));
    char* at = &out[start];
    const std::uint64_t group = records;
    std::memcpy(at, &group, sizeof group);
    at += sizeof group;
    std::memcpy(at, scratch[0].times, records * sizeof(double));
    at += records * sizeof(double);
    for (std::size_t p = 0; p < count; ++p) {
        const double* lanes[stats_lanes];
        for (int k = 0; k < waiting; ++k) {
            lanes[k] = scratch[p].values.data() + static_cast<std::size_t>(k) * scratch[p].stride;
        }
        Row_stats stats[stats_lanes];
        Stats_of_lanes(lanes, waiting, plans[p], scratch[p].columns, scratch[p].lanes_work, stats);
        float column[stats_lanes];
        for (float Row_stats::*field :
             {&Row_stats::M_cytosol, &Row_stats::S_cytosol, &Row_stats::S_cytosol1, &Row_stats::M_submembrane,
              &Row_stats::S_submembrane, &Row_stats::S_submembrane1}) {
            for (int k = 0; k < waiting; ++k) {
                column[k] = stats[k].*field;
            }
            std::memcpy(at, column, records * sizeof(float));
            at += records * sizeof(float);
        }
        scratch[p].waiting = 0;
    }
}

void Prepare_pass_scratch(const Pass_plans& plans, std::vector<Record_scratch>& scratch)
{
    scratch.resize(plans.count);
    int group = stats_lanes;
    for (std::size_t p = 0; p < plans.count; ++p) {
        Prepare_scratch(plans.plans[p], scratch[p], plans.precision);
        if (plans.rows) {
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
    if (plans.rows) {
        Rows_of_waiting(plans.plans, plans.count, scratch.data(), out);
    } else {
        Summarise_waiting(*plans.plans, scratch[0], out);
    }
}
