// A summary file written whole from records (the Python module's columns):
// the same bytes as the command line writes for the same table, quantity
// and precision, plain or compressed by its name; the errno of a file that
// cannot be created or written; and the file created as the command line
// creates its summary.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "python/module_passes.h"
#include "run/compression/compression.h"
#include "run/options.h"
#include "run/output/summary_file.h"
#include "run/run.h"
#include "support/files.h"
#include "support/random_records.h"

namespace {

// A folder of the test's own, removed with all it holds at the test's end.
struct Scratch_folder {
    std::string path = Make_temporary_folder("dendsum_summary_file");
    Scratch_folder() = default;
    Scratch_folder(const Scratch_folder&) = delete;
    Scratch_folder& operator=(const Scratch_folder&) = delete;
    ~Scratch_folder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
};

struct Table_case {
    const char* name;
    const char* quantity;
    std::string text;
    std::size_t records;
};

std::string Dendrite_header(int compartments, const char* quantity)
{
    std::string header = std::string("time cell_soma_") + quantity;
    for (int i = 0; i < compartments; ++i) {
        header += " cell_dendrite_" + std::to_string(i) + "_submembrane_" + quantity;
        header += " cell_dendrite_" + std::to_string(i) + "_cytosol_" + quantity;
    }
    return header + "\n";
}

// A table of records values of the given printf format (-1: any of them),
// with times in steps of a half, which reach a fourth digit before the point
// early on, so that the summary's lines are not all of one length; or with
// times spread far, when spread_times.
std::string Printed_table(int compartments, std::size_t records, int format, bool spread_times, std::uint64_t seed)
{
    Random random{seed};
    std::string table = Dendrite_header(compartments, "Ca");
    char time[64];
    for (std::size_t r = 0; r < records; ++r) {
        if (spread_times) {
            std::snprintf(time, sizeof time, "%.17g", Spread_value(random));
        } else {
            std::snprintf(time, sizeof time, "%.4f", static_cast<double>(r) * 0.5);
        }
        table += time;
        for (int word = 0; word < 1 + 2 * compartments; ++word) {
            table += ' ';
            table += Printed_number(random, format < 0 ? Below(random, printed_formats) : format);
        }
        table += '\n';
    }
    return table;
}

// Records whose statistics are NaNs of either sign, infinities, floats at
// both ends of their range and times far beyond a float's.
const char* const odd_records[] = {
    "0 nan 1 2 3",
    "1e-300 inf 1 -inf 3",
    "-1e15 -nan -nan 2 2",
    "1e300 3e38 3e38 -3e38 1e-42",
    "123456.789 1e-45 1e-40 7e-39 1e-310",
    "2.5e-8 99999.9995 -99999.9995 1e5 1e6",
    "4.9e-324 1e39 1 1 1",
    "-0 -0 -0 -0 -0",
    "1.7976931348623157e308 0.0005 -0.0005 0.0004999 0.0015",
    "-inf 1 2 3 4",
};

std::vector<Table_case> Tables()
{
    std::string odd = "time d_dendrite_0_submembrane_Ca d_dendrite_0_cytosol_Ca d_dendrite_1_submembrane_Ca "
                      "d_dendrite_1_cytosol_Ca\n";
    for (const char* record : odd_records) {
        odd += record;
        odd += '\n';
    }
    // Summaries of several compressed flushes and more than a batch of lines.
    const std::size_t usual_records = 6000;
    const std::string usual = Printed_table(4, usual_records, 4, false, 1);
    return {
        {"usual", "Ca", usual, usual_records},
        {"no_columns", "Na", usual, usual_records},
        {"odd", "Ca", odd, sizeof odd_records / sizeof odd_records[0]},
        {"spread", "Ca", Printed_table(2, 800, -1, true, 2), 800},
        {"header_alone", "Ca", Dendrite_header(3, "Ca"), 0},
    };
}

std::vector<std::string> Precision_texts()
{
    std::vector<std::string> texts{"fixed", "full"};
    for (int digits = 1; digits <= most_significant_digits; ++digits) {
        texts.push_back(std::to_string(digits));
    }
    return texts;
}

// The module's columns of a table's pass, as it hands them over.
Summary_columns Columns_of(const Table_pass& pass)
{
    Summary_columns columns;
    columns.time = reinterpret_cast<const double*>(pass.columns.time.data);
    for (std::size_t s = 0; s < 6; ++s) {
        columns.stats[s] = reinterpret_cast<const float*>(pass.columns.stats[s].data);
    }
    columns.count = pass.columns.records;
    return columns;
}

void Run_table_pass(const std::string& table, const std::string& quantity, Table_pass& pass)
{
    Run_pass(
        table, {quantity}, 1, [] { return true; }, pass);
}

// The command line's run on the table, with its console report.
int Run_command_line(const std::string& precision, const std::string& table, const std::string& quantity,
                     std::string& report)
{
    const std::string option = "--precision=" + precision;
    const char* const argv[] = {"dendsum", option.c_str(), table.c_str(), quantity.c_str(), nullptr};
    std::ostringstream console;
    std::ostringstream hints;
    const int status = Run_dendsum(4, argv, console, hints);
    report = console.str();
    return status;
}

// Equal bytes, or where they first differ (a summary is too long to show).
testing::AssertionResult Same_bytes(const std::string& expected, const std::string& got)
{
    if (expected == got) {
        return testing::AssertionSuccess();
    }
    std::size_t at = 0;
    while (at < expected.size() && at < got.size() && expected[at] == got[at]) {
        ++at;
    }
    return testing::AssertionFailure() << "the command line's " << expected.size() << " bytes and the " << got.size()
                                       << " written differ from byte " << at;
}

// What follows ".txt" in the names of the table and its summary.
class Summary_endings : public testing::TestWithParam<const char*> {};

TEST_P(Summary_endings, TheBytesOfTheCommandLineInEveryPrecision)
{
    const Scratch_folder scratch;
    const std::string& folder = scratch.path;
    ASSERT_FALSE(folder.empty());
    const std::string ending = GetParam();
    const bool built = Compression_built_in(Compression_of_name("x.txt" + ending));
    for (const Table_case& table : Tables()) {
        SCOPED_TRACE(table.name);
        const std::string table_path = folder + "/" + table.name + ".txt" + ending;
        Write_file(table_path, table.text);
        Table_pass pass;
        Run_table_pass(table_path, table.quantity, pass);
        ASSERT_EQ(pass.open_error, 0);
        ASSERT_EQ(pass.end, Rows_end::table_end);
        ASSERT_EQ(pass.columns.records, table.records);
        std::string summary_path;
        ASSERT_TRUE(Output_name(table_path, table.quantity, summary_path));
        const std::string written_path = folder + "/written.txt" + ending;
        for (const std::string& precision_text : Precision_texts()) {
            SCOPED_TRACE("--precision=" + precision_text);
            Field_precision precision;
            ASSERT_TRUE(Precision_of(precision_text, precision));
            std::string report;
            const int status = Run_command_line(precision_text, table_path, table.quantity, report);
            // Longer than any summary here: the file is truncated.
            Write_file(written_path, std::string(1u << 21, 'x'));
            const Summary_file_problem problem =
                Write_summary_file(written_path, table.quantity, Columns_of(pass), precision);
            if (!built) {
                EXPECT_EQ(status, exit_file_error) << report;
                EXPECT_EQ(problem.fault, Summary_file_fault::format_not_in_build);
                continue;
            }
            ASSERT_EQ(status, exit_success) << report;
            ASSERT_EQ(problem.fault, Summary_file_fault::none) << problem.error;
            const std::string expected = Read_file(summary_path);
            ASSERT_GT(expected.size(), 0u);
            EXPECT_TRUE(Same_bytes(expected, Read_file(written_path)));
        }
    }
}

std::string Format_of_ending(const testing::TestParamInfo<const char*>& info)
{
    const std::string ending = info.param;
    return ending.empty() ? "plain" : ending.substr(1);
}

INSTANTIATE_TEST_SUITE_P(Formats, Summary_endings, testing::Values("", ".gz", ".zst", ".xz"), Format_of_ending);

Summary_columns Some_records(std::vector<double>& times, std::vector<float>& values)
{
    times = {0.0, 0.025, 0.05};
    values = {1.5f, 2.5f, 3.5f};
    Summary_columns records;
    records.time = times.data();
    for (const float*& stats : records.stats) {
        stats = values.data();
    }
    records.count = times.size();
    return records;
}

const char* const all_endings[] = {".txt", ".txt.gz", ".txt.zst", ".txt.xz"};

TEST(Write_summary_file, SaysTheErrnoOfAFileThatCannotBeCreated)
{
    const Scratch_folder scratch;
    const std::string& folder = scratch.path;
    ASSERT_FALSE(folder.empty());
    const std::string file = folder + "/file";
    Write_file(file, "a file\n");
    ASSERT_EQ(mkdir((folder + "/folder.txt").c_str(), 0755), 0);
    ASSERT_EQ(mkdir((folder + "/read_only").c_str(), 0555), 0);
    struct Create_case {
        std::string stem;
        int error;
        bool as_root;  // root may write in a read-only folder
    } const cases[] = {
        {folder + "/missing/s", ENOENT, true},
        {file + "/s", ENOTDIR, true},
        {folder + "/read_only/s", EACCES, false},
    };
    std::vector<double> times;
    std::vector<float> values;
    const Summary_columns records = Some_records(times, values);
    for (const Create_case& c : cases) {
        if (!c.as_root && geteuid() == 0) {
            continue;
        }
        for (const char* ending : all_endings) {
            const std::string path = c.stem + ending;
            SCOPED_TRACE(path);
            const Summary_file_problem problem = Write_summary_file(path, "Ca", records, Field_precision{});
            EXPECT_EQ(problem.fault, Summary_file_fault::cant_create);
            EXPECT_EQ(problem.error, c.error);
            EXPECT_EQ(File_size(path), -1);
        }
    }
    const Summary_file_problem folder_problem =
        Write_summary_file(folder + "/folder.txt", "Ca", records, Field_precision{});
    EXPECT_EQ(folder_problem.fault, Summary_file_fault::cant_create);
    EXPECT_EQ(folder_problem.error, EISDIR);
}

TEST(Write_summary_file, SaysTheErrnoOfAWriteToAFullDevice)
{
    const Scratch_folder scratch;
    const std::string& folder = scratch.path;
    ASSERT_FALSE(folder.empty());
    std::vector<double> times;
    std::vector<float> values;
    const Summary_columns records = Some_records(times, values);
    for (const char* ending : all_endings) {
        const std::string path = folder + "/full" + ending;
        SCOPED_TRACE(path);
        ASSERT_EQ(symlink("/dev/full", path.c_str()), 0);
        const Summary_file_problem problem = Write_summary_file(path, "Ca", records, Field_precision{});
        EXPECT_EQ(problem.fault, Summary_file_fault::cant_write);
        EXPECT_EQ(problem.error, ENOSPC);
    }
}

// In a child under a limit of limit bytes a file: what went wrong with the
// summary, as its exit status: the errno of a failed write (0 when none was
// said), 200 and over for another fault or none.
int Write_under_size_limit(const std::string& path, const Summary_columns& records, rlim_t limit)
{
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit file_size{limit, limit};
    if (setrlimit(RLIMIT_FSIZE, &file_size) != 0) {
        return 250;
    }
    const Summary_file_problem problem = Write_summary_file(path, "Ca", records, Field_precision{});
    return problem.fault == Summary_file_fault::cant_write ? problem.error : 200 + static_cast<int>(problem.fault);
}

// A write that fails after the header, on the pass's thread for a plain
// summary and on the compressing thread for a compressed one: its errno,
// and the file cut back to where a flush ended, a start of the whole file.
TEST(Write_summary_file, SaysTheErrnoOfAWriteBeyondTheFileSizeLimit)
{
    const Scratch_folder scratch;
    const std::string& folder = scratch.path;
    ASSERT_FALSE(folder.empty());
    const std::string table_path = folder + "/t.txt";
    Write_file(table_path, Printed_table(4, 20000, -1, false, 3));
    Table_pass pass;
    Run_table_pass(table_path, "Ca", pass);
    ASSERT_EQ(pass.columns.records, 20000u);
    constexpr rlim_t limit = 40000;
    for (const char* ending : all_endings) {
        SCOPED_TRACE(ending);
        const std::string whole_path = folder + "/whole" + ending;
        ASSERT_EQ(Write_summary_file(whole_path, "Ca", Columns_of(pass), Field_precision{}).fault,
                  Summary_file_fault::none);
        const std::string whole = Read_file(whole_path);
        ASSERT_GT(whole.size(), 2 * limit);
        const std::string path = folder + "/limited" + ending;
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            _exit(Write_under_size_limit(path, Columns_of(pass), limit));
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), EFBIG);
        const std::string left = Read_file(path);
        EXPECT_GT(left.size(), 0u);
        EXPECT_LE(left.size(), limit);
        EXPECT_TRUE(whole.compare(0, left.size(), left) == 0) << "not a start of the whole summary";
    }
    const std::string plain_left = Read_file(folder + "/limited.txt");
    ASSERT_FALSE(plain_left.empty());
    EXPECT_EQ(plain_left.back(), '\n');
}

