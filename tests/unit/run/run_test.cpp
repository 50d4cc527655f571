#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "run/input/line_reader.h"
#include "run/output/summary_format.h"
#include "run/pass/record.h"
#include "run/run.h"

namespace {

TEST(Output_name, InsertsTheQuantityBeforeTheFirstTxt)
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
        {"data.txt/run.txt", "Ca", true, "dataCa.txt/run.txt"},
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

std::string Field(double value, void (*append_field)(std::string&, double) = Append_field)
{
    std::string out = "kept|";
    append_field(out, value);
    EXPECT_EQ(out.compare(0, 5, "kept|"), 0);
    return out.substr(5);
}

TEST(Append_field, FormatsLikeZeroPaddedFixedThreeDecimals)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Field_case {
        double value;
        const char* text;
    } const cases[] = {
        {0.5, "000.500"},    {12.25, "012.250"},          {-1.5, "-01.500"},   {100, "100.000"},
        {1000, "1000.000"},  {-0.0, "-00.000"},           {0.0005, "000.001"}, {-0.0004, "-00.000"},
        {2.0005, "002.001"}, {-nan, "   -nan"},           {nan, "    nan"},    {inf, "    inf"},
        {-inf, "   -inf"},   {123456.7891, "123456.789"},
    };
    for (const Field_case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Field(c.value), c.text);
        EXPECT_EQ(Field(c.value, Append_field_fast), c.text) << "fast";
    }
}

TEST(Append_field, AHugeTimeIsNeverCut)
{
    const std::string field = Field(1e300);
    ASSERT_EQ(field.size(), 305u);  // 301 digits, the point and three decimals
    EXPECT_EQ(field.substr(0, 4), "1000");
    EXPECT_EQ(field.substr(field.size() - 4), ".000");
    EXPECT_EQ(Field(-1.7976931348623157e308).size(), 314u);
}

TEST(Summary_header, NamesEveryColumnWithTheQuantity)
{
    EXPECT_EQ(Summary_header("Ca"), "#  time \tM_cytosolCa \tS_cytosolCa \tS_cytosol1Ca \tM_submembraneCa \t"
                                    "S_submembraneCa \tS_submembrane1Ca\n");
    EXPECT_EQ(Summary_header(""), "#  time \tM_cytosol \tS_cytosol \tS_cytosol1 \tM_submembrane \t"
                                  "S_submembrane \tS_submembrane1\n");
}

TEST(Append_record_line, JoinsSevenFieldsWithASpaceAndTwoTabs)
{
    Row_stats stats{0.5f, 12.25f, -1.5f, 100.0f, 0.0f, 1.0f / 3.0f};
    std::string out;
    Append_record_line(out, 1.25, stats);
    EXPECT_EQ(out, "001.250 \t\t000.500 \t\t012.250 \t\t-01.500 \t\t100.000 \t\t000.000 \t\t000.333\n");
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

// A temporary file holding the given bytes, opened for reading.
struct Temporary_input {
    std::string path;
    int fd = -1;
};

Temporary_input Open_temporary(const std::string& bytes)
{
    Temporary_input input;
    char name[] = "/tmp/dendsum_reader_XXXXXX";
    const int fd = mkstemp(name);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    EXPECT_EQ(lseek(fd, 0, SEEK_SET), 0);
    input.path = name;
    input.fd = fd;
    return input;
}

std::vector<std::string> All_lines(int fd, Read_status& last)
{
    Line_reader reader;
    Start_reading(reader, fd);
    std::vector<std::string> lines;
    std::string_view line;
    while ((last = Read_line(reader, line)) == Read_status::line) {
        lines.emplace_back(line);
    }
    return lines;
}

TEST(Read_line, HandsOutEveryLineOnce)
{
    const std::string long_line(3 * 1024 * 1024 + 17, 'x');
    struct Reader_case {
        const char* what;
        std::string bytes;
        std::vector<std::string> lines;
    } const cases[] = {
        {"empty file", "", {}},
        {"final newline", "a\nb\n", {"a", "b"}},
        {"no final newline", "a\nb", {"a", "b"}},
        {"empty lines and carriage returns", "a\r\n\n\nb\r", {"a\r", "", "", "b\r"}},
        {"NUL bytes", std::string("a\0b\n\0\n", 6), {std::string("a\0b", 3), std::string("\0", 1)}},
        {"lines longer than a block", "h\n" + long_line + "\n" + long_line, {"h", long_line, long_line}},
    };
    for (const Reader_case& c : cases) {
        SCOPED_TRACE(c.what);
        const Temporary_input input = Open_temporary(c.bytes);
        Read_status last = Read_status::line;
        EXPECT_EQ(All_lines(input.fd, last), c.lines);
        EXPECT_EQ(last, Read_status::end);
        close(input.fd);
        unlink(input.path.c_str());
    }
}

TEST(Read_line, ReadsAPipeInPieces)
{
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    const std::string bytes = "time a\n1 2\n3 4";
    for (const char byte : bytes) {
        ASSERT_EQ(write(ends[1], &byte, 1), 1);
    }
    close(ends[1]);
    Read_status last = Read_status::line;
    EXPECT_EQ(All_lines(ends[0], last), (std::vector<std::string>{"time a", "1 2", "3 4"}));
    EXPECT_EQ(last, Read_status::end);
    close(ends[0]);
}

TEST(Read_line, AReadFailureIsAnErrorNotTheEnd)
{
    const int directory = open("/tmp", O_RDONLY | O_DIRECTORY);
    ASSERT_GE(directory, 0);
    Read_status last = Read_status::line;
    EXPECT_TRUE(All_lines(directory, last).empty());
    EXPECT_EQ(last, Read_status::error);
    close(directory);
}

}  // namespace
