#include "run/run.h"
#include "stats/stats.h"
#include "text/text.h"

namespace {

// The first position of the scan range: the first dendrite column.
int Range_start(const Column_plan& plan)
{
    return plan.ncomps > 0 ? plan.dendrite_index[0] : 0;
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
    const std::size_t range = static_cast<std::size_t>(plan.ncomps > 0 ? plan.ncomps : 0);
    scratch.range_words.assign(range, Word_span{});
    scratch.range_values.assign(range, 0.0);
    scratch.spare.reserve(256);
}

Record_verdict Fast_record(std::string_view line, const Column_plan& plan, Record_scratch& scratch, double& time,
                           Row_stats& stats)
{
    if (line.empty()) {
        return Record_verdict::empty;
    }
    const int first = Range_start(plan);
    const int range = plan.ncomps > 0 ? plan.ncomps : 0;
    Word_span word0;
    const Record_scan scan = Scan_record(line, first, first + range, scratch.range_words.data(), word0);
    if (scan.space_tokens != plan.nmembers) {
        return Record_verdict::incomplete;
    }
    // Positions past the line's last white-space word repeat that word, as
    // Token_matrix fills them; with no word at all they hold an empty word.
    const int words = scan.words;
    const Word_span last_word = words < first + range ? Last_word(line) : Word_span{};
    for (int i = 0; i < range; ++i) {
        const Word_span& word = first + i < words ? scratch.range_words[static_cast<std::size_t>(i)] : last_word;
        scratch.range_values[static_cast<std::size_t>(i)] = Word_value(word.begin, word.end, scratch.spare);
    }
    stats = Compute_stats_of_range(scratch.range_values.data(), plan);
    time = plan.nmembers > 0 && words > 0 ? Word_value(word0.begin, word0.end, scratch.spare) : 0.0;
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
