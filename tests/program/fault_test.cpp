// Runs the built dendsum on tables that simulations, full disks and stray
// bytes make: a summary that fills its file-size limit, binary garbage,
// enormous lines, and a run killed in the middle. Each case checks the
// console, the exit status and the summary's bytes; the enormous ones also
// that the run's peak memory stays bounded by the longest line.
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "support/binary_test.h"

namespace {

// Writes a big table piece by piece so that this process stays small: the
// run's peak memory is measured, and a child starts as a copy of its parent.
class Table_writer {
public:
    explicit Table_writer(const std::string& path) : file(std::fopen(path.c_str(), "wb")) {}
    ~Table_writer() { Close(); }
    void Put(const std::string& bytes, long times = 1)
    {
        for (long i = 0; i < times && file != nullptr; ++i) {
            ok = ok && std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
        }
    }
    bool Close()
    {
        if (file != nullptr) {
            ok = std::fclose(file) == 0 && ok;
            file = nullptr;
        }
        return ok;
    }

private:
    std::FILE* file;
    bool ok = file != nullptr;
};

class Faults : public Binary_test {};

std::string Report(const std::string& table, const std::string& summary, int nmembers, int ncomps, int subm, int cyto)
{
    return "argcROOT:    3\n" + table + "\nCa\nargvROOT[0]: " + table + "\nargvROOT[1]: Ca\ninfname:  " + table +
           "\noutfname: " + summary + "\nnmembers: " + std::to_string(nmembers) +
           "\nncomps: " + std::to_string(ncomps) + "\nncompsSUBM: " + std::to_string(subm) +
           "\nncompsCYTO: " + std::to_string(cyto) + "\n";
}

const std::string header_ca = "#  time \tM_cytosolCa \tS_cytosolCa \tS_cytosol1Ca \tM_submembraneCa \t"
                              "S_submembraneCa \tS_submembrane1Ca\n";

const std::string small_header = "time soma_Ca d0_dendrite_submembrane_Ca d0_dendrite_cytosol_Ca "
                                 "d1_dendrite_submembrane_Ca d1_dendrite_cytosol_Ca\n";

// Whether every line after the summary's header line has seven fields
// joined by a space and two tabs and ends with a newline.
bool Has_whole_record_lines(const std::string& summary)
{
    if (summary.compare(0, header_ca.size(), header_ca) != 0) {
        return false;
    }
    std::istringstream lines(summary.substr(header_ca.size()));
    std::string line;
    while (std::getline(lines, line)) {
        std::size_t separators = 0;
        for (std::size_t at = line.find(" \t\t"); at != std::string::npos; at = line.find(" \t\t", at + 3)) {
            ++separators;
        }
        if (separators != 6) {
            return false;
        }
    }
    return summary.back() == '\n';
}

TEST_F(Faults, ASummaryThatReachesTheFileSizeLimitIsAWriteError)
{
    // Without the shell's help, a file-size limit kills the writer with
    // SIGXFSZ; dendsum must report it as a write error instead. The table
    // takes several reads, and its lines are written in several batches: by
    // one thread, and by the chunked pass, whose large writes take the lines
    // of several chunks at once.
    const int records = 30000;
    std::string table = small_header;
    std::string full_summary = header_ca;
    for (int r = 0; r < records; ++r) {
        table += "0." + std::to_string(r % 10) + " 9 1 3 3 5\n";
        full_summary += "000." + std::to_string(r % 10) +
                        "00 \t\t004.000 \t\t001.000 \t\t001.000 \t\t002.000 \t\t001.000 \t\t001.000\n";
    }
    Write_file(Path("t.txt"), table);
    const std::size_t line = full_summary.size() - full_summary.rfind('\n', full_summary.size() - 2) - 1;
    struct Limit_case {
        const char* what;
        std::size_t limit;
    } const cases[] = {
        {"inside the header line", 10},
        {"at the end of the header line", header_ca.size()},
        {"inside a record line", header_ca.size() + 3 * line + 20},
        {"one byte before the first record line's newline", header_ca.size() + line - 1},
        {"at the end of a record line", header_ca.size() + 7 * line},
        {"inside a record line well after the first chunk's", header_ca.size() + 8000 * line + 20},
        {"inside a record line of a later batch", header_ca.size() + (records - 10) * line + 20},
    };
    for (const char* threads : {"1", "4"}) {
        for (const Limit_case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + ", threads " + threads);
            ASSERT_EQ(setenv("DENDSUM_THREADS", threads, 1), 0);
            const Outcome outcome = Run({{"t.txt", "Ca"}, static_cast<rlim_t>(c.limit)});
            unsetenv("DENDSUM_THREADS");
            EXPECT_EQ(outcome.console, Report("t.txt", "tCa.txt", 6, 4, 2, 2) + "*****  Can't write: tCa.txt\n");
            EXPECT_EQ(outcome.status, 1);
            // What the limit let through is kept up to its last whole line.
            const std::size_t last_newline = full_summary.rfind('\n', c.limit - 1);
            const std::size_t whole = last_newline == std::string::npos ? 0 : last_newline + 1;
            const std::string summary = Read_file(Path("tCa.txt"));
            EXPECT_EQ(summary.size(), whole);
            EXPECT_TRUE(summary == full_summary.substr(0, whole)) << "the summary is not the full one's beginning";
        }
    }
}

