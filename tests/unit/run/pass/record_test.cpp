// The verdict and the summary line of one record, from both record paths.
#include <string>

#include <gtest/gtest.h>

#include "run/output/summary_format.h"
#include "run/pass/record.h"
#include "run/run.h"

namespace {

// Both record paths: the reference one, then the fast one that the summary
// pass uses.
TEST(Summarise_record, DecidesOnEveryRecord)
{
    const Column_plan plan = Plan_columns("time a_dendrite_submembrane_Ca a_dendrite_cytosol_Ca", "Ca");
    const Column_plan no_names = Plan_columns("", "Ca");
    const Column_plan no_range = Plan_columns("time cell_soma_Ca", "Ca");
    struct Record_case {
        const Column_plan* plan;
        std::string line;
        Record_verdict verdict;
        const char* summary;
    } const cases[] = {
        {&plan, "1 2 3", Record_verdict::accepted,
         "001.000 \t\t003.000 \t\t000.000 \t\t000.000 \t\t002.000 \t\t000.000 \t\t000.000\n"},
        {&plan, "1\t2 3 4", Record_verdict::accepted,
         "001.000 \t\t003.000 \t\t000.000 \t\t000.000 \t\t002.000 \t\t000.000 \t\t000.000\n"},
        {&plan, "x 2 3\r", Record_verdict::accepted,
         "000.000 \t\t003.000 \t\t000.000 \t\t000.000 \t\t002.000 \t\t000.000 \t\t000.000\n"},
        // The tab is a token at spaces but no word: the missing cytosol word repeats the last word.
        {&plan, "1 2 \t", Record_verdict::accepted,
         "001.000 \t\t002.000 \t\t000.000 \t\t000.000 \t\t002.000 \t\t000.000 \t\t000.000\n"},
        {&plan, "", Record_verdict::empty, ""},
        {&plan, "1 2", Record_verdict::incomplete, ""},
        {&plan, "1 2 3 4", Record_verdict::incomplete, ""},
        {&plan, "   ", Record_verdict::incomplete, ""},
        {&no_names, "  ", Record_verdict::accepted,
         "000.000 \t\t   -nan \t\t   -nan \t\t   -nan \t\t   -nan \t\t   -nan \t\t   -nan\n"},
        {&no_names, "1", Record_verdict::incomplete, ""},
        // No dendrite column: the scan range is empty, the time word is still read.
        {&no_range, "1.5 2", Record_verdict::accepted,
         "001.500 \t\t   -nan \t\t   -nan \t\t   -nan \t\t   -nan \t\t   -nan \t\t   -nan\n"},
    };
    for (const Record_case& c : cases) {
        SCOPED_TRACE(c.line);
        Token_list words;
        double time = 0.0;
        Row_stats stats;
        const Record_verdict verdict = Reference_record(c.line, *c.plan, words, time, stats);
        EXPECT_EQ(verdict, c.verdict);
        std::string out;
        if (verdict == Record_verdict::accepted) {
            Append_record_line(out, time, stats);
        }
        EXPECT_EQ(out, c.summary);

        Record_scratch scratch;
        Prepare_scratch(*c.plan, scratch);
        std::string fast_out;
        EXPECT_EQ(Summarise_record(c.line, *c.plan, scratch, fast_out), c.verdict);
        EXPECT_EQ(fast_out, c.summary);
    }
}

}  // namespace
