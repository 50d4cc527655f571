// The fast record path against the reference on arbitrary header and record
// lines: the same verdict, the same time and statistics (a NaN matches a NaN
// of the same sign, and -0 only -0), and the same summary line from both
// formatters; the baseline scan against the wider ones; and every word's
// value from every parser and Fast_word_value against strtod. Each
// record line sits alone in a buffer of its exact size, so that a read past
// its end is caught, and one scratch serves every record of the input, as in
// a run. The same bytes, read as a recipe, make a table of words as
// simulators write them, which is checked the same way.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_input.h"
#include "numbers/numbers.h"
#include "run/output/summary_format.h"
#include "run/pass/record.h"
#include "run/run.h"
#include "stats/stats.h"
#include "text/text.h"

namespace {

bool Same_number(double a, double b)
{
    if (std::isnan(a) || std::isnan(b)) {
        return std::isnan(a) && std::isnan(b) && std::signbit(a) == std::signbit(b);
    }
    // Bit for bit: -0 is not 0. NOLINTNEXTLINE(bugprone-suspicious-memory-comparison)
    return std::memcmp(&a, &b, sizeof a) == 0;
}

bool Same_stats(const Row_stats& a, const Row_stats& b)
{
    return Same_number(a.M_cytosol, b.M_cytosol) && Same_number(a.S_cytosol, b.S_cytosol) &&
           Same_number(a.S_cytosol1, b.S_cytosol1) && Same_number(a.M_submembrane, b.M_submembrane) &&
           Same_number(a.S_submembrane, b.S_submembrane) && Same_number(a.S_submembrane1, b.S_submembrane1);
}

std::vector<std::string_view> Split_lines(std::string_view bytes)
{
    std::vector<std::string_view> lines;
    for (;;) {
        const std::size_t newline = bytes.find('\n');
        lines.push_back(bytes.substr(0, newline));
        if (newline == std::string_view::npos) {
            return lines;
        }
        bytes.remove_prefix(newline + 1);
    }
}

void Check_field(double value)
{
    std::string slow;
    std::string fast;
    Append_field(slow, value);
    Append_field_fast(fast, value);
    Require(slow == fast, "both formatters give the same field");
}

void Check_shortest_fields(double time, float statistic)
{
    std::string slow;
    std::string fast;
    Append_shortest_double(slow, time);
    Append_shortest_double_fast(fast, time);
    Require(slow == fast, "both shortest formatters give the same time");
    slow.clear();
    fast.clear();
    Append_shortest_float(slow, statistic);
    Append_shortest_float_fast(fast, statistic);
    Require(slow == fast, "both shortest formatters give the same statistic");
}

// The formatters on every double and every float, whatever a record could
// give: the first bytes taken as the bits of a number.
void Check_fields_of_bits(std::string_view bytes)
{
    if (bytes.size() >= sizeof(double)) {
        double value;
        std::memcpy(&value, bytes.data(), sizeof value);
        Check_field(value);
        float statistic;
        std::memcpy(&statistic, bytes.data() + sizeof(float), sizeof statistic);
        Check_shortest_fields(value, statistic);
    }
    if (bytes.size() >= sizeof(float)) {
        float value;
        std::memcpy(&value, bytes.data(), sizeof value);
        Check_field(value);
        Check_shortest_fields(value, value);
    }
}

// Every vector version of the scan agrees with the plain one, and
// Parse_words, its plain twin, every vector version and Fast_word_value
// give each word the value strtod gives it.
void Check_plain_scan(std::string_view line)
{
    constexpr int wanted = 64;
    std::uint32_t begins[2][wanted + scan_room];
    std::uint32_t ends[2][wanted + scan_room];
    const Record_scan plain = Scan_record_plain(line, wanted, begins[1], ends[1]);
    const int words = plain.words < wanted ? plain.words : wanted;
    static const std::vector<Scan_version> versions = Vector_scans();
    for (const Scan_version& version : versions) {
        const Record_scan scan = version.scan(line, wanted, begins[0], ends[0]);
        Require(scan.space_tokens == plain.space_tokens && scan.words == plain.words, "both scans count alike");
        for (int i = 0; i < words; ++i) {
            Require(begins[0][i] == begins[1][i] && ends[0][i] == ends[1][i], "both scans find the same words");
        }
    }
    double values[2][wanted];
    Word_scratch scratch;
    Parse_words_plain(line, begins[1], ends[1], words, values[1], scratch);
    Parse_words(line, begins[1], ends[1], words, values[0], scratch);
    for (int i = 0; i < words; ++i) {
        const char* const begin = line.data() + begins[1][i];
        const char* const end = line.data() + ends[1][i];
        const double expected = Word_value(std::string(begin, end));
        Require(Same_number(values[0][i], expected), "Parse_words gives the value strtod gives");
        Require(Same_number(values[1][i], expected), "the plain parser gives the value strtod gives");
        Require(Same_number(Fast_word_value(begin, end, end, scratch.spare), expected),
                "Fast_word_value gives the value strtod gives with nothing to read past the word");
    }
    static const std::vector<Parse_version> parsers = Vector_parsers();
    for (const Parse_version& parser : parsers) {
        parser.parse(line, begins[1], ends[1], words, values[0], scratch);
        for (int i = 0; i < words; ++i) {
            Require(Same_number(values[0][i], values[1][i]), "every vector parser gives the plain parser's value");
        }
    }
}

void Check_record(std::string_view bytes, const Column_plan& plan, Token_list& words, Record_scratch& scratch)
{
    const std::unique_ptr<char[]> alone(new char[bytes.size()]);
    std::memcpy(alone.get(), bytes.data(), bytes.size());
    const std::string_view line(alone.get(), bytes.size());
    Check_plain_scan(line);

    double reference_time = 0.0;
    Row_stats reference_stats;
    const Record_verdict reference = Reference_record(line, plan, words, reference_time, reference_stats);
    double fast_time = 0.0;
    Row_stats fast_stats;
    const Record_verdict fast = Fast_record(line, plan, scratch, fast_time, fast_stats);
    Require(fast == reference, "the same verdict on a record");
    if (reference != Record_verdict::accepted) {
        return;
    }
    Require(Same_number(fast_time, reference_time), "the same time");
    Require(Same_stats(fast_stats, reference_stats), "the same statistics");
    std::string slow_line;
    std::string fast_line;
    Append_record_line(slow_line, reference_time, reference_stats);
    Append_record_line_fast(fast_line, fast_time, fast_stats);
    Require(slow_line == fast_line, "the same summary line");
}

// A table of one to 24 columns of the quantity "Ca" whose records, as long
// as the recipe lasts, hold words of one form each or of mixed forms.
void Check_simulator_table(std::string_view rest)
{
    Recipe recipe{rest};
    const unsigned columns = 1 + Take(recipe, 24);
    std::string header = "time";
    for (unsigned c = 1; c < columns; ++c) {
        header += " cell_dendrite_" + std::to_string(c) + (c % 2 != 0 ? "_submembrane_Ca" : "_cytosol_Ca");
    }
    const Column_plan plan = Plan_columns(header, "Ca");
    Record_scratch scratch;
    Prepare_scratch(plan, scratch);
    Token_list words;
    while (Recipe_left(recipe)) {
        const unsigned record_form = Take(recipe, 256);
        const bool one_form = record_form >= 128;
        std::string line;
        for (unsigned c = 0; c < columns; ++c) {
            if (c > 0) {
                line += ' ';
            }
            line += Recipe_word(recipe, one_form ? record_form % simulator_forms : Take(recipe, simulator_forms));
        }
        Check_record(line, plan, words, scratch);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const Fuzz_input input = Split_fuzz_input(data, size);
    Check_fields_of_bits(input.rest);
    const std::vector<std::string_view> lines = Split_lines(input.rest);
    const Column_plan plan = Plan_columns(std::string(lines[0]), input.quantity);
    Record_scratch scratch;
    Prepare_scratch(plan, scratch);
    Token_list words;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        Check_record(lines[i], plan, words, scratch);
    }
    Check_simulator_table(input.rest);
    return 0;
}
