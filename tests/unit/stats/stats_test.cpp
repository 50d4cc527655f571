/*
 * Checks the mean and the two deviations that the statistics give for a record's cytosol and
 * submembrane columns, against values worked out beforehand. Plan and Record build matching inputs
 * directly, without a header or a table, and Compute_stats turns them into a Row_stats.
 * Expect_stats then compares the six fields through Same_float, which also tells signs apart. The
 * last test holds Stats_of_values, which takes numbers already parsed, to the result of
 * Compute_stats for the same record.
 */
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "numbers/numbers.h"
#include "stats/stats.h"

namespace {

// A record of nine columns: time, one soma column, then seven dendrite
// columns; the submembrane and cytosol positions are given per case.
Column_plan Plan(const Index_list& dendrite, const Index_list& submembrane, const Index_list& cytosol)
{
    Column_plan plan;
    // Nine has to match the length to which Record pads its words. The count of dendrite columns,
    // set next, is also the length of the consecutive range that is read from the first of them.
    plan.nmembers = 9;
    plan.ncomps = static_cast<int>(dendrite.size());
    plan.ncompsSUBM = static_cast<int>(submembrane.size());
    plan.ncompsCYTO = static_cast<int>(cytosol.size());
    plan.dendrite_index = dendrite;
    plan.subm_index = submembrane;
    plan.cyto_index = cytosol;
    return plan;
}

Token_list Record(const Token_list& values)
{
    Token_list words{"0.5"};
    words.insert(words.end(), values.begin(), values.end());
    words.resize(9, "0");
    return words;
}

testing::AssertionResult Same_float(float expected, float actual)
{
    // Plain equality would fail for two NaNs and would take 0 and -0 as equal, so the sign is
    // compared in both branches. A NaN's payload is ignored.
    const bool same = std::isnan(expected) ? std::isnan(actual) && std::signbit(expected) == std::signbit(actual)
                                           : expected == actual && std::signbit(expected) == std::signbit(actual);
    if (same) {
        return testing::AssertionSuccess();
    }
    return testing::AssertionFailure() << "expected " << expected << " (sign " << std::signbit(expected) << "), got "
                                       << actual << " (sign " << std::signbit(actual) << ")";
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

// The NaN that 0/0 and the square root of a negative number give on x86-64,
// and so in the statistics on every processor: negative, without a payload.
float Invalid_nan()
{
    return -std::numeric_limits<float>::quiet_NaN();
}

// The expected fields run mean, two-pass deviation, one-pass deviation, first for cytosol and then
// for submembrane.
struct Stats_case {
    const char* what;
    Column_plan plan;
    Token_list values;  // columns 1 to 8
    Row_stats expected;
};

// Sums are divided by the plan's count of a kind, not by the columns met. With dendrite columns 2
// and 4 the range is columns 2 and 3, so of cytosol columns 3 and 4 only the value 8 is met: the
// mean is 8 / 2 = 4, the two-pass deviation sqrt(16 / 2) and the one-pass deviation sqrt(64 / 2 -
// 16) = 4. A listed column below the range also holds up those listed after it: with submembrane
// columns 1 and 3, the 9 in column 3 is not counted.
TEST(Compute_stats, MeansAndDeviations)
{
    const float nan = Invalid_nan();
    const Stats_case cases[] = {
        {"one cytosol value", Plan({2, 3}, {2}, {3}), {"0", "1", "2.5"}, {2.5f, 0, 0, 1, 0, 0}},
        {"cytosol 1 and 3", Plan({2, 3, 4, 5}, {2, 4}, {3, 5}), {"0", "2", "1", "2", "3"}, {2, 1, 1, 2, 0, 0}},
        {"no cytosol column: 0/0", Plan({2, 3}, {2, 3}, {}), {"0", "4", "4"}, {nan, nan, nan, 4, 0, 0}},
        {"no dendrite column: empty range", Plan({}, {2, 3}, {4}), {"0", "4", "4", "5"}, {0, 0, 0, 0, 0, 0}},
        {"submembrane column below the range is never met",
         Plan({3, 4}, {1, 3}, {4}),
         {"7", "0", "9", "6"},
         {6, 0, 0, 0, 0, 0}},
        {"range is consecutive: a soma column inside it counts, a dendrite column past it does not",
         Plan({2, 4}, {2}, {3, 4}),
         {"0", "1", "8", "100"},
         {4, std::sqrt(8.0f), 4, 1, 0, 0}},
        {"a column of both kinds is used by both", Plan({2}, {2}, {2}), {"0", "3"}, {3, 0, 0, 3, 0, 0}},
        {"equal values: one-pass deviation rounds below zero",
         Plan({2, 3}, {}, {2, 3}),
         {"0", "0.1500000059604644775390625", "0.1500000059604644775390625"},
         {0.15f, 0, nan, nan, nan, nan}},
        // The two-pass deviation is the distance from 1.9 to 1.9f.
        {"three members: the mean of squares is rounded before the squared mean is taken from it",
         Plan({2, 3, 4}, {}, {2, 3, 4}),
         {"0", "1.9", "1.9", "1.9"},
         {1.9f, 0x1.99999ap-26f, nan, nan, nan, nan}},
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
    // 16777216 / 3 is about 5592405.33, and floats of this size lie 0.5 apart, so the nearest one
    // is 5592405.5.
    EXPECT_EQ(stats.M_cytosol, 5592405.5f);
}

// Each word is the only cytosol value, so the mean is the word's own value in single precision.
// The exception is -0, which gives plain 0 because it is added to a sum that starts at 0.
TEST(Compute_stats, NumbersAreParsedAsStrtodParsesThem)
{
    const float inf = std::numeric_limits<float>::infinity();
    struct Value_case {
        const char* word;
        float mean;
    } const cases[] = {
        {"0x1p-3", 0.125f}, {"+.5", 0.5f},
        {"1e999", inf},     {"-Infinity", -inf},
        {"1e-400", 0.0f},   {"-0", 0.0f},
        {"12abc", 12.0f},   {"abc", 0.0f},
        {"", 0.0f},         {"1.00000000000000000000000001", 1.0f},
    };
    for (const Value_case& c : cases) {
        SCOPED_TRACE(c.word);
        const Row_stats stats = Compute_stats(Record({"0", c.word}), Plan({2}, {}, {2}));
        EXPECT_TRUE(Same_float(c.mean, stats.M_cytosol));
    }
    const Row_stats nan_stats = Compute_stats(Record({"0", "nan(123)", "1"}), Plan({2, 3}, {}, {2, 3}));
    EXPECT_TRUE(std::isnan(nan_stats.M_cytosol));
}

TEST(Stats_of_values, AgreesWithComputeStats)
{
    // The range is columns 3 to 6: column 6 is of both kinds, column 4 is a
    // cytosol column that is not a dendrite column, column 8 lies past the range.
    const Column_plan plan = Plan({3, 5, 6, 8}, {3, 6}, {4, 5, 6, 8});
    const Token_list words = Record({"9", "0", "0.25", "3.5", "-2", "1e3", "0", "7.125"});
    const Range_columns range_columns = Columns_of_range(plan);
    // Positions count from the first dendrite column, so column 3 becomes 0 and column 6 becomes
    // 3. Cytosol column 8 would be 5, past the four columns of the range, and is dropped.
    EXPECT_EQ(range_columns.submembrane, (Index_list{0, 3}));
    EXPECT_EQ(range_columns.cytosol, (Index_list{1, 2, 3}));
    std::vector<double> values;
    // Every column of the range needs its value, column 4 too, since the positions above index
    // this list.
    for (int j = 3; j < 3 + plan.ncomps; ++j) {
        values.push_back(Word_value(words[static_cast<std::size_t>(j)]));
    }
    Expect_stats(Compute_stats(words, plan), Stats_of_values(values.data(), plan, range_columns));
}

}  // namespace
