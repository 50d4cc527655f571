// Runs the built dendsum on small tables in a temporary directory and checks
// its console report, the summary file's bytes and the exit status.
#include <cstdlib>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "support/binary_test.h"

namespace {

// Uses lstat rather than stat, so a symbolic link counts as present even if its target is gone. A
// failing call, whatever the cause, reads as absent.
bool Exists(const std::string& path)
{
    struct stat info;
    return lstat(path.c_str(), &info) == 0;
}

class EndToEnd : public Binary_test {};

// The report up to the file names, for arguments table and quantity.
std::string Names_report(const std::string& table, const std::string& quantity, const std::string& outfname)
{
    // The 3 is the program's own name plus table and quantity. It is fixed here, so a call with
    // more arguments has to patch that first line, as ExtraArgumentsOnlyChangeTheCount does.
    return "argcROOT:    3\n" + table + "\n" + quantity + "\nargvROOT[0]: " + table + "\nargvROOT[1]: " + quantity +
           "\ninfname:  " + table + "\noutfname: " + outfname + "\n";
}

// The lines that follow Names_report once the header has been read. small_header gives 6, 4, 2, 2:
// six names including time, four dendrite columns, two of each kind. soma_Ca counts as a member
// but not as a compartment.
std::string Counts_report(int nmembers, int ncomps, int subm, int cyto)
{
    return "nmembers: " + std::to_string(nmembers) + "\nncomps: " + std::to_string(ncomps) +
           "\nncompsSUBM: " + std::to_string(subm) + "\nncompsCYTO: " + std::to_string(cyto) + "\n";
}

// The quantity is part of six of the seven titles, so this line only fits runs with Ca.
const std::string header_ca = "#  time \tM_cytosolCa \tS_cytosolCa \tS_cytosol1Ca \tM_submembraneCa \t"
                              "S_submembraneCa \tS_submembrane1Ca\n";

// Two dendrite compartments, each with a submembrane and a cytosol column.
const std::string small_header = "time soma_Ca d0_dendrite_submembrane_Ca d0_dendrite_cytosol_Ca "
                                 "d1_dendrite_submembrane_Ca d1_dendrite_cytosol_Ca";

TEST_F(EndToEnd, SummarisesTheExampleTable)
{
    // The summary is written beside its table, so the example is copied first. A run on the
    // original would overwrite the stored run3Ca.txt that the result is compared with.
    Write_file(Path("run3.txt"), Read_file(DENDSUM_EXAMPLES "/run3.txt"));
    // Ca is the beginning of CaB, and each has its own stored summary, so a run that mixed up the
    // two quantities would differ from its file.
    for (const char* quantity : {"Ca", "CaB"}) {
        SCOPED_TRACE(quantity);
        const std::string outfname = std::string("run3") + quantity + ".txt";
        const Outcome outcome = Run_arguments({"run3.txt", quantity});
        EXPECT_EQ(outcome.console, Names_report("run3.txt", quantity, outfname) + Counts_report(19, 8, 4, 4));
        EXPECT_EQ(outcome.status, 0);
        EXPECT_EQ(Read_file(Path(outfname)), Read_file(std::string(DENDSUM_EXAMPLES "/") + outfname));
    }
}

TEST_F(EndToEnd, StopsAtTheEndAnEmptyLineOrAnIncompleteRecord)
{
    // In the record 0.1 9 1 3 3 5 the cytosol columns hold 3 and 5, mean 4, and the submembrane
    // ones 1 and 3, mean 2. Each deviation is sqrt((1 + 1) / 2) = 1, dividing by the number of
    // columns. The soma value 9 takes no part.
    const std::string line1 = "000.100 \t\t004.000 \t\t001.000 \t\t001.000 \t\t002.000 \t\t001.000 \t\t001.000\n";
    const std::string line2 = "000.200 \t\t002.000 \t\t000.000 \t\t000.000 \t\t002.000 \t\t000.000 \t\t000.000\n";
    // An empty message means the console ends after the counts. An empty line ends the pass
    // silently, while a line of spaces or too few words adds the message, and records after either
    // are not summarised. In the case with tabs, splitting at spaces gives six pieces, as many as
    // the header has names, but the expected values are the first six of the eight words found by
    // splitting at tabs too.
    struct Stop_case {
        const char* what;
        std::string table;
        std::string summary;
        std::string message;
    } const cases[] = {
        {"final newline", small_header + "\n0.1 9 1 3 3 5\n0.2 9 2 2 2 2\n", header_ca + line1 + line2, ""},
        {"no final newline", small_header + "\n0.1 9 1 3 3 5\n0.2 9 2 2 2 2", header_ca + line1 + line2, ""},
        {"CRLF line ends", small_header + "\r\n0.1 9 1 3 3 5\r\n0.2 9 2 2 2 2\r\n", header_ca + line1 + line2, ""},
        {"empty line", small_header + "\n0.1 9 1 3 3 5\n\n0.2 9 2 2 2 2\n", header_ca + line1, ""},
        {"short record", small_header + "\n0.1 9 1 3 3 5\n0.2 9 2 2 2\n0.2 9 2 2 2 2\n", header_ca + line1,
         "*****  Incomplete line \n"},
        {"truncated last record", small_header + "\n0.1 9 1 3 3 5\n0.2 9 2", header_ca + line1,
         "*****  Incomplete line \n"},
        {"spaces only", small_header + "\n0.1 9 1 3 3 5\n   \n", header_ca + line1, "*****  Incomplete line \n"},
        {"tabs inside a record", small_header + "\n0.1\t9 1 3\t3 5 6 7\n0.2 9 2 2 2 2\n", header_ca + line1 + line2,
         ""},
        {"header only", small_header + "\n", header_ca, ""},
        {"header without newline", small_header, header_ca, ""},
    };
    for (const Stop_case& c : cases) {
        SCOPED_TRACE(c.what);
        Write_file(Path("t.txt"), c.table);
        const Outcome outcome = Run_arguments({"t.txt", "Ca"});
        // With CRLF the last header name ends in a carriage return and is not selected.
        const bool crlf = c.table.find('\r') != std::string::npos;
        // The name with the carriage return is still a member, so nmembers stays 6 while ncomps
        // drops to 3 and the cytosol count to 1.
        EXPECT_EQ(outcome.console, Names_report("t.txt", "Ca", "tCa.txt") +
                                       (crlf ? Counts_report(6, 3, 2, 1) : Counts_report(6, 4, 2, 2)) + c.message);
        // An incomplete record is reported but is no failure: the lines before it are kept and the
        // status is still 0.
        EXPECT_EQ(outcome.status, 0);
        // Losing a cytosol column changes the means, so the summary of a CRLF table is checked in
        // CarriageReturnsDropTheLastHeaderName instead.
        if (!crlf) {
            EXPECT_EQ(Read_file(Path("tCa.txt")), c.summary);
        }
    }
}

TEST_F(EndToEnd, CarriageReturnsDropTheLastHeaderName)
{
    Write_file(Path("t.txt"), small_header + "\r\n0.1 9 1 3 3 5\r\n");
    const Outcome outcome = Run_arguments({"t.txt", "Ca"});
    EXPECT_EQ(outcome.status, 0);
    // Only d0's cytosol value 3 is left, giving mean 3 and deviation 0. The 5 under the dropped
    // name is ignored, and the submembrane values 1 and 3 still give 2 and 1.
    EXPECT_EQ(Read_file(Path("tCa.txt")),
              header_ca + "000.100 \t\t003.000 \t\t000.000 \t\t000.000 \t\t002.000 \t\t001.000 \t\t001.000\n");
}

TEST_F(EndToEnd, EmptyTableGivesTheHeaderLineOnly)
{
    // With no header line to read, all four counts are 0, yet the run succeeds and still writes
    // the summary's header.
    Write_file(Path("t.txt"), "");
    const Outcome outcome = Run_arguments({"t.txt", "Ca"});
    EXPECT_EQ(outcome.console, Names_report("t.txt", "Ca", "tCa.txt") + Counts_report(0, 0, 0, 0));
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(Read_file(Path("tCa.txt")), header_ca);
}

TEST_F(EndToEnd, ARecordWithoutWordsUnderAHeaderWithoutNames)
{
    // The first line is a header with no names. The second has no words either, which matches zero
    // names, so it is a complete record, whereas under small_header a line of spaces is
    // incomplete.
    Write_file(Path("t.txt"), "  \n   \n \t \n");
    const Outcome outcome = Run_arguments({"t.txt", "Ca"});
    EXPECT_EQ(outcome.status, 0);
    // With no columns to average, the means and deviations are NaN. The zero flag of %07.03f does
    // not apply to NaN, so -nan is padded with spaces to the width of 7.
    const std::string nan_line = "000.000 \t\t   -nan \t\t   -nan \t\t   -nan \t\t   -nan \t\t   -nan \t\t   -nan\n";
    // The last line holds a tab, which is a name at spaces, so it is incomplete.
    EXPECT_EQ(outcome.console,
              Names_report("t.txt", "Ca", "tCa.txt") + Counts_report(0, 0, 0, 0) + "*****  Incomplete line \n");
    EXPECT_EQ(Read_file(Path("tCa.txt")), header_ca + nan_line);
}

TEST_F(EndToEnd, AHugeTimeIsWrittenInFull)
{
    Write_file(Path("t.txt"), small_header + "\n1e300 9 1 3 3 5\n");
    // An assertion, because substr below throws if the summary is shorter than its header line.
    ASSERT_EQ(Run_arguments({"t.txt", "Ca"}).status, 0);
    const std::string summary = Read_file(Path("tCa.txt"));
    // The time field runs from the end of the header line to the first space after it.
    const std::string time = summary.substr(header_ca.size(), summary.find(' ', header_ca.size()) - header_ca.size());
    // 1e300 has 301 digits before the point, then come the point and three decimals: 301 + 1 + 3 =
    // 305.
    EXPECT_EQ(time.size(), 305u);
    // Only the leading digits are compared, since the double nearest to 1e300 is not a one
    // followed by zeros alone.
    EXPECT_EQ(time.substr(0, 4), "1000");
}

TEST_F(EndToEnd, ExtraArgumentsOnlyChangeTheCount)
{
    Write_file(Path("t.txt"), small_header + "\n");
    const Outcome outcome = Run_arguments({"t.txt", "Ca", "extra", "more"});
    std::string expected = Names_report("t.txt", "Ca", "tCa.txt") + Counts_report(6, 4, 2, 2);
    // The count is the report's first line, so the replacement starts at position 0. Five is the
    // program's name plus four arguments; the two extra ones are not echoed.
    expected.replace(0, std::string("argcROOT:    3").size(), "argcROOT:    5");
    EXPECT_EQ(outcome.console, expected);
    EXPECT_EQ(outcome.status, 0);
}

TEST_F(EndToEnd, ASecondRunReplacesTheSummary)
{
    Write_file(Path("t.txt"), small_header + "\n");
    Write_file(Path("tCa.txt"), "old contents that are longer than the header line of the summary file\n\n\n");
    EXPECT_EQ(Run_arguments({"t.txt", "Ca"}).status, 0);
    EXPECT_EQ(Read_file(Path("tCa.txt")), header_ca);
}

// Both the usage error and --help print this text, so a change to the program's wording is matched
// here once.
const std::string description =
    "Writes, for every record of TABLE.txt, the time and the mean and two standard deviations of its cytosol and "
    "submembrane QUANTITY columns to TABLE<QUANTITY>.txt.\n"
    "A table compressed with gzip, zstd or xz is read as such; a summary named .gz, .zst or .xz is written in that "
    "format, any other as plain text.\n"
    "Exit status: 0 summary written, 1 a file could not be opened, created, read or written, 2 wrong arguments, "
    "no .txt in the name, or the output would replace the input.\n";

// --help and --version are options, read before the table; any other call
// with fewer than two arguments after the options is a usage error, and
// after "--" even --help is a table.
TEST_F(EndToEnd, CommandLinesWithoutATable)
{
    struct Command_case {
        const char* name;
        std::vector<std::string> arguments;
        std::string console;
        int status;
    };
    // A usage error shows one usage line and no list of options; --help adds the second usage line
    // and the list.
    const std::string usage_error = "*****  Usage: dendsum [OPTION]... TABLE.txt QUANTITY\n" + description;
    const std::string help =
        "Usage: dendsum [OPTION]... TABLE.txt QUANTITY\n       dendsum --help | --version\n" + description +
        "Options, before the table:\n"
        "  --precision=fixed   every field as \"%07.03f\" writes it (the default)\n"
        "  --precision=full    every field the shortest decimal that reads back as the same value\n"
        "  --precision=DIGITS  every field with DIGITS significant digits, 1 to 17, as \"%.DIGITSg\" writes it\n"
        "  --                  ends the options, for a table whose name starts with --\n";
    // A "--" is counted in argcROOT, hence the 4, but not echoed. Options end at the first table,
    // so --version after v.txt is a quantity and becomes part of the summary's name. That run gets
    // as far as opening v.txt, which this test never creates, and so ends with 1 instead of 2.
    const Command_case cases[] = {
        {"no argument", {}, usage_error, 2},
        {"a table alone", {"t.txt"}, usage_error, 2},
        {"a short option", {"-h"}, usage_error, 2},
        {"--help", {"--help"}, help, 0},
        {"--version", {"--version"}, "dendsum " DENDSUM_VERSION "\n", 0},
        {"--help before a table", {"--help", "t.txt", "Ca"}, help, 0},
        {"an option alone", {"--precision=full"}, usage_error, 2},
        {"--help as a table",
         {"--", "--help", "Ca"},
         "argcROOT:    4\n--help\nCa\nargvROOT[0]: --help\nargvROOT[1]: Ca\ninfname:  --help\n"
         "*****  No .txt in input name: --help\n",
         2},
        {"--version as a quantity",
         {"v.txt", "--version"},
         Names_report("v.txt", "--version", "v--version.txt") + "*****  Can't open: v.txt\n",
         1},
        {"an unknown option", {"--colour", "t.txt", "Ca"}, "*****  Unknown option: --colour\n" + usage_error, 2},
    };
    for (const Command_case& c : cases) {
        const Outcome outcome = Run_arguments(c.arguments);
        EXPECT_EQ(outcome.console, c.console) << c.name;
        EXPECT_EQ(outcome.status, c.status) << c.name;
    }
}

TEST_F(EndToEnd, ANameWithoutTxtOpensNothing)
{
    Write_file(Path("table.dat"), small_header + "\n");
    const Outcome outcome = Run_arguments({"table.dat", "Ca"});
    // The report stops after infname, because no summary name can be formed without a .txt;
    // Names_report therefore does not fit. The table exists, so the failure is about its name
    // alone.
    EXPECT_EQ(outcome.console, "argcROOT:    3\ntable.dat\nCa\nargvROOT[0]: table.dat\nargvROOT[1]: Ca\n"
                               "infname:  table.dat\n*****  No .txt in input name: table.dat\n");
    EXPECT_EQ(outcome.status, 2);
}

// A ".txt" in a folder's name is not the table's: the summary goes beside
// the table, and the folder named as the summary would be once that ".txt"
// was taken stays as it was.
TEST_F(EndToEnd, ATxtInAFolderNameLeavesTheSummaryBesideTheTable)
{
    ASSERT_EQ(mkdir(Path("x.txt.d").c_str(), 0755), 0);
    // Putting Ca before the first .txt of the whole path would turn x.txt.d/run3.txt into
    // xCa.txt.d/run3.txt. That file is made here so that such a mistake would overwrite it and
    // show.
    ASSERT_EQ(mkdir(Path("xCa.txt.d").c_str(), 0755), 0);
    Write_file(Path("x.txt.d/run3.txt"), Read_file(DENDSUM_EXAMPLES "/run3.txt"));
    Write_file(Path("xCa.txt.d/run3.txt"), "another table\n");
    const Outcome outcome = Run_arguments({"x.txt.d/run3.txt", "Ca"});
    EXPECT_EQ(outcome.console,
              Names_report("x.txt.d/run3.txt", "Ca", "x.txt.d/run3Ca.txt") + Counts_report(19, 8, 4, 4));
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(Read_file(Path("x.txt.d/run3Ca.txt")), Read_file(DENDSUM_EXAMPLES "/run3Ca.txt"));
    EXPECT_EQ(Read_file(Path("xCa.txt.d/run3.txt")), "another table\n");
    EXPECT_FALSE(Exists(Path("xCa.txt.d/run3Ca.txt")));

    // Here the folder's .txt is the only one in the path, and it must not make the name
    // acceptable.
    Write_file(Path("x.txt.d/run3"), small_header + "\n");
    const Outcome without_txt = Run_arguments({"x.txt.d/run3", "Ca"});
    EXPECT_EQ(without_txt.console, "argcROOT:    3\nx.txt.d/run3\nCa\nargvROOT[0]: x.txt.d/run3\nargvROOT[1]: Ca\n"
                                   "infname:  x.txt.d/run3\n*****  No .txt in input name: x.txt.d/run3\n");
    EXPECT_EQ(without_txt.status, 2);
}

TEST_F(EndToEnd, AnInputThatCannotBeOpened)
{
    // A folder can be opened for reading on Linux and fails only when read, yet the run has to
    // report it just like a missing file.
    ASSERT_EQ(mkdir(Path("folder.txt").c_str(), 0755), 0);
    for (const char* table : {"missing.txt", "folder.txt"}) {
        SCOPED_TRACE(table);
        const std::string outfname = std::string(table).insert(std::string(table).find(".txt"), "Ca");
        const Outcome outcome = Run_arguments({table, "Ca"});
        EXPECT_EQ(outcome.console,
                  Names_report(table, "Ca", outfname) + "*****  Can't open: " + std::string(table) + "\n");
        EXPECT_EQ(outcome.status, 1);
        // The input is opened before the summary is created, so a failure leaves no empty summary
        // behind.
        EXPECT_FALSE(Exists(Path(outfname)));
    }
}

TEST_F(EndToEnd, AnInputThatCannotBeRead)
{
    // Reading a process's own memory from its start fails with an I/O error.
    ASSERT_EQ(symlink("/proc/self/mem", Path("mem.txt").c_str()), 0);
    const Outcome outcome = Run_arguments({"mem.txt", "Ca"});
    EXPECT_EQ(outcome.console, Names_report("mem.txt", "Ca", "memCa.txt") + "*****  Can't read: mem.txt\n");
    EXPECT_EQ(outcome.status, 1);
    EXPECT_FALSE(Exists(Path("memCa.txt")));
}

TEST_F(EndToEnd, TheSummaryNeverReplacesTheInput)
{
    const std::string table = small_header + "\n0.1 9 1 3 3 5\n";
    // link_to_input makes the summary's name lead to the table. It is null where outfname already
    // is the table's name. symlink and link share one signature, so either fits.
    struct Replace_case {
        const char* what;
        const char* quantity;
        const char* outfname;
        int (*link_to_input)(const char*, const char*);
    } const cases[] = {
        {"empty quantity", "", "t.txt", nullptr},
        {"symbolic link", "Ca", "tCa.txt", symlink},
        {"hard link", "Ca", "tCa.txt", link},
    };
    for (const Replace_case& c : cases) {
        SCOPED_TRACE(c.what);
        Write_file(Path("t.txt"), table);
        // Removes the link of the case before, since link and symlink fail if the name exists. On
        // the first pass there may be nothing to remove, so the result is ignored.
        unlink(Path("tCa.txt").c_str());
        if (c.link_to_input != nullptr) {
            ASSERT_EQ(c.link_to_input(Path("t.txt").c_str(), Path("tCa.txt").c_str()), 0);
        }
        const Outcome outcome = Run_arguments({"t.txt", c.quantity});
        // The counts are still printed, so the header is read before the run refuses.
        EXPECT_EQ(outcome.console, Names_report("t.txt", c.quantity, c.outfname) + Counts_report(6, 4, 2, 2) +
                                       "*****  Output would replace the input: " + c.outfname + "\n");
        EXPECT_EQ(outcome.status, 2);
        // The refusal has to come before the summary is opened for writing, which would already
        // have emptied the table.
        EXPECT_EQ(Read_file(Path("t.txt")), table);
    }
}

TEST_F(EndToEnd, TheSummaryCannotBeCreated)
{
    Write_file(Path("t.txt"), small_header + "\n0.1 9 1 3 3 5\n");
    // A folder under the summary's name blocks its creation even for root, whom file permissions
    // would not stop.
    ASSERT_EQ(mkdir(Path("tCa.txt").c_str(), 0755), 0);
    // The stream pass creates the summary first; the chunked pass once its
    // threads have started.
    for (const char* threads : {"1", "8"}) {
        SCOPED_TRACE(std::string(threads) + " threads");
        // The child inherits this setting. It is removed straight after the run so that later
        // tests in this process start without it.
        ASSERT_EQ(setenv("DENDSUM_THREADS", threads, 1), 0);
        const Outcome outcome = Run_arguments({"t.txt", "Ca"});
        unsetenv("DENDSUM_THREADS");
        EXPECT_EQ(outcome.console, Names_report("t.txt", "Ca", "tCa.txt") + Counts_report(6, 4, 2, 2) +
                                       "*****  Can't create: tCa.txt\n");
        EXPECT_EQ(outcome.status, 1);
    }
}

TEST_F(EndToEnd, TheSummaryCannotBeWritten)
{
    Write_file(Path("t.txt"), small_header + "\n0.1 9 1 3 3 5\n");
    // /dev/full opens normally but fails each write as a full disk does, so the error is "Can't
    // write", not "Can't create".
    ASSERT_EQ(symlink("/dev/full", Path("tCa.txt").c_str()), 0);
    const Outcome outcome = Run_arguments({"t.txt", "Ca"});
    EXPECT_EQ(outcome.console,
              Names_report("t.txt", "Ca", "tCa.txt") + Counts_report(6, 4, 2, 2) + "*****  Can't write: tCa.txt\n");
    EXPECT_EQ(outcome.status, 1);
}

}  // namespace
