// The sign of a NaN in the statistics, which the summary prints ("nan" or
// "-nan"), must not depend on how the compiler orders the operands of an
// addition: of two NaNs, the one the sums meet first wins.
#include <cmath>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "run/record.h"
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
    // The four records side by side, one in each lane of a group.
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
        EXPECT_EQ(line, "000.000 \t\t" + nan + " \t\t" + nan + " \t\t" + nan + " \t\t" + nan + " \t\t" + nan +
                            " \t\t" + nan);
    }
}

} // namespace
