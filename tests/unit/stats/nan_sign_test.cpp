// The sign of a NaN in the statistics, which the summary prints ("nan" or
// "-nan"), must not depend on how the compiler orders the operands of an
// addition: of two NaNs, the one the sums meet first wins. Nor may it depend
// on the processor: an invalid operation gives x86-64's negative NaN on all.
#include <cmath>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "run/output/summary_format.h"
#include "run/pass/record.h"
#include "run/run.h"
#include "stats/stats.h"

namespace {

testing::AssertionResult All_nan_with_sign(const Row_stats& stats, bool negative)
{
    for (const float value : {stats.M_cytosol, stats.S_cytosol, stats.S_cytosol1, stats.M_submembrane,
                              stats.S_submembrane, stats.S_submembrane1}) {
        if (!std::isnan(value) || std::signbit(value) != negative) {
            return testing::AssertionFailure() << value << " is not a " << (negative ? "-nan" : "nan");
        }
    }
    return testing::AssertionSuccess();
}

TEST(NaN_sign, TheFirstNaNMetDecidesOnBothRecordPaths)
{
    // Both columns are submembrane and cytosol columns.
    const Column_plan plan =
        Plan_columns("t a_X_dendrite_submembrane_cytosol_X b_X_dendrite_submembrane_cytosol_X", "X");
    struct Sign_case {
        const char* record;
        bool negative;
    } const cases[] = {
        {"0 nan -nan", false},
        {"0 -nan nan", true},
        {"0 1 -nan", true},
        {"0 nan(7) 2", false},
    };
    Token_list words;
    Record_scratch scratch;
    Prepare_scratch(plan, scratch);
    for (const Sign_case& c : cases) {
        SCOPED_TRACE(c.record);
        double time = 0.0;
        Row_stats stats;
        ASSERT_EQ(Reference_record(c.record, plan, words, time, stats), Record_verdict::accepted);
        EXPECT_TRUE(All_nan_with_sign(stats, c.negative));
        ASSERT_EQ(Fast_record(c.record, plan, scratch, time, stats), Record_verdict::accepted);
        EXPECT_TRUE(All_nan_with_sign(stats, c.negative));
    }
    // The records side by side, each in a lane of one group.
    std::string lines;
    for (const Sign_case& c : cases) {
        ASSERT_EQ(Take_record(c.record, plan, scratch, lines), Record_verdict::accepted);
    }
    Summarise_waiting(plan, scratch, lines);
    std::istringstream summary(lines);
    for (const Sign_case& c : cases) {
        SCOPED_TRACE(c.record);
        std::string line;
        ASSERT_TRUE(std::getline(summary, line));
        const std::string nan = c.negative ? "   -nan" : "    nan";
        EXPECT_EQ(line,
                  "000.000 \t\t" + nan + " \t\t" + nan + " \t\t" + nan + " \t\t" + nan + " \t\t" + nan + " \t\t" + nan);
    }
}

// The summary line of a record on both record paths, which must agree.
std::string Summary_line(const Column_plan& plan, const std::string& record)
{
    Token_list words;
    Record_scratch scratch;
    Prepare_scratch(plan, scratch);
    double time = 0.0;
    Row_stats stats;
    std::string reference;
    std::string fast;
    EXPECT_EQ(Reference_record(record, plan, words, time, stats), Record_verdict::accepted);
    Append_record_line(reference, time, stats);
    EXPECT_EQ(Fast_record(record, plan, scratch, time, stats), Record_verdict::accepted);
    Append_record_line(fast, time, stats);
    EXPECT_EQ(reference, fast);
    return reference;
}

TEST(NaN_sign, AnInvalidOperationGivesANegativeNaNOnEveryProcessor)
{
    // Three columns of both kinds, and two submembrane columns alone.
    const Column_plan both = Plan_columns(
        "t a_X_dendrite_submembrane_cytosol_X b_X_dendrite_submembrane_cytosol_X c_X_dendrite_submembrane_cytosol_X",
        "X");
    const Column_plan no_cytosol = Plan_columns("t a_X_dendrite_submembrane_X b_X_dendrite_submembrane_X", "X");
    struct Invalid_case {
        const Column_plan& plan;
        const char* record;
        const char* summary;  // the fields of the summary line after the time
    } const cases[] = {
        // No cytosol columns: zero divided by zero.
        {no_cytosol, "0 1 2", "   -nan \t\t   -nan \t\t   -nan \t\t001.500 \t\t000.500 \t\t000.500"},
        // Infinity less infinity in the sums, the deviations and the mean of squares.
        {both, "0 inf -inf 1", "   -nan \t\t   -nan \t\t   -nan \t\t   -nan \t\t   -nan \t\t   -nan"},
        {both, "0 inf inf inf", "    inf \t\t   -nan \t\t   -nan \t\t    inf \t\t   -nan \t\t   -nan"},
        // The square root of a mean of squares a little less than the squared mean.
        {both, "0 0.001 0.001 0.001", "000.001 \t\t000.000 \t\t   -nan \t\t000.001 \t\t000.000 \t\t   -nan"},
        // A NaN of the table keeps its sign through every operation.
        {both, "0 nan inf -inf", "    nan \t\t    nan \t\t    nan \t\t    nan \t\t    nan \t\t    nan"},
    };
    for (const Invalid_case& c : cases) {
        SCOPED_TRACE(c.record);
        EXPECT_EQ(Summary_line(c.plan, c.record), std::string("000.000 \t\t") + c.summary + "\n");
    }
}

}  // namespace