TEST_F(Faults, ATableStillBeingWrittenShowsEachLineBeforeTheNextRecord)
{
    // A simulation writes its table through a FIFO: each summary line must be
    // in the file while the next record has not been sent yet.
    std::signal(SIGPIPE, SIG_IGN);
    int console_fd = -1;
    int table = -1;
    const pid_t child = Start_on_fifo("live.txt", console_fd, table);
    ASSERT_GT(child, 0);
    ASSERT_GE(table, 0) << "the run never opened the table";
    ASSERT_TRUE(Send(table, small_header));
    std::string expected = header_ca;
    // The second record arrives in two pieces.
    const std::vector<std::string> pieces = {"0.0 9 1 3 3 5\n", "0.1 9 1 3", " 3 5\n", "0.2 5 3 1 5 3\n"};
    const std::vector<std::string> lines = {
        "000.000 \t\t004.000 \t\t001.000 \t\t001.000 \t\t002.000 \t\t001.000 \t\t001.000\n", "",
        "000.100 \t\t004.000 \t\t001.000 \t\t001.000 \t\t002.000 \t\t001.000 \t\t001.000\n",
        "000.200 \t\t002.000 \t\t001.000 \t\t001.000 \t\t004.000 \t\t001.000 \t\t001.000\n"};
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        ASSERT_TRUE(Send(table, pieces[i]));
        expected += lines[i];
        Wait_for_size(Path("liveCa.txt"), static_cast<long>(expected.size()));
        EXPECT_EQ(Read_file(Path("liveCa.txt")), expected) << "after piece " << i;
        if (HasFailure()) {
            close(table);
            Finish(child, console_fd);
            return;
        }
    }
    close(table);
    const Outcome outcome = Finish(child, console_fd);
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.console, Report("live.txt", "liveCa.txt", 6, 4, 2, 2));
    EXPECT_EQ(Read_file(Path("liveCa.txt")), expected);
}

TEST_F(Faults, BinaryGarbageWithNulBytesIsReadAsBytes)
{
    using namespace std::string_literals;
    // Names and words hold NUL and high bytes. Only "c_Ca_dendrite_cytosol_Ca"
    // is selected: the submembrane name ends in a NUL, not in the quantity.
    const std::string table = "t\0\xff c_Ca_dendrite_cytosol_Ca s_Ca_dendrite_submembrane_Ca\0 \x01\x02\x03\n"s
                              "\0\0 2\0\xfe 7 \x80\n"s
                              "1.5\0garbage\x7f 4 5\0 \xff\xfe\n"s
                              "\0\n"s
                              "\x9b\x1b[0m 1 2 3\n"s;
    Write_file(Path("t.txt"), table);
    const Outcome outcome = Run({{"t.txt", "Ca"}});
    // strtod stops at a NUL: "2\0\xfe" is 2 and "\0\0" is 0. The lone NUL is
    // one token, so that record is incomplete and the pass stops there.
    EXPECT_EQ(outcome.console, Report("t.txt", "tCa.txt", 4, 1, 0, 1) + "*****  Incomplete line \n");
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(Read_file(Path("tCa.txt")),
              header_ca + "000.000 \t\t002.000 \t\t000.000 \t\t000.000 \t\t   -nan \t\t   -nan \t\t   -nan\n" +
                  "001.500 \t\t004.000 \t\t000.000 \t\t000.000 \t\t   -nan \t\t   -nan \t\t   -nan\n");
}