// The file is created with mode 0666 less the umask, as the command line
// creates its summary.
TEST(Write_summary_file, CreatesTheFileAsTheCommandLineDoes)
{
    const Scratch_folder scratch;
    const std::string& folder = scratch.path;
    ASSERT_FALSE(folder.empty());
    const std::string table_path = folder + "/t.txt";
    Write_file(table_path, Printed_table(1, 3, 4, false, 4));
    Table_pass pass;
    Run_table_pass(table_path, "Ca", pass);
    const mode_t before = umask(022);
    for (const mode_t mask : {mode_t{022}, mode_t{077}, mode_t{0}, mode_t{0137}}) {
        SCOPED_TRACE(mask);
        umask(mask);
        const std::string written = folder + "/written" + std::to_string(mask) + ".txt";
        const std::string command_line = folder + "/tCa.txt";
        std::remove(command_line.c_str());
        std::string report;
        ASSERT_EQ(Run_command_line("fixed", table_path, "Ca", report), exit_success) << report;
        ASSERT_EQ(Write_summary_file(written, "Ca", Columns_of(pass), Field_precision{}).fault,
                  Summary_file_fault::none);
        struct stat written_info;
        struct stat command_line_info;
        ASSERT_EQ(stat(written.c_str(), &written_info), 0);
        ASSERT_EQ(stat(command_line.c_str(), &command_line_info), 0);
        EXPECT_EQ(written_info.st_mode & 07777, 0666 & ~mask);
        EXPECT_EQ(written_info.st_mode & 07777, command_line_info.st_mode & 07777);
    }
    umask(before);
}

}  // namespace
