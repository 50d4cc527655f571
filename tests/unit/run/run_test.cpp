// The run room's own work: the summary file's name, the plan of the
// header's columns, and the standard files a run starts with.
#include <cerrno>
#include <string>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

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
    // Runs of spaces make no empty names, so the positions are time 0, the soma column 1, the
    // submembrane column 2, the joined name 3 and the last cytosol column 4. The soma column
    // counts as a member but not as a compartment.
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

// In a child with standard input, output and error closed: afterwards the
// next file opened is none of them, and a write to output or error fails
// as a write to a file open only for reading does.
int Closed_standard_files_child()
{
    close(STDIN_FILENO);
    close(STDOUT_FILENO);
    close(STDERR_FILENO);
    Open_closed_standard_files();
    const int next = open("/dev/null", O_RDONLY);
    if (next <= STDERR_FILENO) {
        return 1;
    }
    for (const int fd : {STDOUT_FILENO, STDERR_FILENO}) {
        if (write(fd, "x", 1) != -1 || errno != EBADF) {
            return 2;
        }
    }
    return 0;
}

TEST(Open_closed_standard_files, NoFileTheRunOpensTakesTheirPlace)
{
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        _exit(Closed_standard_files_child());
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: a file opened on a standard descriptor, 2: a write that did not fail";
}

}  // namespace
