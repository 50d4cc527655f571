// The Python module's values: each accepted record's time and the floats of
// the chosen columns, read by the shared record path over the range from
// the first of them to the last.
#include <cstring>
#include <string>

#include "run/pass/record_values.h"
#include "text/text.h"

Values_plan Plan_values(int nmembers, const Index_list& positions)
{
    Values_plan plan;
    plan.range.nmembers = nmembers;
    if (positions.empty()) {
        return plan;
    }
    const int first = positions.front();
    plan.range.ncomps = positions.back() - first + 1;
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
    double* const values = scratch.values.data();
    double time = 0.0;
    const Record_verdict verdict = Record_values(line, plan.range, scratch, values, time);
    if (verdict != Record_verdict::accepted) {
        return verdict;
    }
    const std::size_t count = plan.offsets.size();
    const std::size_t start = out.size();
    out.resize(start + Values_record_bytes(count));
    char* const at = &out[start];
    std::memcpy(at, &time, sizeof time);
    char* const floats = at + sizeof time;
    const int* const offsets = plan.offsets.data();
    for (std::size_t i = 0; i < count; ++i) {
        const auto value = static_cast<float>(values[offsets[i]]);
        std::memcpy(floats + i * sizeof value, &value, sizeof value);
    }
    return Record_verdict::accepted;
}
