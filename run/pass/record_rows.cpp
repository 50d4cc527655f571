// The Python module's rows: each accepted record's time and the statistics
// of every plan of its header, from one count of the record's words.
#include <cstring>

#include "numbers/numbers.h"
#include "run/pass/record_rows.h"
#include "stats/stats.h"
#include "text/text.h"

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
