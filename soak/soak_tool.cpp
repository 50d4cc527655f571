// Helper of the long-run check (soak/long_run.sh), built from the project's
// library:
//   soak_tool make TABLE BYTES               writes a table of at least BYTES
//                                            bytes and prints its record count
//   soak_tool run CONSOLE PROGRAM ARGUMENTS...
//                                            runs PROGRAM with its standard
//                                            output in the file CONSOLE and
//                                            prints its exit status, seconds
//                                            and peak memory
//   soak_tool check TABLE SUMMARY QUANTITY STRIDE
//                                            checks that SUMMARY has one line
//                                            per record of TABLE and that every
//                                            STRIDE-th line is the one the
//                                            reference record path gives
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "run/output/summary_format.h"
#include "run/pass/record.h"
#include "run/run.h"

namespace {

// Header_line and Append_record both depend on this: a line has a time, a soma value and two
// values per dendrite, 66 words in all.
constexpr int dendrites = 32;

// Scatters neighbouring inputs, yet depends on nothing but x, so Make writes the same values each
// time. Zero stays zero, which makes the first value of record 0 "1.5e-3".
std::uint64_t Mix(std::uint64_t x)
{
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
    return x ^ (x >> 31);
}

// A value word: mostly plain decimals, now and then a form that the fast
// path hands to strtod.
std::string Value_word(std::uint64_t hash)
{
    switch (hash % 1000) {
    case 0:
        return "1.5e-3";
    case 1:
        return "-0";
    case 2:
        return "+.25";
    case 3:
        return "0x1p-2";
    case 4:
        return "12345678901234567890.5";
    default:
        break;
    }
    // The sign comes from bit 6 and the digits from bit 12 upward. The fraction starts at 100000,
    // so it has six digits without padding: digits 1234567 gives 67 and 434567, hence "67.434567".
    const std::uint64_t digits = hash >> 12;
    return ((hash & 64) != 0 ? "-" : "") + std::to_string(digits % 100) + "." +
           std::to_string(100000 + digits % 900000);
}

// Each dendrite's submembrane column comes just before its cytosol column.
std::string Header_line()
{
    std::string line = "time soma_Ca";
    for (int d = 0; d < dendrites; ++d) {
        line += " d" + std::to_string(d) + "_Ca_dendrite_submembrane_Ca d" + std::to_string(d) +
                "_Ca_dendrite_cytosol_Ca";
    }
    return line + '\n';
}

// Record r: the time r / 1000, then a value for the soma and every dendrite column.
void Append_record(std::string& out, long long r)
{
    // Adding 1000 and dropping the first digit keeps the leading zeros: r = 12005 gives "12." and
    // "1005" without its 1, so "12.005".
    out += std::to_string(r / 1000) + "." + std::to_string(1000 + r % 1000).substr(1);
    for (int column = 0; column <= 2 * dendrites; ++column) {
        out += ' ';
        // The factor 131 exceeds the 65 columns, so neighbouring records share no hash input.
        out += Value_word(Mix(static_cast<std::uint64_t>(r) * 131 + static_cast<std::uint64_t>(column)));
    }
    out += '\n';
}

// Builds the table in a block that is written out at about 4 MiB, so memory stays bounded however
// large the table is.
int Make(const std::string& path, long long bytes)
{
    std::ofstream table(path, std::ios::binary);
    std::string block = Header_line();
    long long flushed = 0;
    long long records = 0;
    // The unwritten block counts towards the size, header included; a size no larger than the
    // header gives a table with no records.
    while (flushed + static_cast<long long>(block.size()) < bytes) {
        Append_record(block, records++);
        if (block.size() >= (1u << 22)) {
            table.write(block.data(), static_cast<std::streamsize>(block.size()));
            flushed += static_cast<long long>(block.size());
            block.clear();
        }
    }
    table.write(block.data(), static_cast<std::streamsize>(block.size()));
    // Closing flushes what the stream still holds, so the test below also catches a failure of
    // that last write.
    table.close();
    if (!table) {
        std::cerr << "soak_tool: cannot write " << path << '\n';
        return 1;
    }
    std::cout << records << '\n';
    return 0;
}

// Returns 0 even when the program fails: its status is in the printed line, which the caller has
// to read.
int Run_measured(const char* console, char** argv)
{
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child == 0) {
        // Redirected before the exec, because the new program inherits the open descriptor.
        if (std::freopen(console, "w", stdout) == nullptr) {
            // _exit skips the exit handlers and stream buffers copied from the parent. The parent
            // reports 126 for a console file that cannot be opened and 127 for a program that
            // cannot be started.
            _exit(126);
        }
        execvp(argv[0], argv);
        _exit(127);
    }
    int status = 0;
    struct rusage usage = {};
    // wait4 gives the resource usage of this child along with its exit status.
    wait4(child, &status, 0, &usage);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // A program ended by a signal shows as 128 plus the signal number, so signal 9 prints 137.
    std::cout << "status " << (WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status)) << " seconds "
              << seconds << " peak_rss_kb " << usage.ru_maxrss << '\n';
    return 0;
}

