// Randomised comparison of the fast record path with the straightforward one:
// headers and records full of odd words and white space, with a fixed seed.
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "numbers/numbers.h"
#include "run/record.h"
#include "run/run.h"
#include "run/summary_format.h"
#include "stats/stats.h"
#include "text/text.h"

namespace {

struct Random {
    std::uint64_t state;
};

std::uint64_t Next(Random& random)
{
    // splitmix64
    std::uint64_t z = (random.state += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
}

int Below(Random& random, int bound)
{
    return static_cast<int>(Next(random) % static_cast<std::uint64_t>(bound));
}

template <std::size_t N>
const char* Pick(Random& random, const char* const (&choices)[N])
{
    return choices[Below(random, static_cast<int>(N))];
}

std::string Digits(Random& random, int count)
{
    std::string digits;
    for (int i = 0; i < count; ++i) {
        digits += static_cast<char>('0' + Below(random, 10));
    }
    return digits;
}

const char* const odd_words[] = {
    "+.5", "0x1p-3", "1e400", "1e-400", "4.9e-324", "-0", "inf", "-Infinity", "nan(123)", "nan", "-nan",
    "12abc", "abc", "1e", ".", "-", "+", "-.", "5.", ".5e1", "1E+2", "0x", "0X1.8P1", "INF", "infinity",
    "2.0625", "0.0005", "-0.0004", "1e300", "-1e308", "123456789.123456789", "0.1000000000000000055511151231257827",
    "9007199254740993", "18446744073709551616", "1.7976931348623157e308", "2.2250738585072014e-308",
    "00000000000000000000000001.5", "1_0", "1,5", "\xff\xfe", "e5", "--1", "+-1", "1..2", "0.000000000000000000000001",
};

std::string Number(Random& random)
{
    switch (Below(random, 6)) {
    case 0:
        return Digits(random, 1) + "." + Digits(random, 6);
    case 1:
        return (Below(random, 2) ? "-" : "") + Digits(random, 1 + Below(random, 4)) + "." +
               Digits(random, Below(random, 8));
    case 2:
        return Digits(random, 1 + Below(random, 25)) + "." + Digits(random, Below(random, 25));
    case 3:
        return Digits(random, 1 + Below(random, 3)) + "e" + (Below(random, 2) ? "-" : "") +
               std::to_string(Below(random, 400));
    case 4:
        return Pick(random, odd_words);
    default: {
        std::string word = Pick(random, odd_words);
        word.insert(static_cast<std::size_t>(Below(random, static_cast<int>(word.size()) + 1)), 1, '\0');
        return word;
    }
    }
}

const char* const quantities[] = {"Ca", "CaB", "", "a"};

std::string Header_name(Random& random, const std::string& quantity)
{
    const std::string compartment = std::to_string(Below(random, 50));
    switch (Below(random, 8)) {
    case 0:
        return "time";
    case 1:
        return "cell_soma_" + quantity;
    case 2:
        return "cell_soma_cytosol_" + quantity;
    case 3:
        return "cell_dendrite_" + compartment + "_cytosol_" + quantity + "B";
    case 4:
    case 5:
        return "cell_dendrite_" + compartment + "_submembrane_" + quantity;
    default:
        return "cell_dendrite_" + compartment + "_cytosol_" + quantity;
    }
}

std::string Spaces(Random& random)
{
    return std::string(Below(random, 8) == 0 ? 1 + Below(random, 3) : 1, ' ');
}

std::string Header(Random& random, const std::string& quantity, int names)
{
    std::string header = Below(random, 4) == 0 ? Spaces(random) : "";
    for (int i = 0; i < names; ++i) {
        header += Header_name(random, quantity);
        header += i + 1 < names ? Spaces(random) : (Below(random, 4) == 0 ? Spaces(random) : "");
    }
    return header;
}

// One token at spaces: usually a number; sometimes numbers joined by other
// white space, or white space alone.
std::string Space_token(Random& random)
{
    static const char* const joiners[] = {"\t", "\r", "\v", "\f", "\t\t", "\r\t"};
    switch (Below(random, 20)) {
    case 0:
        return Number(random) + Pick(random, joiners) + Number(random);
    case 1:
        return Pick(random, joiners);
    case 2:
        return Number(random) + Pick(random, joiners);
    default:
        return Number(random);
    }
}

// Tables are usually written in one fixed format, such as six decimals: the
// words then come in runs of the same length and shape, which the parser
// converts several at a time.
struct Format {
    bool fixed;
    int whole_digits;
    int decimals;
};

std::string Formatted_number(Random& random, const Format& format)
{
    if (!format.fixed || Below(random, 40) == 0) {
        return Number(random);
    }
    const std::string whole = Digits(random, format.whole_digits);
    return format.decimals < 0 ? whole : whole + "." + Digits(random, format.decimals);
}

std::string Record(Random& random, int names)
{
    int tokens = names;
    if (Below(random, 10) == 0) {
        tokens += Below(random, 5) - 2;
    }
    // A point with no digits before or after it is allowed; with neither it is no number.
    const int whole_digits = Below(random, 9);
    const Format format{Below(random, 2) == 0, whole_digits, Below(random, 10) - (whole_digits == 0 ? 0 : 1)};
    std::string line = Below(random, 8) == 0 ? Spaces(random) : "";
    for (int i = 0; i < tokens; ++i) {
        line += Below(random, 20) == 0 ? Space_token(random) : Formatted_number(random, format);
        line += i + 1 < tokens ? Spaces(random) : (Below(random, 8) == 0 ? Spaces(random) : "");
    }
    if (Below(random, 20) == 0) {
        line += "\r";
    }
    return line;
}

bool Same_number(double expected, double actual)
{
    if (std::isnan(expected) || std::isnan(actual)) {
        return std::isnan(expected) && std::isnan(actual) && std::signbit(expected) == std::signbit(actual);
    }
    return std::memcmp(&expected, &actual, sizeof expected) == 0;
}

std::string Shown(const std::string& bytes)
{
    std::string shown;
    for (const char byte : bytes) {
        const unsigned char code = static_cast<unsigned char>(byte);
        if (code >= 32 && code < 127) {
            shown += byte;
        } else {
            static const char hex[] = "0123456789abcdef";
            shown += std::string("\\x") + hex[code >> 4] + hex[code & 15];
        }
    }
    return shown;
}

// Every vector version of the scan finds the tokens and words the plain one finds.
void Expect_same_scans(const std::string& line)
{
    constexpr int wanted = 40;
    std::uint32_t begins[2][wanted + scan_room];
    std::uint32_t ends[2][wanted + scan_room];
    const Record_scan portable = Scan_record_portable(line, wanted, begins[1], ends[1]);
    const int words = portable.words < wanted ? portable.words : wanted;
    for (const Scan_version& version : Vector_scans()) {
        const Record_scan scan = version.scan(line, wanted, begins[0], ends[0]);
        ASSERT_EQ(scan.space_tokens, portable.space_tokens) << version.name << ": " << Shown(line);
        ASSERT_EQ(scan.words, portable.words) << version.name << ": " << Shown(line);
        for (int i = 0; i < words; ++i) {
            ASSERT_EQ(begins[0][i], begins[1][i]) << version.name << ": " << Shown(line);
            ASSERT_EQ(ends[0][i], ends[1][i]) << version.name << ": " << Shown(line);
        }
    }
    // The plain parser and every vector version give every word the value strtod gives it.
    double values[wanted];
    std::string spare;
    Parse_words_portable(line, begins[1], ends[1], words, values, spare);
    for (int i = 0; i < words; ++i) {
        const std::string word = line.substr(begins[1][i], ends[1][i] - begins[1][i]);
        ASSERT_TRUE(Same_number(std::strtod(word.c_str(), nullptr), values[i])) << Shown(word);
    }
    for (const Parse_version& version : Vector_parsers()) {
        double vector_values[wanted];
        version.parse(line, begins[1], ends[1], words, vector_values, spare);
        for (int i = 0; i < words; ++i) {
            ASSERT_TRUE(Same_number(values[i], vector_values[i]))
                << version.name << ": " << Shown(line.substr(begins[1][i], ends[1][i] - begins[1][i]));
        }
    }
}

constexpr auto time_budget = std::chrono::seconds(3);

TEST(FastRecordPath, AgreesWithTheReferenceOnRandomRecords)
{
    Random random{20261222};
    const auto deadline = std::chrono::steady_clock::now() + time_budget;
    long compared = 0;
    long accepted = 0;
    while (std::chrono::steady_clock::now() < deadline) {
        const std::string quantity = Pick(random, quantities);
        const int names = Below(random, 4) == 0 ? Below(random, 300) : Below(random, 12);
        const std::string header = Header(random, quantity, names);
        const Column_plan plan = Plan_columns(header, quantity);
        Record_scratch scratch;
        Prepare_scratch(plan, scratch);
        // The same records through the groups whose statistics are worked out
        // side by side: every lane position, and groups cut short.
        Record_scratch group_scratch;
        Prepare_scratch(plan, group_scratch);
        std::string grouped_lines;
        std::string reference_lines;
        Token_list words;
        for (int r = 0; r < 20; ++r) {
            const std::string line = Below(random, 50) == 0 ? std::string() : Record(random, plan.nmembers);
            double reference_time = 0.0;
            double fast_time = 0.0;
            Row_stats reference;
            Row_stats fast;
            const Record_verdict expected = Reference_record(line, plan, words, reference_time, reference);
            const Record_verdict actual = Fast_record(line, plan, scratch, fast_time, fast);
            ++compared;
            ASSERT_EQ(expected, actual) << "header: " << Shown(header) << "\nrecord: " << Shown(line);
            ASSERT_EQ(expected, Take_record(line, plan, group_scratch, grouped_lines)) << Shown(line);
            if (Below(random, 8) == 0) {
                Summarise_waiting(plan, group_scratch, grouped_lines);
            }
            Expect_same_scans(line);
            if (expected != Record_verdict::accepted) {
                continue;
            }
            ++accepted;
            const float reference_values[] = {reference.M_cytosol, reference.S_cytosol, reference.S_cytosol1,
                                              reference.M_submembrane, reference.S_submembrane,
                                              reference.S_submembrane1};
            const float fast_values[] = {fast.M_cytosol, fast.S_cytosol, fast.S_cytosol1, fast.M_submembrane,
                                         fast.S_submembrane, fast.S_submembrane1};
            ASSERT_TRUE(Same_number(reference_time, fast_time)) << Shown(line);
            for (int i = 0; i < 6; ++i) {
                ASSERT_TRUE(Same_number(reference_values[i], fast_values[i]))
                    << "statistic " << i << "\nheader: " << Shown(header) << "\nrecord: " << Shown(line);
            }
            std::string reference_line;
            std::string fast_line;
            Append_record_line(reference_line, reference_time, reference);
            Append_record_line_fast(fast_line, fast_time, fast);
            ASSERT_EQ(reference_line, fast_line) << Shown(line);
            reference_lines += reference_line;
        }
        Summarise_waiting(plan, group_scratch, grouped_lines);
        ASSERT_EQ(reference_lines, grouped_lines) << "header: " << Shown(header);
    }
    EXPECT_GT(accepted, compared / 4) << "the generator should mostly make complete records";
}

TEST(FastWordValue, EqualsStrtodOnRandomWords)
{
    Random random{7};
    const char alphabet[] = "0123456789012345678901234567890123456789.+-eExXpPinfatyINFAN()_ \t";
    const auto deadline = std::chrono::steady_clock::now() + time_budget / 3;
    std::string spare;
    while (std::chrono::steady_clock::now() < deadline) {
        std::string word;
        if (Below(random, 2) == 0) {
            word = Number(random);
        } else {
            const int length = Below(random, 30);
            for (int i = 0; i < length; ++i) {
                word += alphabet[Below(random, static_cast<int>(sizeof alphabet) - 1)];
            }
        }
        const double expected = std::strtod(word.c_str(), nullptr);
        const double actual = Word_value(word.data(), word.data() + word.size(), word.data() + word.size(), spare);
        ASSERT_TRUE(Same_number(expected, actual)) << Shown(word);
    }
}

double Random_double(Random& random)
{
    switch (Below(random, 4)) {
    case 0: {
        // Any bit pattern: every exponent, NaNs and infinities included.
        const std::uint64_t bits = Next(random);
        double value;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }
    case 1:
        // Exact halves of the last decimal, where rounding ties.
        return static_cast<double>(static_cast<std::int64_t>(Next(random) % 2000000) - 1000000) /
               static_cast<double>(1 << (4 + Below(random, 8)));
    case 2:
        return static_cast<float>(static_cast<double>(Next(random) % 100000000) / 1000.0 - 50000.0);
    default:
        return std::ldexp(static_cast<double>(Next(random) >> 11), Below(random, 120) - 100);
    }
}

bool Same_stats(const Row_stats& expected, const Row_stats& actual)
{
    const float expected_values[] = {expected.M_cytosol, expected.S_cytosol, expected.S_cytosol1,
                                     expected.M_submembrane, expected.S_submembrane, expected.S_submembrane1};
    const float actual_values[] = {actual.M_cytosol, actual.S_cytosol, actual.S_cytosol1,
                                   actual.M_submembrane, actual.S_submembrane, actual.S_submembrane1};
    return std::memcmp(expected_values, actual_values, sizeof expected_values) == 0;
}

TEST(StatsOfLanes, EveryLaneIsStatsOfValuesBitForBit)
{
    // Values of every kind, NaNs of both signs and infinities among them, in
    // random scan ranges; each lane a record of its own, or the same record
    // again as in a group cut short.
    Random random{5};
    const auto deadline = std::chrono::steady_clock::now() + time_budget / 3;
    while (std::chrono::steady_clock::now() < deadline) {
        const std::string quantity = Pick(random, quantities);
        const Column_plan plan = Plan_columns(Header(random, quantity, Below(random, 60)), quantity);
        const Range_members members = Members_of_range(plan);
        const std::size_t count = static_cast<std::size_t>(plan.ncomps > 0 ? plan.ncomps : 1);
        std::vector<double> values[stats_lanes];
        const double* lanes[stats_lanes];
        for (int k = 0; k < stats_lanes; ++k) {
            if (k > 0 && Below(random, 4) == 0) {
                lanes[k] = lanes[k - 1];
                continue;
            }
            for (std::size_t i = 0; i < count; ++i) {
                values[k].push_back(Below(random, 30) == 0 ? Random_double(random)
                                                          : static_cast<double>(Below(random, 20001) - 10000) / 8);
            }
            lanes[k] = values[k].data();
        }
        Row_stats stats[stats_lanes];
        Stats_of_lanes(lanes, plan, members, stats);
        for (int k = 0; k < stats_lanes; ++k) {
            ASSERT_TRUE(Same_stats(Stats_of_values(lanes[k], plan, members), stats[k])) << "lane " << k;
        }
    }
}

TEST(FastFormatting, EqualsSnprintfOnRandomValues)
{
    Random random{11};
    const auto deadline = std::chrono::steady_clock::now() + time_budget / 3;
    while (std::chrono::steady_clock::now() < deadline) {
        const double value = Random_double(random);
        std::string expected;
        std::string actual;
        Append_field(expected, value);
        Append_field_fast(actual, value);
        ASSERT_EQ(expected, actual) << value;
        // Whole lines, whose fields the fast formatter puts together in one go.
        const Row_stats stats{static_cast<float>(Random_double(random)), static_cast<float>(Random_double(random)),
                              static_cast<float>(Random_double(random)), static_cast<float>(Random_double(random)),
                              static_cast<float>(Random_double(random)), static_cast<float>(Random_double(random))};
        expected.clear();
        actual.clear();
        Append_record_line(expected, value, stats);
        Append_record_line_fast(actual, value, stats);
        ASSERT_EQ(expected, actual) << value;
    }
}

} // namespace
