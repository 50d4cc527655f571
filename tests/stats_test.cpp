/*
 * Checks the row statistics and the two quicker ways of reading a line's numbers. Plan and Record
 * build the input of the statistics tests, whose results are compared with values worked out by
 * hand or, for words given as offsets, with Compute_stats on the same words. The spaced stretch is
 * compared bit for bit with Word_value, by way of Spaced_words_checked, and those tests are
 * skipped on a processor without AVX2.
 */
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "stats/stats.h"

namespace {

// A record of nine columns: time, one soma column, then seven dendrite
// columns; the submembrane and cytosol positions are given per case.
Column_plan Plan(const Index_list& dendrite, const Index_list& submembrane, const Index_list& cytosol)
{
    // The counts are taken from the lists so that they cannot disagree with them; nmembers matches
    // the nine words Record returns.
    Column_plan plan;
    plan.nmembers = 9;
    plan.ncomps = static_cast<int>(dendrite.size());
    plan.ncompsSUBM = static_cast<int>(submembrane.size());
    plan.ncompsCYTO = static_cast<int>(cytosol.size());
    plan.dendrite_index = dendrite;
    plan.subm_index = submembrane;
    plan.cyto_index = cytosol;
    return plan;
}

// Puts the time first, so values[0] is column 1, and fills up with "0": {"0", "1", "2.5"} becomes
// 0.5 0 1 2.5 0 0 0 0 0. More than eight values would be cut off by the resize.
Token_list Record(const Token_list& values)
{
    Token_list words{"0.5"};
    words.insert(words.end(), values.begin(), values.end());
    words.resize(9, "0");
    return words;
}

testing::AssertionResult Same_float(float expected, float actual)
{
    // A NaN equals nothing, itself included, and == takes -0 and 0 as equal, so NaNs are told by
    // isnan and the sign is compared apart in both branches.
    const bool same = std::isnan(expected)
                          ? std::isnan(actual) && std::signbit(expected) == std::signbit(actual)
                          : expected == actual && std::signbit(expected) == std::signbit(actual);
    if (same) {
        return testing::AssertionSuccess();
    }
    return testing::AssertionFailure() << "expected " << expected << " (sign " << std::signbit(expected)
                                       << "), got " << actual << " (sign " << std::signbit(actual) << ")";
}

void Expect_stats(const Row_stats& expected, const Row_stats& actual)
{
    EXPECT_TRUE(Same_float(expected.M_cytosol, actual.M_cytosol)) << "M_cytosol";
    EXPECT_TRUE(Same_float(expected.S_cytosol, actual.S_cytosol)) << "S_cytosol";
    EXPECT_TRUE(Same_float(expected.S_cytosol1, actual.S_cytosol1)) << "S_cytosol1";
    EXPECT_TRUE(Same_float(expected.M_submembrane, actual.M_submembrane)) << "M_submembrane";
    EXPECT_TRUE(Same_float(expected.S_submembrane, actual.S_submembrane)) << "S_submembrane";
    EXPECT_TRUE(Same_float(expected.S_submembrane1, actual.S_submembrane1)) << "S_submembrane1";
}

// The NaN that 0/0 and the square root of a negative number give at run time.
float Runtime_nan()
{
    // The volatile keeps the compiler from working out the division itself; a NaN it folded could
    // carry another sign than the processor's, and Same_float compares signs.
    volatile float zero = 0.0f;
    return zero / zero;
}

struct Stats_case {
    const char* what;
    Column_plan plan;
    Token_list values;  // columns 1 to 8
    Row_stats expected;
};

TEST(Compute_stats, MeansAndDeviations)
{
    const float nan = Runtime_nan();
    // Sums are divided by the number of columns the plan lists, not by the number met. In the
    // consecutive case the range is columns 2 and 3, so only the 8 of the two cytosol columns
    // counts: the mean is 8 / 2 = 4, the deviation sqrt((8 - 4)^2 / 2) = sqrt(8), and the one-pass
    // form sqrt(64 / 2 - 4^2) = 4. In the case below the range, the 9 in column 3 is not counted
    // either, since the list starts with column 1.
    const Stats_case cases[] = {
        {"one cytosol value", Plan({2, 3}, {2}, {3}), {"0", "1", "2.5"}, {2.5f, 0, 0, 1, 0, 0}},
        {"cytosol 1 and 3", Plan({2, 3, 4, 5}, {2, 4}, {3, 5}), {"0", "2", "1", "2", "3"}, {2, 1, 1, 2, 0, 0}},
        {"no cytosol column: 0/0", Plan({2, 3}, {2, 3}, {}), {"0", "4", "4"}, {nan, nan, nan, 4, 0, 0}},
        {"no dendrite column: empty range", Plan({}, {2, 3}, {4}), {"0", "4", "4", "5"}, {0, 0, 0, 0, 0, 0}},
        {"submembrane column below the range is never met", Plan({3, 4}, {1, 3}, {4}), {"7", "0", "9", "6"},
         {6, 0, 0, 0, 0, 0}},
        {"range is consecutive: a soma column inside it counts, a dendrite column past it does not",
         Plan({2, 4}, {2}, {3, 4}), {"0", "1", "8", "100"}, {4, std::sqrt(8.0f), 4, 1, 0, 0}},
        {"a column of both kinds is used by both", Plan({2}, {2}, {2}), {"0", "3"}, {3, 0, 0, 3, 0, 0}},
        {"equal values: one-pass deviation rounds below zero", Plan({2, 3}, {}, {2, 3}),
         {"0", "0.1500000059604644775390625", "0.1500000059604644775390625"},
         {0.15f, 0, nan, nan, nan, nan}},
        {"words without a number count as 0", Plan({2, 3}, {}, {2, 3}), {"0", "abc", "4x"}, {2, 2, 2, nan, nan, nan}},
    };
    for (const Stats_case& c : cases) {
        SCOPED_TRACE(c.what);
        Expect_stats(c.expected, Compute_stats(Record(c.values), c.plan));
    }
}

TEST(Compute_stats, SumsAreRoundedToSinglePrecisionAtEveryStep)
{
    // 16777216 + 1 rounds back to 16777216 in single precision, twice; a
    // double sum would give a mean of 5592406.
    const Row_stats stats = Compute_stats(Record({"0", "16777216", "1", "1"}), Plan({2, 3, 4}, {}, {2, 3, 4}));
    // Floats of this size are 0.5 apart, so 16777216 / 3 = 5592405.33 rounds to 5592405.5.
    EXPECT_EQ(stats.M_cytosol, 5592405.5f);
}

TEST(Compute_stats, NumbersAreParsedAsStrtodParsesThem)
{
    const float inf = std::numeric_limits<float>::infinity();
    struct Value_case {
        const char* word;
        // One column is averaged, so the mean is the word's own value in single precision. The
        // exception is "-0": adding it to a sum of +0 gives +0, and Same_float would notice the
        // sign.
        float mean;
    } const cases[] = {
        {"0x1p-3", 0.125f}, {"+.5", 0.5f}, {"1e999", inf}, {"-Infinity", -inf}, {"1e-400", 0.0f},
        {"-0", 0.0f}, {"12abc", 12.0f}, {"abc", 0.0f}, {"", 0.0f}, {"1.00000000000000000000000001", 1.0f},
    };
    for (const Value_case& c : cases) {
        SCOPED_TRACE(c.word);
        const Row_stats stats = Compute_stats(Record({"0", c.word}), Plan({2}, {}, {2}));
        EXPECT_TRUE(Same_float(c.mean, stats.M_cytosol));
    }
    // One NaN makes the whole sum NaN; its sign is left open here.
    const Row_stats nan_stats = Compute_stats(Record({"0", "nan(123)", "1"}), Plan({2, 3}, {}, {2, 3}));
    EXPECT_TRUE(std::isnan(nan_stats.M_cytosol));
}

TEST(Compute_stats_of_words, AgreesWithParsingTheWords)
{
    // The range is columns 3 to 6: column 6 is of both kinds, column 4 is a
    // cytosol column that is not a dendrite column, column 8 lies past the range.
    const Column_plan plan = Plan({3, 5, 6, 8}, {3, 6}, {4, 5, 6, 8});
    const Token_list words = Record({"9", "0", "0.25", "3.5", "-2", "1e3", "0", "7.125"});
    // Words of columns 3 to 8 of the line, as offsets.
    const std::string line = "0.5 9 0 0.25 3.5 -2 1e3 0 7.125";
    // Entry 0 belongs to column 3, and the ends are exclusive: "0.25" takes bytes 8 to 11, so it
    // begins at 8 and ends at 12.
    const std::uint32_t begins[] = {8, 13, 17, 20, 24, 26};
    const std::uint32_t ends[] = {12, 16, 19, 23, 25, 31};
    const Range_members members = Members_of_range(plan);
    // Members are counted from the start of the range: columns 3 and 6 become 0 and 3. Column 8 is
    // dropped from the cytosol list.
    EXPECT_EQ(members.submembrane, (Index_list{0, 3}));
    EXPECT_EQ(members.cytosol, (Index_list{1, 2, 3}));
    std::vector<double> values(6);
    std::string spare;
    Expect_stats(Compute_stats(words, plan),
                 Compute_stats_of_words(line, begins, ends, plan, members, values.data(), spare));
}

// The words of a line, split at single spaces.
std::vector<std::string> Words_of(const std::string& line)
{
    // Starts with one empty word, so there is always a back() to append to. Two spaces in a row
    // give an empty word between them.
    std::vector<std::string> words(1);
    for (const char c : line) {
        if (c == ' ') {
            words.emplace_back();
        } else {
            words.back() += c;
        }
    }
    return words;
}

// Asks the processor the test runs on, not the flags it was built with.
bool Has_avx2()
{
    return __builtin_cpu_supports("avx2");
}

// Converts the stretch at the start of line and checks each value it gives
// against strtod on the word; returns how many words it converted. The line
// is held in a buffer of its exact size, so that the sanitizer build sees a
// read past its end.
int Spaced_words_checked(const std::string& line, int count)
{
    // The line must hold a space, for this offset is where the first word ends.
    const std::uint32_t first_end = static_cast<std::uint32_t>(line.find(' '));
    const std::vector<char> bytes(line.begin(), line.end());
    // No stretch that converts holds -1, so a word that is counted but never stored fails the
    // comparison.
    std::vector<double> values(static_cast<std::size_t>(count), -1.0);
    const int converted =
        Parse_spaced_words(std::string_view(bytes.data(), bytes.size()), 0, first_end, count, values.data());
    const std::vector<std::string> words = Words_of(line);
    for (int i = 0; i < converted; ++i) {
        const double expected = Word_value(words[static_cast<std::size_t>(i)]);
        // Comparing bytes tells -0 from 0 and the last bit of a rounding, which printing or a
        // tolerance would hide.
        EXPECT_EQ(0, std::memcmp(&expected, &values[static_cast<std::size_t>(i)], sizeof expected))
            << "word " << i << " '" << words[static_cast<std::size_t>(i)] << "'";
    }
    return converted;
}

TEST(Parse_spaced_words, ConvertsWhileTheWordsShareOneFormOneSpaceApart)
{
    if (!Has_avx2()) {
        GTEST_SKIP() << "the spaced stretch is converted only with AVX2";
    }
    struct Spaced_case {
        const char* line;
        int count;
        int converted;
    };
    // Words go in fours: a count of 7 gives 4, and 9 gives 8. A four counts only when its words
    // have the length and point position of the first and a space follows each, the last included;
    // hence 4 with a trailing space and 0 without it. A fault in the second four leaves the first
    // one converted.
    const Spaced_case cases[] = {
        {"1.000000 2.500000 3.250000 4.125000 5.000000 6.000000 7.000000 8.000000 x", 8, 8},
        {"1.000000 2.500000 3.250000 4.125000 5.000000 6.000000 7.000000 8.000000 x", 7, 4},
        {"0.062500 0.100000 4.999999 0.000001 9.999999 0.000000 1.100000 2.200000 3.300000 ", 9, 8},
        {"1.25 2.50 3.75 4.00 5.25 16.5 7.00 8.00 9.25 1.00 2.00 3.00 4.00", 8, 4},
        {"1.25 2.50 3.75 4.00 52.5 6.25 7.00 8.00 9.25 1.00 2.00 3.00 4.00", 8, 4},
        {"1.25 2.50 3.75 4.00 5.25 6.25 7.00  8.00 9.25 1.00 2.00 3.00 4.00", 8, 4},
        {"1.25 2.50 3.75\t4.00 5.25 6.25 7.00 8.00 9.25 1.00 2.00 3.00 4.00", 8, 0},
        {"1.25 -2.5 3.75 4.00 5.25 6.25 7.00 8.00 9.25 1.00 2.00 3.00 4.00", 8, 0},
        {"-1.2 -2.5 -3.7 -4.0 -5.2 -6.2 -7.0 -8.0 -9.2 -1.0 -2.0 -3.0 -4.0", 8, 0},
        {"1234 5678 9012 3456 7890 1234 5678 9012 3456 7890 1111 2222 3333", 8, 8},
        {".125 .250 .375 .500 .625 .750 .875 .999 .001 .002 .003 .004 .005", 8, 8},
        {"125. 250. 375. 500. 625. 750. 875. 999. 001. 002. 003. 004. 005.", 8, 8},
        {"1.5e 2.5e 3.5e 4.5e 5.5e 6.5e 7.5e 8.5e 9.5e 1.5e 2.5e 3.5e 4.5e", 8, 0},
        {"1.000000 2.000000 3.000000 4.000000 ", 4, 4},
        {"1.000000 2.000000 3.000000 4.000000", 4, 0},
        {"1.000000 2.000000 3.000000 4.000000x5.000000 6.000000 7.000000 8.000000 ", 8, 0},
        {"1.5 2.5 3.5 4.5 ", 4, 0},
    };
    for (const Spaced_case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(c.converted, Spaced_words_checked(c.line, c.count));
    }
}

TEST(Parse_spaced_words, AnyOtherByteEndsTheStretch)
{
    if (!Has_avx2()) {
        GTEST_SKIP() << "the spaced stretch is converted only with AVX2";
    }
    const std::string fixed = "1.234567 2.345678 3.456789 4.567891 5.678912 6.789123 7.891234 8.912345 ";
    // A separator, a digit and a point of the second quad.
    struct Place {
        std::size_t at;
        const char* allowed;
    };
    // Each word takes 9 bytes with its space, so word i starts at 9 * i: these are the space after
    // word 5, a decimal of word 6 and the point of word 7. All lie past words 0 to 3, which must
    // convert whatever the byte is.
    const Place places[] = {{5 * 9 + 8, " "}, {6 * 9 + 3, "0123456789"}, {7 * 9 + 1, "."}};
    for (const Place& place : places) {
        // An int, because an unsigned char would wrap to 0 after 255 and the loop would not end.
        for (int byte = 0; byte < 256; ++byte) {
            std::string line = fixed;
            line[place.at] = static_cast<char>(byte);
            SCOPED_TRACE(testing::Message() << "byte " << byte << " at " << place.at);
            // Byte 0 is excluded by hand, since strchr would find it as the end of the allowed
            // string.
            const bool allowed = byte != 0 && std::strchr(place.allowed, byte) != nullptr;
            EXPECT_EQ(allowed ? 8 : 4, Spaced_words_checked(line, 8));
        }
    }
}

} // namespace
