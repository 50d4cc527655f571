// The run room's own work: the summary file's name and the plan of the
// header's columns.
#include <string>

#include <gtest/gtest.h>

#include "run/run.h"

namespace {

TEST(Output_name, InsertsTheQuantityBeforeTheFirstTxtOfTheFileName)
{
    struct Name_case {
        const char* infname;
        const char* quantity;
        bool named;
        const char* outfname;
    } const cases[] = {
        {"run3.txt", "Ca", true, "run3Ca.txt"},
        {"a.txt.txt", "X", true, "aX.txt.txt"},
        {"run.txt.bak", "Ca", true, "runCa.txt.bak"},
        {"data.txt/run.txt", "Ca", true, "data.txt/runCa.txt"},
        {"runs.txt.d/run3.txt", "Ca", true, "runs.txt.d/run3Ca.txt"},
        {"a.txt/b.txt/c.txt.gz", "X", true, "a.txt/b.txt/cX.txt.gz"},
        {"../runs/run3.txt", "Ca", true, "../runs/run3Ca.txt"},
        {"./.txt", "Ca", true, "./Ca.txt"},
        {"runs.txt.d/run3", "Ca", false, ""},
        {"runs.txt.d/", "Ca", false, ""},
        {"run.txt", "", true, "run.txt"},
        {"RUN.TXT", "Ca", false, ""},
        {"run", "Ca", false, ""},
        {"", "Ca", false, ""},
    };
    for (const Name_case& c : cases) {
        SCOPED_TRACE(c.infname);
        std::string outfname;
        EXPECT_EQ(Output_name(c.infname, c.quantity, outfname), c.named);
        EXPECT_EQ(outfname, c.outfname);
    }
}

TEST(Plan_columns, SelectsFromTheSpaceSeparatedHeader)
{
    // The tab joins two names into one, which is then a dendrite cytosol name.
    const Column_plan plan = Plan_columns(
        "  time cell_soma_Ca  d_dendrite_0_submembrane_Ca d_dendrite_0_cytosol_Ca\td_dendrite_1_cytosol_Ca "
        "d_dendrite_2_cytosol_Ca ",
        "Ca");
    EXPECT_EQ(plan.nmembers, 5);
    EXPECT_EQ(plan.ncomps, 3);
    EXPECT_EQ(plan.ncompsSUBM, 1);
    EXPECT_EQ(plan.ncompsCYTO, 2);
    EXPECT_EQ(plan.dendrite_index, (Index_list{2, 3, 4}));
    EXPECT_EQ(plan.subm_index, (Index_list{2}));
    EXPECT_EQ(plan.cyto_index, (Index_list{3, 4}));

    const Column_plan empty = Plan_columns("", "Ca");
    EXPECT_EQ(empty.nmembers, 0);
    EXPECT_EQ(empty.ncomps + empty.ncompsSUBM + empty.ncompsCYTO, 0);
}

}  // namespace