class Memory : public Faults {
protected:
    void SetUp() override
    {
        Faults::SetUp();
        // What any run needs, whatever its table: the constant of the bound.
        Write_file(Path("small.txt"), small_header + "0.1 9 1 3 3 5\n");
        baseline_kb = Run({{"small.txt", "Ca"}}).peak_rss_kb;
    }

    // A run's peak memory may hold a few copies of its longest line and of
    // that line's words, and what any run needs. Under the sanitizers their
    // own bookkeeping swamps the bound, and only the run's results count.
    void Expect_bounded(const Outcome& outcome, long line_bytes) const
    {
#ifndef DENDSUM_SANITIZED
        EXPECT_LT(outcome.peak_rss_kb, baseline_kb + 8 * line_bytes / 1024)
            << "baseline " << baseline_kb << " kB, line " << line_bytes / 1024 << " kB";
#else
        static_cast<void>(outcome);
        static_cast<void>(line_bytes);
#endif
    }

    long baseline_kb = 0;
};

TEST_F(Memory, ARecordOfEightMillionColumns)
{
    // 8 Mi names; the last two select a cytosol and a submembrane column. The
    // header is 16 MiB, each record 64 MiB.
    constexpr long columns = 8L << 20;
    {
        Table_writer table(Path("wide.txt"));
        table.Put("t");
        table.Put(" x", columns - 3);
        table.Put(" a_Ca_dendrite_cytosol_Ca b_Ca_dendrite_submembrane_Ca\n");
        for (const char* last_two : {" 2.00000 4.00000\n", " 6.00000 -3.0000\n"}) {
            table.Put("0.50000");
            table.Put(" 1.00000", columns - 3);
            table.Put(last_two);
        }
        ASSERT_TRUE(table.Close());
    }
    const long line_bytes = 8 * columns;
    const Outcome outcome = Run({{"wide.txt", "Ca"}});
    EXPECT_EQ(outcome.console, Report("wide.txt", "wideCa.txt", static_cast<int>(columns), 2, 1, 1));
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(Read_file(Path("wideCa.txt")),
              header_ca + "000.500 \t\t002.000 \t\t000.000 \t\t000.000 \t\t004.000 \t\t000.000 \t\t000.000\n" +
                  "000.500 \t\t006.000 \t\t000.000 \t\t000.000 \t\t-03.000 \t\t000.000 \t\t000.000\n");
    Expect_bounded(outcome, line_bytes);
}

TEST_F(Memory, AHeaderOfAMillionSelectedNames)
{
    // A million dendrite columns, cytosol and submembrane in turn: cytosol
    // values 1 and 3 alternate, every submembrane value is 0.5.
    constexpr long pairs = 500000;
    const std::string names = " c_Ca_dendrite_cytosol_Ca s_Ca_dendrite_submembrane_Ca";
    {
        Table_writer table(Path("names.txt"));
        table.Put("time");
        table.Put(names, pairs);
        table.Put("\n");
        for (int r = 0; r < 3; ++r) {
            table.Put(std::to_string(r));
            table.Put(" 1 0.5 3 0.5", pairs / 2);
            table.Put("\n");
        }
        ASSERT_TRUE(table.Close());
    }
    const long line_bytes = 4 + static_cast<long>(names.size()) * pairs;
    const Outcome outcome = Run({{"names.txt", "Ca"}});
    EXPECT_EQ(outcome.console, Report("names.txt", "namesCa.txt", 2 * pairs + 1, 2 * pairs, pairs, pairs));
    EXPECT_EQ(outcome.status, 0);
    std::string expected = header_ca;
    for (const char* time : {"000.000", "001.000", "002.000"}) {
        expected += std::string(time) + " \t\t002.000 \t\t001.000 \t\t001.000 \t\t000.500 \t\t000.000 \t\t000.000\n";
    }
    EXPECT_EQ(Read_file(Path("namesCa.txt")), expected);
    Expect_bounded(outcome, line_bytes);
}

