// The Python module's values: each accepted record's time and the floats of
// the chosen columns, read by the shared record path over a range from the
// first of them to the last or a little further.
#include <algorithm>
#include <cstring>
#include <string>

#include "run/pass/record_values.h"
#include "text/text.h"

namespace {

// The scan range runs on to a whole number of this many words where the
// header has them: a spaced stretch is converted four or eight words at a
// time, and the few words left over took a second scan of the rest of the
// line (a narrow table's every other column had taken half as long again
// as all of them).
constexpr int range_words_step = 8;

}  // namespace

Values_plan Plan_values(int nmembers, const Index_list& positions)
{
    Values_plan plan;
    plan.range.nmembers = nmembers;
    if (positions.empty()) {
        return plan;
    }
    const int first = positions.front();
    const int wanted = positions.back() - first + 1;
    plan.range.ncomps =
        std::min(nmembers - first, (wanted + range_words_step - 1) / range_words_step * range_words_step);
    plan.range.dendrite_index.push_back(first);
    plan.offsets.reserve(positions.size());
    for (const int position : positions) {
        plan.offsets.push_back(position - first);
    }
    return plan;
}

const Index_list* Kind_positions(const Column_plan& plan, const std::string& kind)
{
    if (kind == "dendrite") {
        return &plan.dendrite_index;
    }
    if (kind == "submembrane") {
        return &plan.subm_index;
    }
    if (kind == "cytosol") {
        return &plan.cyto_index;
    }
    return nullptr;
}

Token_list Names_at(const std::string& header_line, const Index_list& positions)
{
    Token_list names;
    Tokenizer(header_line, names, " ");
    Token_list chosen;
    chosen.reserve(positions.size());
    for (const int position : positions) {
        chosen.push_back(names[static_cast<std::size_t>(position)]);
    }
    return chosen;
}

Record_verdict Take_values(std::string_view line, const Values_plan& plan, Record_scratch& scratch, std::string& out)
{
    const Record_verdict verdict =
        Record_values(line, plan.range, scratch, Next_values(scratch), scratch.times[scratch.waiting]);
    if (verdict == Record_verdict::accepted && ++scratch.waiting == scratch.group) {
        Values_of_waiting(plan, scratch, out);
    }
    return verdict;
}

void Values_of_waiting(const Values_plan& plan, Record_scratch& scratch, std::string& out)
{
    if (scratch.waiting == 0) {
        return;
    }
    const auto records = static_cast<std::size_t>(scratch.waiting);
    const std::size_t count = plan.offsets.size();
    const std::size_t start = out.size();
    out.resize(start + Values_group_bytes(records, count));
    char* at = &out[start];
    const std::uint64_t group = records;
    std::memcpy(at, &group, sizeof group);
    at += sizeof group;
    std::memcpy(at, scratch.times, records * sizeof(double));
    at += records * sizeof(double);
    const int* const offsets = plan.offsets.data();
    for (std::size_t r = 0; r < records; ++r) {
        const double* const values = scratch.values.data() + r * scratch.stride;
        for (std::size_t i = 0; i < count; ++i) {
            const auto value = static_cast<float>(values[offsets[i]]);
            std::memcpy(at, &value, sizeof value);
            at += sizeof value;
        }
    }
    scratch.waiting = 0;
}
