// Runs the built dendsum with options and on tables that earn a hint: the
// full-precision summary against the reference record path and strtof, the
// report with and without options, the options that are not right, and the
// hints on standard error, which leave the report and the summary as they are.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "run/output/summary_format.h"
#include "run/pass/record.h"
#include "run/run.h"
#include "support/binary_test.h"
#include "support/random_records.h"

namespace {

// Adds two helpers to the temporary directory that Binary_test makes for each test. The test
// process never changes into that directory, only the started run and the shell do, so file names
// here go through Path first.
class Options : public Binary_test {
protected:
    // Uses lstat, so a symbolic link counts as existing even when its target is gone. A name that
    // cannot be looked up for another reason counts as absent.
    bool Exists(const std::string& name) const
    {
        struct stat info;
        return lstat(Path(name).c_str(), &info) == 0;
    }

    // The command is pasted in unquoted, so it may hold redirections and several steps. Join the
    // steps with && as the cd is: then a failure in one of them makes the result false.
    bool Shell(const std::string& command) const
    {
        return std::system(("cd '" + directory + "' && " + command).c_str()) == 0;
    }
};

// Seven names. For Ca, the two submembrane and two cytosol columns of d0 and d1 count; soma_Ca is
// not a dendrite column, and d1_dendrite_cytosol_CaB is there to show that Ca must not match a
// longer quantity that begins with it.
const std::string header = "time soma_Ca d0_dendrite_submembrane_Ca d0_dendrite_cytosol_Ca "
                           "d1_dendrite_submembrane_Ca d1_dendrite_cytosol_CaB d1_dendrite_cytosol_Ca";

// Builds the whole console text of a good run. argc is passed separately because it counts the
// program name, options and extra arguments, none of which appear in the argvROOT lines.
std::string Report(int argc, const std::string& table, const std::string& quantity, const std::string& counts)
{
    std::string outfname = table;
    // The quantity goes in front of the extension: t.txt and Ca give tCa.txt. The table name must
    // contain .txt, or insert throws std::out_of_range.
    outfname.insert(table.find(".txt"), quantity);
    return "argcROOT:    " + std::to_string(argc) + "\n" + table + "\n" + quantity + "\nargvROOT[0]: " + table +
           "\nargvROOT[1]: " + quantity + "\ninfname:  " + table + "\noutfname: " + outfname + "\n" + counts;
}

// nmembers counts the time column too, and ncomps is the sum of the two kinds: 2 + 2 = 4. Had CaB
// been taken for Ca, ncomps would be 5 and ncompsCYTO 3.
const std::string counts_ca = "nmembers: 7\nncomps: 4\nncompsSUBM: 2\nncompsCYTO: 2\n";

// Words of every kind a simulator may write: tiny, huge, negative, not a
// number, infinite, and the usual ones.
std::string Random_word(Random& random)
{
    // Both 3e38 and -3.4e38 fit a float, whose limit is about 3.403e38, but two of the same sign
    // added as floats overflow to infinity. The 10 in case 0 is this array's length and must
    // change with it.
    const char* const special[] = {"nan", "-nan", "inf", "-inf", "1e-30", "-3.4e38", "3e38", "1e30", "0", "-0"};
    switch (Below(random, 4)) {
    case 0:
        return special[Below(random, 10)];
    // Gives 0 or values from 1e-09 to 9.9999e-05, which %g writes with an exponent: 12345 becomes
    // 1.2345e-05.
    case 1: {
        char word[32];
        std::snprintf(word, sizeof word, "%g", static_cast<double>(Below(random, 100000)) * 1e-9);
        return word;
    }
    case 2:
        // The cast comes before the subtraction so that it is done in a signed type; results run
        // from -1000000 to 999999.
        return std::to_string(static_cast<long>(Below(random, 2000000)) - 1000000);
    default: {
        char word[32];
        // Six decimals from -2.500000 to 2.499999, so plain words of both signs occur.
        std::snprintf(word, sizeof word, "%.6f", static_cast<double>(Below(random, 5000000)) / 1e6 - 2.5);
        return word;
    }
    }
}

// What the reference record path and a reference formatter (to_chars by
// default) make of the table's records.
std::string Reference_summary(const std::string& table,
                              void (*append_line)(std::string&, double, const Row_stats&) = Append_record_line_shortest)
{
    // The table needs a newline after its header. Without one, the first record would start at
    // offset npos + 1, which is 0, and the header would be read as a record.
    const std::string::size_type first_newline = table.find('\n');
    const Column_plan plan = Plan_columns(table.substr(0, first_newline), "Ca");
    std::string summary = Summary_header("Ca");
    Token_list words;
    std::string_view rest(table);
    rest.remove_prefix(first_newline + 1);
    while (!rest.empty()) {
        const std::string_view line = rest.substr(0, rest.find('\n'));
        // The last line may lack its newline; then line.size() + 1 is one more than what is left,
        // and the min keeps remove_prefix within the view.
        rest.remove_prefix(std::min(rest.size(), line.size() + 1));
        double time;
        Row_stats stats;
        // A record that is not accepted ends the summary rather than being skipped. time and stats
        // start uninitialised and are used only after an accepted verdict.
        if (Reference_record(line, plan, words, time, stats) != Record_verdict::accepted) {
            break;
        }
        append_line(summary, time, stats);
    }
    return summary;
}

// Whether every statistic of every record line reads back with strtof, and
// every time with strtod, as the same value the line was written from.
void Expect_fields_read_back(const std::string& summary, const std::string& expected)
{
    // The walk below relies on the layout, so a difference ends it here. ASSERT_EQ returns from
    // this function alone, and the caller's loop goes on to its next table.
    ASSERT_EQ(summary, expected);
    std::string_view rest(summary);
    rest.remove_prefix(rest.find('\n') + 1);
    for (int record = 0; !rest.empty(); ++record) {
        // Copied out of the view because strtod and strtof need text that ends in a null byte.
        const std::string line(rest.substr(0, rest.find('\n')));
        rest.remove_prefix(line.size() + 1);
        const char* at = line.c_str();
        char* end = nullptr;
        const double time = std::strtod(at, &end);
        // The value is written again and the two texts are compared, not the numbers: nan is
        // unequal to itself, and 0 equals -0, so comparing numbers would fail on the first and
        // miss a lost sign in the second.
        std::string again;
        Append_shortest_double(again, time);
        ASSERT_EQ(again, std::string(at, static_cast<const char*>(end))) << "the time of record " << record;
        for (int field = 1; field < 7; ++field) {
            // Also shows that the previous number was read up to its separator. On a line with too
            // few fields strncmp stops at the null byte, so the check fails before at moves past
            // the end.
            ASSERT_EQ(std::strncmp(end, " \t\t", 3), 0) << line;
            at = end + 3;
            // Read directly as a float: going through double would round twice and could give a
            // neighbouring float.
            const float value = std::strtof(at, &end);
            again.clear();
            Append_shortest_float(again, value);
            ASSERT_EQ(again, std::string(at, static_cast<const char*>(end)))
                << "field " << field + 1 << " of record " << record;
        }
        EXPECT_EQ(*end, '\0') << line;
    }
}

TEST_F(Options, AFullPrecisionSummaryKeepsEveryValue)
{
    Random random{31};
    std::string table = header + "\n";
    for (int record = 0; record < 20000; ++record) {
        table += Random_word(random);
        for (int column = 1; column < 7; ++column) {
            table += " " + Random_word(random);
        }
        table += "\n";
    }
    Write_file(Path("t.txt"), table);
    // One expectation serves both runs, since g.txt unpacks to the very bytes of t.txt.
    const std::string expected = Reference_summary(table);
    // In chunks by several threads, and as a stream from a gzip table.
    ASSERT_TRUE(Shell("gzip -c t.txt >g.txt"));
    // The gzip table keeps the .txt ending, so its name gives no sign of the packing and Report
    // can still insert the quantity.
    for (const std::string name : {"t", "g"}) {
        SCOPED_TRACE(name);
        const Outcome outcome = Run_arguments({"--precision=full", name + ".txt", "Ca"});
        EXPECT_EQ(outcome.console, Report(4, name + ".txt", "Ca", counts_ca));
        EXPECT_EQ(outcome.status, 0);
        EXPECT_EQ(outcome.errors, "");
        Expect_fields_read_back(Read_file(Path(name + "Ca.txt")), expected);
    }
}

TEST_F(Options, TheReportAndTheDefaultSummaryStayAsTheyAre)
{
    // The second record's values are below a thousandth: three decimals lose them, while full
    // precision keeps them, so the two summaries cannot be mistaken for each other.
    const std::string table = header + "\n0.025 1 2 3 4 5 6\n0.05 1e-4 2e-4 3e-4 4e-4 5e-4 6e-4\n";
    Write_file(Path("t.txt"), table);
    const std::string default_summary = Reference_summary(table, Append_record_line);
    // The thousandths of the second record are all zeros.
    ASSERT_NE(default_summary.find("\n000.050 \t\t000.000 \t\t000.000"), std::string::npos);
    struct Report_case {
        std::vector<std::string> arguments;
        bool full;
        std::string errors;
    } const cases[] = {
        {{"t.txt", "Ca"}, false, ""},
        {{"--precision=fixed", "t.txt", "Ca"}, false, ""},
        {{"--precision", "full", "t.txt", "Ca"}, true, ""},
        {{"--", "t.txt", "Ca"}, false, ""},
        {{"t.txt", "Ca", "--precision=full"},
         false,
         "dendsum: --precision=full after the table is not read as an option: options go before the table\n"},
        {{"t.txt", "Ca", "extra", "--p", "--help"},
         false,
         "dendsum: --p after the table is not read as an option: options go before the table\n"},
    };
    // All cases write tCa.txt in the same directory. The full case stands between fixed ones, so a
    // run that failed to replace the file would leave the wrong summary for the next check.
    for (const Report_case& c : cases) {
        SCOPED_TRACE(c.arguments[0] + " " + c.arguments[1]);
        const Outcome outcome = Run_arguments(c.arguments);
        EXPECT_EQ(outcome.console, Report(static_cast<int>(c.arguments.size()) + 1, "t.txt", "Ca", counts_ca));
        EXPECT_EQ(outcome.errors, c.errors);
        EXPECT_EQ(outcome.status, 0);
        EXPECT_EQ(Read_file(Path("tCa.txt")), c.full ? Reference_summary(table) : default_summary);
    }
}

TEST_F(Options, AWrongOptionOpensAndCreatesNothing)
{
    Write_file(Path("t.txt"), header + "\n0.025 1 2 3 4 5 6\n");
    const std::string usage = "*****  Usage: dendsum [OPTION]... TABLE.txt QUANTITY\n";
    // The values lie just outside the accepted form: 017 is refused for its leading zero though 17
    // is in range, and 99999999999 is more than a 32-bit int holds.
    struct Wrong_case {
        std::vector<std::string> arguments;
        std::string problem;
    } const cases[] = {
        {{"--full", "t.txt", "Ca"}, "*****  Unknown option: --full\n"},
        {{"--precision=fast", "t.txt", "Ca"},
         "*****  Bad value for --precision: fast (fixed, full or 1 to 17 digits)\n"},
        {{"--precision", "0", "t.txt", "Ca"}, "*****  Bad value for --precision: 0 (fixed, full or 1 to 17 digits)\n"},
        {{"--precision=017", "t.txt", "Ca"}, "*****  Bad value for --precision: 017 (fixed, full or 1 to 17 digits)\n"},
        {{"--precision=99999999999", "t.txt", "Ca"},
         "*****  Bad value for --precision: 99999999999 (fixed, full or 1 to 17 digits)\n"},
        {{"--precision"}, "*****  Option needs a value: --precision\n"},
        {{"--version=2", "t.txt", "Ca"}, "*****  Option takes no value: --version\n"},
    };
    for (const Wrong_case& c : cases) {
        SCOPED_TRACE(c.arguments[0]);
        const Outcome outcome = Run_arguments(c.arguments);
        // Compares just the beginning, as more text may follow the usage line. A shorter console
        // makes substr return less, which fails the comparison without throwing.
        EXPECT_EQ(outcome.console.substr(0, c.problem.size() + usage.size()), c.problem + usage);
        // Status 2 differs from the 127 that the child gives when it cannot start dendsum, and
        // from 128 or more for a signal.
        EXPECT_EQ(outcome.status, 2);
        EXPECT_FALSE(Exists("tCa.txt"));
    }
}

TEST_F(Options, ATableWhoseNameStartsWithTwoDashesComesAfterThem)
{
    const std::string table = header + "\n0.025 1 2 3 4 5 6\n";
    Write_file(Path("--t.txt"), table);
    // Without the separate -- the table's name would itself be taken for an option. It counts in
    // argc: program, option, --, table and quantity make 5.
    const Outcome outcome = Run_arguments({"--precision=full", "--", "--t.txt", "Ca"});
    EXPECT_EQ(outcome.console, Report(5, "--t.txt", "Ca", counts_ca));
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(Read_file(Path("--tCa.txt")), Reference_summary(table));
}

// A header with a submembrane and a cytosol column of each of the
// quantities q1 to q<count>.
std::string Header_of_quantities(int count)
{
    // Hides the file-wide header inside this function. A count of 1 gives three names: time,
    // d_dendrite_submembrane_q1 and d_dendrite_cytosol_q1.
    std::string header = "time";
    for (int q = 1; q <= count; ++q) {
        header += " d_dendrite_submembrane_q" + std::to_string(q) + " d_dendrite_cytosol_q" + std::to_string(q);
    }
    return header;
}

// The names q1 to q<count> as a hint lists them: one comma apart, the last
// after last_separator.
std::string Quantity_names(int count, const std::string& last_separator)
{
    std::string names = "q1";
    for (int q = 2; q <= count; ++q) {
        // With 3 and " and " the result is q1, q2 and q3. Passing ", " instead leaves a plain
        // list, to which the caller adds the count of the rest.
        names += (q == count ? last_separator : ", ") + "q" + std::to_string(q);
    }
    return names;
}

// What the header of count quantities gives for a quantity that selects nothing.
std::string Counts_of_quantities(int count)
{
    // Two columns for each quantity plus time: 345 quantities give 691 members.
    return "nmembers: " + std::to_string(2 * count + 1) + "\nncomps: 0\nncompsSUBM: 0\nncompsCYTO: 0\n";
}

// At most one hint a run: an option after the table earns its hint first,
// and then the quantity that selects nothing earns none.
TEST_F(Options, AQuantityThatSelectsNothingEarnsAHint)
{
    // what labels a failure; after_quantity holds arguments placed behind the quantity; errors is
    // the entire standard error, so an empty string demands that no hint appears.
    struct Hint_case {
        const char* what;
        std::string header;
        const char* quantity;
        std::vector<std::string> after_quantity;
        std::string counts;
        std::string errors;
    };
    const std::string no_x =
        "dendsum: t.txt: the quantity \"x\" selects no dendrite, submembrane or cytosol column; the header has such "
        "columns for ";
    const Hint_case cases[] = {
        {"a typo",
         header,
         "ca",
         {},
         "nmembers: 7\nncomps: 0\nncompsSUBM: 0\nncompsCYTO: 0\n",
         "dendsum: t.txt: the quantity \"ca\" selects no dendrite, submembrane or cytosol column; the header has "
         "such columns for Ca and CaB\n"},
        {"one kind missing",
         header,
         "CaB",
         {},
         "nmembers: 7\nncomps: 1\nncompsSUBM: 0\nncompsCYTO: 1\n",
         "dendsum: t.txt: the quantity \"CaB\" selects no submembrane column; the header has such columns for Ca\n"},
        {"no such columns at all",
         "time a_dendrite_cytosol_Ca b_dendrite_cytosol_Ca",
         "Ca",
         {},
         "nmembers: 3\nncomps: 2\nncompsSUBM: 0\nncompsCYTO: 2\n",
         "dendsum: t.txt: the quantity \"Ca\" selects no submembrane column; the header has no such column for any "
         "quantity\n"},
        {"an empty table",
         "",
         "Ca",
         {},
         "nmembers: 0\nncomps: 0\nncompsSUBM: 0\nncompsCYTO: 0\n",
         "dendsum: t.txt: the quantity \"Ca\" selects no dendrite, submembrane or cytosol column; the header has no "
         "such column for any quantity\n"},
        {"every kind there", header, "Ca", {}, counts_ca, ""},
        // At most 20 quantities are named, the rest counted.
        {"19 quantities",
         Header_of_quantities(19),
         "x",
         {},
         Counts_of_quantities(19),
         no_x + Quantity_names(19, " and ") + "\n"},
        {"20 quantities",
         Header_of_quantities(20),
         "x",
         {},
         Counts_of_quantities(20),
         no_x + Quantity_names(20, " and ") + "\n"},
        {"21 quantities",
         Header_of_quantities(21),
         "x",
         {},
         Counts_of_quantities(21),
         no_x + Quantity_names(20, ", ") + " and 1 more\n"},
        {"many quantities",
         Header_of_quantities(345),
         "x",
         {},
         Counts_of_quantities(345),
         no_x + Quantity_names(20, ", ") + " and 325 more\n"},
        {"an option after the table too",
         "time a_dendrite_0_cytosol_Ca",
         "X",
         {"--precision=full"},
         "nmembers: 2\nncomps: 0\nncompsSUBM: 0\nncompsCYTO: 0\n",
         "dendsum: --precision=full after the table is not read as an option: options go before the table\n"},
    };
    for (const Hint_case& c : cases) {
        SCOPED_TRACE(c.what);
        // One record of as many words as the header has names.
        std::string table = c.header;
        if (!table.empty()) {
            table += "\n0.025";
            // Names are one space apart, so the spaces number one less than the names, which is
            // the count of values still due after the time. An empty header skips this and leaves
            // the file empty.
            for (std::size_t names = std::count(c.header.begin(), c.header.end(), ' '); names > 0; --names) {
                table += " 1.5";
            }
            table += "\n";
        }
        Write_file(Path("t.txt"), table);
        std::vector<std::string> arguments{"t.txt", c.quantity};
        arguments.insert(arguments.end(), c.after_quantity.begin(), c.after_quantity.end());
        const Outcome outcome = Run_arguments(arguments);
        EXPECT_EQ(outcome.console, Report(static_cast<int>(arguments.size()) + 1, "t.txt", c.quantity, c.counts));
        EXPECT_EQ(outcome.errors, c.errors);
        EXPECT_EQ(outcome.status, 0);
    }
}

TEST_F(Options, AHeaderWithControlBytesEarnsAHint)
{
    const std::string table = header + "\n0.025 1 2 3 4 5 6\n";
    Write_file(Path("t.txt"), table);
    ASSERT_TRUE(Shell("gzip -c t.txt >g.txt.gz && zstd -q -c t.txt >z.txt.zst && xz -c t.txt >x.txt.xz"));
    for (const char* name : {"g.txt.gz", "z.txt.zst", "x.txt.xz"}) {
        SCOPED_TRACE(name);
        std::string packed = Read_file(Path(name));
        // The first bytes of gzip, zstd and xz, 0x1f, 0x28 and 0xfd, become 0x5f, 0x68 and 0xbd.
        // None of these is a control byte, so the hint has to come from a later one.
        packed[0] = static_cast<char>(packed[0] ^ 0x40);  // no longer the format's first byte
        Write_file(Path(name), packed);
        const Outcome outcome = Run_arguments({name, "Ca"});
        // Read as a plain table, its header a line of compressed bytes.
        const std::string first_line = packed.substr(0, packed.find('\n'));
        std::size_t control = 0;
        for (; control < first_line.size(); ++control) {
            // Where char is signed, bytes from 0x80 up would be negative and pass for control
            // bytes below 0x20; the cast prevents that.
            const unsigned char byte = static_cast<unsigned char>(first_line[control]);
            if ((byte < 0x20 && byte != '\t' && byte != '\r') || byte == 0x7F) {
                break;
            }
        }
        // Turns running off the end into npos, so that the assertion stops the test before
        // first_line is indexed with it. In the xz table the byte found is 0x00 at offset 5, in
        // the gzip one 0x08 at offset 2.
        control = control < first_line.size() ? control : std::string::npos;
        ASSERT_NE(control, std::string::npos);
        char code[8];
        std::snprintf(code, sizeof code, "0x%02x", static_cast<unsigned char>(first_line[control]));
        EXPECT_EQ(outcome.errors, "dendsum: " + std::string(name) + ": the header holds byte " + code + " at offset " +
                                      std::to_string(control) +
                                      ", which no text table has; a compressed table whose first bytes are "
                                      "damaged is read as plain text\n");
        // The hint must stay out of standard output. Of the report just the argc line is compared:
        // program, table and quantity make 3.
        EXPECT_EQ(outcome.console.find("dendsum:"), std::string::npos);
        EXPECT_EQ(outcome.console.substr(0, 14), "argcROOT:    3");
        EXPECT_EQ(outcome.status, 0);
    }
}

}  // namespace