// Reads both files in step, one line of each at a time, and stops at the first disagreement.
int Check(const std::string& table_path, const std::string& summary_path, const std::string& quantity, long stride)
{
    std::ifstream table(table_path, std::ios::binary);
    std::ifstream summary(summary_path, std::ios::binary);
    std::string header;
    std::string summary_header;
    if (!std::getline(table, header) || !std::getline(summary, summary_header) ||
        summary_header + "\n" != Summary_header(quantity)) {
        std::cerr << "soak_tool: no header line, or a wrong summary header line\n";
        return 1;
    }
    const Column_plan plan = Plan_columns(header, quantity);
    Token_list words;
    std::string record;
    std::string written;
    std::string expected;
    long records = 0;
    long checked = 0;
    while (std::getline(table, record)) {
        if (!std::getline(summary, written)) {
            std::cerr << "soak_tool: the summary ends at record " << records << '\n';
            return 1;
        }
        // Record 0 is always among those compared: with a stride of 1000, 2500 records have 0,
        // 1000 and 2000 checked. The others only need a summary line to exist.
        if (records % stride == 0) {
            double time = 0.0;
            Row_stats stats;
            expected.clear();
            if (Reference_record(record, plan, words, time, stats) != Record_verdict::accepted) {
                std::cerr << "soak_tool: record " << records << " is not accepted by the reference\n";
                return 1;
            }
            // This is the snprintf formatter, not the fast one, so the expected text does not rest
            // on the hand-written digit code.
            Append_record_line(expected, time, stats);
            if (expected != written + "\n") {
                std::cerr << "soak_tool: line " << records << " differs:\n" << written << "\n" << expected;
                return 1;
            }
            ++checked;
        }
        ++records;
    }
    // The table is used up here, so one more summary line means the counts differ.
    if (std::getline(summary, written)) {
        std::cerr << "soak_tool: the summary has more lines than the table has records\n";
        return 1;
    }
    std::cout << "records " << records << " checked " << checked << '\n';
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "make" && argc == 4) {
        return Make(argv[2], std::atoll(argv[3]));
    }
    if (command == "run" && argc >= 4) {
        // argv ends in a null pointer, so the tail from argv + 3 is already the terminated list
        // execvp needs.
        return Run_measured(argv[2], argv + 3);
    }
    if (command == "check" && argc == 6) {
        // atol gives 0 for text that is no number; raising the stride to 1 avoids a remainder by
        // zero in Check and compares every line.
        return Check(argv[2], argv[3], argv[4], std::max(1L, std::atol(argv[5])));
    }
    std::cerr << "usage: soak_tool make TABLE BYTES | run CONSOLE PROGRAM ARGUMENTS... | "
                 "check TABLE SUMMARY QUANTITY STRIDE\n";
    return 2;
}
