// Randomised comparison of the fast record path with the straightforward one:
// headers and records full of odd words and white space, with a fixed seed.
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "numbers/numbers.h"
#include "run/output/summary_format.h"
#include "run/pass/record.h"
#include "run/run.h"
#include "stats/stats.h"
#include "support/random_records.h"
#include "text/text.h"

namespace {

// Feeds randomly built headers, records, words and numbers to the quick implementations and to
// their plain references, and requires the same result down to the sign of zero. The record test
// goes through all stages in turn: verdict, word offsets, word values, statistics and printed
// text. The other tests drive single stages directly, with inputs that whole records would seldom
// produce. Helpers use fatal assertions, which leave only the helper, so callers wrap them to stop
// as well. Each random test has one generator with a fixed seed, so an added or removed draw
// changes all the inputs that follow it.
bool Same_number(double expected, double actual)
{
    // The payload of a NaN is ignored and only its sign counts, so two NaNs with different low
    // bits still match. A NaN against a number returns false here and never reaches the byte
    // comparison.
    if (std::isnan(expected) || std::isnan(actual)) {
        return std::isnan(expected) && std::isnan(actual) && std::signbit(expected) == std::signbit(actual);
    }
    // Bit for bit: -0 is not 0. NOLINTNEXTLINE(bugprone-suspicious-memory-comparison)
    return std::memcmp(&expected, &actual, sizeof expected) == 0;
}

// Keeps printable ASCII and turns other bytes into \x with two hex digits, so a tab in a failure
// message reads \x09 and stays distinct from a space.
std::string Shown(std::string_view bytes)
{
    std::string shown;
    for (const char byte : bytes) {
        // Where char is signed, a byte such as 0xe9 would be negative and the shift below would
        // index before the start of hex. As an unsigned value it gives 14 and 9, the digits e and
        // 9.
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

// Every reader gives each word the value strtod gives it: Parse_words, its
// plain twin and every vector version, and Fast_word_value with nothing
// to read past the word and with the rest of the line to read.
void Expect_strtod_values(std::string_view line, const std::uint32_t* begins, const std::uint32_t* ends, int words)
{
    // The caller must supply at least this many offsets in begins and ends, and words must not be
    // negative, or the cast turns it into a huge size.
    const std::size_t count = static_cast<std::size_t>(words);
    std::vector<double> values(count);
    std::vector<double> plain(count);
    std::vector<std::vector<double>> vector_values;
    std::string spare;
    Parse_words(line, begins, ends, words, values.data(), spare);
    Parse_words_plain(line, begins, ends, words, plain.data(), spare);
    const std::vector<Parse_version> versions = Vector_parsers();
    for (const Parse_version& version : versions) {
        vector_values.emplace_back(count);
        version.parse(line, begins, ends, words, vector_values.back().data(), spare);
    }
    for (std::size_t i = 0; i < count; ++i) {
        const char* const begin = line.data() + begins[i];
        const char* const end = line.data() + ends[i];
        // strtod needs a terminating zero, which a word inside the line, or at the end of its
        // exact-size buffer, doesn't have. The copy also keeps strtod from seeing anything after
        // the word.
        const std::string word(begin, end);
        // With no end pointer, a word that is only partly a number yields the value of its leading
        // part, and one that isn't a number yields 0. The quick readers must do the same, so
        // malformed words are compared too.
        const double expected = std::strtod(word.c_str(), nullptr);
        ASSERT_TRUE(Same_number(expected, values[i])) << "Parse_words: " << Shown(word) << " in " << Shown(line);
        ASSERT_TRUE(Same_number(expected, plain[i])) << "Parse_words_plain: " << Shown(word) << " in " << Shown(line);
        for (std::size_t v = 0; v < versions.size(); ++v) {
            ASSERT_TRUE(Same_number(expected, vector_values[v][i]))
                << versions[v].name << ": " << Shown(word) << " in " << Shown(line);
        }
        ASSERT_TRUE(Same_number(expected, Fast_word_value(begin, end, end, spare)))
            << "Fast_word_value: " << Shown(word);
        ASSERT_TRUE(Same_number(expected, Fast_word_value(begin, end, line.data() + line.size(), spare)))
            << "Fast_word_value: " << Shown(word) << " in " << Shown(line);
    }
}

// Every vector version of the scan finds the tokens and words the plain one finds.
void Expect_same_scans(std::string_view line)
{
    // Row 1 of both arrays keeps the plain scan's offsets for the whole function, while row 0 is
    // overwritten by each vector version in turn.
    constexpr int wanted = 40;
    std::uint32_t begins[2][wanted + scan_room];
    std::uint32_t ends[2][wanted + scan_room];
    const Record_scan plain = Scan_record_plain(line, wanted, begins[1], ends[1]);
    // Should the plain scan count more words than were asked for, say 55, only the first 40
    // offsets are compared and converted. The full counts are still checked against each other
    // below.
    const int words = plain.words < wanted ? plain.words : wanted;
    for (const Scan_version& version : Vector_scans()) {
        const Record_scan scan = version.scan(line, wanted, begins[0], ends[0]);
        ASSERT_EQ(scan.space_tokens, plain.space_tokens) << version.name << ": " << Shown(line);
        ASSERT_EQ(scan.words, plain.words) << version.name << ": " << Shown(line);
        for (int i = 0; i < words; ++i) {
            ASSERT_EQ(begins[0][i], begins[1][i]) << version.name << ": " << Shown(line);
            ASSERT_EQ(ends[0][i], ends[1][i]) << version.name << ": " << Shown(line);
        }
    }
    // The plain offsets can stand for all versions here, because any difference would already have
    // left the function.
    Expect_strtod_values(line, begins[1], ends[1], words);
}

// Loops are bounded by time, so the number of rounds depends on the machine although the sequence
// of inputs doesn't. The shorter tests take a third by whole-second division: 3 gives 1, but a
// budget of 2 would give 0 and leave their loops with nothing to do.
constexpr auto time_budget = std::chrono::seconds(3);

TEST(FastRecordPath, AgreesWithTheReferenceOnRandomRecords)
{
    Random random{20261222};
    const auto deadline = std::chrono::steady_clock::now() + time_budget;
    long compared = 0;
    long accepted = 0;
    while (std::chrono::steady_clock::now() < deadline) {
        const std::string quantity = Pick(random, quantities);
        // One header in four may have up to 299 names, the others at most 11, and both draws can
        // give none.
        const int names = Below(random, 4) == 0 ? Below(random, 300) : Below(random, 12);
        const std::string header = Header(random, quantity, names);
        const Column_plan plan = Plan_columns(header, quantity);
        Record_scratch scratch;
        Prepare_scratch(plan, scratch);
        // The same records through the groups whose statistics are worked out
        // side by side: every lane position, and groups cut short.
        Record_scratch group_scratch;
        // This scratch carries records over from one round of the inner loop to the next, so
        // grouped_lines is complete only after the last Summarise_waiting.
        Prepare_scratch(plan, group_scratch);
        std::string grouped_lines;
        std::string reference_lines;
        Token_list words;
        for (int r = 0; r < 20; ++r) {
            const std::string text = Below(random, 50) == 0 ? std::string() : Record(random, plan.nmembers);
            // In a buffer of its exact size, so that the sanitizer build sees a read past the line.
            const std::vector<char> bytes(text.begin(), text.end());
            // An empty record gives a view of size 0 whose data pointer may be null, and all the
            // readers below have to cope with it.
            const std::string_view line(bytes.data(), bytes.size());
            double reference_time = 0.0;
            double fast_time = 0.0;
            Row_stats reference;
            Row_stats fast;
            const Record_verdict expected = Reference_record(line, plan, words, reference_time, reference);
            const Record_verdict actual = Fast_record(line, plan, scratch, fast_time, fast);
            ++compared;
            // The verdict is compared before anything else because times and statistics are looked
            // at only for accepted records.
            ASSERT_EQ(expected, actual) << "header: " << Shown(header) << "\nrecord: " << Shown(line);
            ASSERT_EQ(expected, Take_record(line, plan, group_scratch, grouped_lines)) << Shown(line);
            // Drawn whatever the verdict was, so groups can be closed after a rejected record or
            // twice in a row.
            if (Below(random, 8) == 0) {
                Summarise_waiting(plan, group_scratch, grouped_lines);
            }
            // Done before the verdict is acted on, so the scans and number readers are checked on
            // rejected lines as well.
            ASSERT_NO_FATAL_FAILURE(Expect_same_scans(line));
            if (expected != Record_verdict::accepted) {
                continue;
            }
            ++accepted;
            const float reference_values[] = {reference.M_cytosol,     reference.S_cytosol,
                                              reference.S_cytosol1,    reference.M_submembrane,
                                              reference.S_submembrane, reference.S_submembrane1};
            const float fast_values[] = {fast.M_cytosol,     fast.S_cytosol,     fast.S_cytosol1,
                                         fast.M_submembrane, fast.S_submembrane, fast.S_submembrane1};
            // Same_number takes doubles, and the floats passed to it below widen exactly, so
            // different float values stay different and the signs of zeros and NaNs survive.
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
            // Only accepted records add a line, in input order, so the final comparison also shows
            // that the groups drop, reorder or invent nothing.
            reference_lines += reference_line;
        }
        // Without this last call, records still waiting in an unfilled group would be absent from
        // grouped_lines.
        Summarise_waiting(plan, group_scratch, grouped_lines);
        ASSERT_EQ(reference_lines, grouped_lines) << "header: " << Shown(header);
    }
    // Guards against a test that passes by comparing nothing but rejections: of 1000 records at
    // least 251 must be accepted, and with none compared 0 > 0 fails.
    EXPECT_GT(accepted, compared / 4) << "the generator should mostly make complete records";
}

// Lines of words as simulators write them, of one format or of mixed forms,
// the last word at the very end of the line, read without the record path.
TEST(FastWordValue, EqualsStrtodOnLinesOfSimulatorWords)
{
    Random random{53};
    const auto deadline = std::chrono::steady_clock::now() + time_budget / 3;
    while (std::chrono::steady_clock::now() < deadline) {
        const int count = 1 + Below(random, 16);
        const bool one_format = Below(random, 2) == 0;
        const int format = Below(random, printed_formats);
        std::string text;
        std::vector<std::uint32_t> begins;
        std::vector<std::uint32_t> ends;
        for (int i = 0; i < count; ++i) {
            if (i > 0) {
                // An occasional double space breaks up runs of evenly spaced words, so readers
                // that handle several words at once have to deal with uneven gaps.
                text += Below(random, 10) == 0 ? "  " : " ";
            }
            // Offsets are taken before and after the word is appended, the end being one past its
            // last byte: "1.5 2.25" gives begins 0 and 4, ends 3 and 8.
            begins.push_back(static_cast<std::uint32_t>(text.size()));
            text += one_format ? Printed_number(random, format) : Simulator_word(random);
            ends.push_back(static_cast<std::uint32_t>(text.size()));
        }
        const std::vector<char> bytes(text.begin(), text.end());
        ASSERT_NO_FATAL_FAILURE(
            Expect_strtod_values(std::string_view(bytes.data(), bytes.size()), begins.data(), ends.data(), count));
    }
}

TEST(FastWordValue, EqualsStrtodOnRandomWords)
{
    Random random{7};
    // The digits are repeated four times to make up 40 of the 65 characters, so many words start
    // like numbers. The rest allows exponents, hexadecimal floats, infinities, NaNs with a
    // payload, and white space inside a word.
    const char alphabet[] = "0123456789012345678901234567890123456789.+-eExXpPinfatyINFAN()_ \t";
    const auto deadline = std::chrono::steady_clock::now() + time_budget / 3;
    std::string spare;
    while (std::chrono::steady_clock::now() < deadline) {
        std::string word;
        const int kind = Below(random, 3);
        if (kind == 0) {
            word = Number(random);
        } else if (kind == 1) {
            word = Simulator_word(random);
        } else {
            // Length 0 is possible and gives an empty word, for which strtod returns 0.
            const int length = Below(random, 30);
            for (int i = 0; i < length; ++i) {
                // sizeof counts the terminating zero of the literal, and the subtraction keeps it
                // from being picked.
                word += alphabet[Below(random, static_cast<int>(sizeof alphabet) - 1)];
            }
        }
        const double expected = std::strtod(word.c_str(), nullptr);
        const double actual = Fast_word_value(word.data(), word.data() + word.size(), word.data() + word.size(), spare);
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
        // Rounded to float as the statistics are, so the decimals are rarely exact: 12345.678
        // becomes 12345.677734375.
        return static_cast<float>(static_cast<double>(Next(random) % 100000000) / 1000.0 - 50000.0);
    default:
        // The shift leaves 53 bits, which a double holds exactly. The exponent runs from -100 to
        // 19, so results range from tiny fractions to just under 2^72.
        return std::ldexp(static_cast<double>(Next(random) >> 11), Below(random, 120) - 100);
    }
}

// Stricter than Same_number, since the payload of a NaN has to match too. Copying the six floats
// into arrays lets one memcmp cover them without depending on the layout of Row_stats.
bool Same_stats(const Row_stats& expected, const Row_stats& actual)
{
    const float expected_values[] = {expected.M_cytosol,     expected.S_cytosol,     expected.S_cytosol1,
                                     expected.M_submembrane, expected.S_submembrane, expected.S_submembrane1};
    const float actual_values[] = {actual.M_cytosol,     actual.S_cytosol,     actual.S_cytosol1,
                                   actual.M_submembrane, actual.S_submembrane, actual.S_submembrane1};
    // Bit for bit: -0 is not 0, a NaN only the same NaN. NOLINTNEXTLINE(bugprone-suspicious-memory-comparison)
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
        const Range_columns columns = Columns_of_range(plan);
        // At least one value is stored even when ncomps is 0, so that no lane pointer comes from
        // an empty vector.
        const std::size_t count = static_cast<std::size_t>(plan.ncomps > 0 ? plan.ncomps : 1);
        std::vector<double> values[stats_lanes];
        const double* lanes[stats_lanes];
        for (int k = 0; k < stats_lanes; ++k) {
            if (k > 0 && Below(random, 4) == 0) {
                // Sharing the pointer leaves values[k] empty, and several lanes in a row may end
                // up on the same data. Lane 0 always has its own, as there is nothing before it to
                // repeat.
                lanes[k] = lanes[k - 1];
                continue;
            }
            for (std::size_t i = 0; i < count; ++i) {
                // The common values are multiples of 1/8 from -1250 to 1250, which are exact in
                // binary; about one in thirty comes from Random_double instead.
                values[k].push_back(Below(random, 30) == 0 ? Random_double(random)
                                                           : static_cast<double>(Below(random, 20001) - 10000) / 8);
            }
            // Taken only once the vector is full, because push_back may move its storage.
            lanes[k] = values[k].data();
        }
        Row_stats stats[stats_lanes];
        Row_stats plain_stats[stats_lanes];
        Stats_of_lanes(lanes, plan, columns, stats);
        Stats_of_lanes_plain(lanes, plan, columns, plain_stats);
        for (int k = 0; k < stats_lanes; ++k) {
            const Row_stats expected = Stats_of_values(lanes[k], plan, columns);
            ASSERT_TRUE(Same_stats(expected, stats[k])) << "lane " << k;
            ASSERT_TRUE(Same_stats(expected, plain_stats[k])) << "plain lane " << k;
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
        // The append functions add to what is there, so both strings must be emptied before each
        // new comparison.
        expected.clear();
        actual.clear();
        Append_record_line(expected, value, stats);
        Append_record_line_fast(actual, value, stats);
        ASSERT_EQ(expected, actual) << value;
        // Lines of the usual sizes, every field below 10^5, ties of the last
        // decimal among them.
        const auto usual = [&random]() {
            const double magnitude = static_cast<double>(Below(random, 200000001) - 100000000);
            return magnitude / static_cast<double>(1 << Below(random, 12));
        };
        // Braces evaluate their elements from left to right, which fixes the draw each field gets.
        // Parentheses would leave that order to the compiler.
        const Row_stats usual_stats{static_cast<float>(usual()), static_cast<float>(usual()),
                                    static_cast<float>(usual()), static_cast<float>(usual()),
                                    static_cast<float>(usual()), static_cast<float>(usual())};
        const double usual_time = usual() / 1000;
        expected.clear();
        actual.clear();
        Append_record_line(expected, usual_time, usual_stats);
        Append_record_line_fast(actual, usual_time, usual_stats);
        ASSERT_EQ(expected, actual) << usual_time;
    }
}

TEST(FastFormatting, EqualsSnprintfWhereAFieldGainsADigit)
{
    // Around each power of ten, where a field grows by a digit, and around
    // 10^5, where a field no longer fits the short line's eight digits of
    // thousandths (99999.9996 rounds up to 100000.000): as a field, as the
    // time of a line and as each statistic of a line.
    std::vector<double> values;
    // Powers of ten this small are exact in a double, so the loop meets 1e9 exactly and runs ten
    // times.
    for (double power = 1; power <= 1e9; power *= 10) {
        // The offsets lie on both sides of the rounding point: 10 - 0.0006 is 9.9994 and stays
        // 9.999, while 10 - 0.0004 is 9.9996 and becomes 10.000.
        for (const double offset : {-0.0006, -0.0005, -0.0004, -0.0001, 0.0, 0.0004, 0.0005}) {
            values.push_back(power + offset);
            values.push_back(-(power + offset));
        }
        // The largest double below the power prints as the power itself at three decimals, so a
        // digit count taken before rounding would be one short.
        values.push_back(std::nextafter(power, 0.0));
        values.push_back(-std::nextafter(power, 0.0));
    }
    for (const double value : values) {
        std::string expected;
        std::string actual;
        Append_field(expected, value);
        Append_field_fast(actual, value);
        EXPECT_EQ(actual, expected) << "field " << value;
        // Round -1 puts the value in the time, rounds 0 to 5 in one statistic each, while the
        // other fields keep fixed values. The message prints k + 1, so field 0 is the time.
        for (int k = -1; k < 6; ++k) {
            float statistics[6] = {0.5f, 1.25f, -2.0f, 3.5f, 0.0f, 7.75f};
            const double time = k < 0 ? value : 1.5;
            if (k >= 0) {
                // Floats just below 10^5 are 1/128 apart, so 99999.9994 becomes 100000 here,
                // whereas the time keeps the small offset.
                statistics[k] = static_cast<float>(value);
            }
            const Row_stats stats{statistics[0], statistics[1], statistics[2],
                                  statistics[3], statistics[4], statistics[5]};
            expected.clear();
            actual.clear();
            Append_record_line(expected, time, stats);
            Append_record_line_fast(actual, time, stats);
            EXPECT_EQ(actual, expected) << "line of " << value << " in field " << k + 1;
        }
    }
}

}  // namespace