TEST_F(Memory, ManyShortRecordsOnEightThreads)
{
    // Each record's summary line is longer than the record: the lines that
    // wait for their turn must stay few, however many threads make them.
    {
        Table_writer table(Path("short.txt"));
        table.Put(small_header);
        for (int r = 0; r < 1000000; ++r) {
            table.Put(std::to_string(r % 1000) + " 9 1 3 3 5\n");
        }
        ASSERT_TRUE(table.Close());
    }
    ASSERT_EQ(setenv("DENDSUM_THREADS", "8", 1), 0);
    const Outcome outcome = Run({{"short.txt", "Ca"}});
    unsetenv("DENDSUM_THREADS");
    EXPECT_EQ(outcome.status, 0);
    const std::string summary = Read_file(Path("shortCa.txt"));
    EXPECT_EQ(std::count(summary.begin(), summary.end(), '\n'), 1000001);
#ifndef DENDSUM_SANITIZED
    EXPECT_LT(outcome.peak_rss_kb, baseline_kb + 16L * 1024) << "baseline " << baseline_kb << " kB";
#endif
}

// A table of many records with a hundred dendrite columns, all different.
void Write_long_table(const std::string& path, long records)
{
    Table_writer table(path);
    std::string header = "time";
    for (int c = 0; c < 50; ++c) {
        header += " d" + std::to_string(c) + "_Ca_dendrite_submembrane_Ca d" + std::to_string(c) +
                  "_Ca_dendrite_cytosol_Ca";
    }
    table.Put(header + "\n");
    std::string record;
    for (long r = 0; r < records; ++r) {
        record = std::to_string(r) + ".5";
        for (long c = 0; c < 100; ++c) {
            record += " " + std::to_string((r * 7 + c * c) % 1000) + ".125";
        }
        table.Put(record + "\n");
    }
    EXPECT_TRUE(table.Close());
}

TEST_F(Faults, AKilledRunLeavesWholeLinesOfTheFullSummary)
{
    long records = 200000;
    for (int attempt = 0; attempt < 4; ++attempt, records *= 2) {
        Write_long_table(Path("long.txt"), records);
        unlink(Path("longCa.txt").c_str());
        int console_fd = -1;
        const pid_t child = Start({{"long.txt", "Ca"}}, console_fd);
        ASSERT_GT(child, 0);
        // Kill the run once its summary holds some lines, polling every 0.1 ms.
        const long enough = 16384;
        const struct timespec pause = {0, 100000};
        int status = 0;
        bool ended = false;
        while (!(ended = (waitpid(child, &status, WNOHANG) == child)) && File_size(Path("longCa.txt")) < enough) {
            nanosleep(&pause, nullptr);
        }
        if (!ended) {
            kill(child, SIGKILL);
        }
        const Outcome killed = Finish(child, console_fd);
        if (ended) {
            continue;  // it finished first: try a longer table
        }
        ASSERT_EQ(killed.status, 128 + SIGKILL);
        EXPECT_EQ(killed.console, Report("long.txt", "longCa.txt", 101, 100, 50, 50));
        const std::string cut = Read_file(Path("longCa.txt"));

        const Outcome full = Run({{"long.txt", "Ca"}});
        ASSERT_EQ(full.status, 0);
        const std::string summary = Read_file(Path("longCa.txt"));
        ASSERT_EQ(std::count(summary.begin(), summary.end(), '\n'), records + 1);
        ASSERT_TRUE(Has_whole_record_lines(summary));

        ASSERT_GE(cut.size(), static_cast<std::size_t>(enough));
        EXPECT_EQ(cut, summary.substr(0, cut.size())) << "the killed run's lines are those of the full run";
        // Each line is written whole, but the kernel stops a write that a
        // SIGKILL interrupts at a page boundary of the file.
        EXPECT_TRUE(cut.back() == '\n' || cut.size() % 4096 == 0) << cut.size() << " bytes";
        return;
    }
    FAIL() << "every run finished before it could be killed";
}

}  // namespace
