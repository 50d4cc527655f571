// Runs the built dendsum on tables compressed with gzip, zstd and xz by their
// command-line tools: whole, in several members or frames, cut short,
// corrupted, with a bad checksum, and with a window larger than the reader
// allows; and writes summaries named to be compressed, whole, cut by a full
// disk and cut by a kill. The console and the summary are checked against a
// run on the plain table, and the compressed summaries with the tools.
#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "binary_test.h"

namespace {

struct Format {
    const char* name;
    const char* compress;    // a command from standard input to standard output
    const char* decompress;  // the same the other way
    const char* suffix;      // the ending of a name in the format
};

const Format formats[] = {
    {"gzip", "gzip -c", "gzip -dc", ".gz"},
    {"zstd", "zstd -q -c", "zstd -q -dc", ".zst"},
    {"xz", "xz -c", "xz -dc", ".xz"},
};

class Compressed : public Binary_test {
protected:
    // Runs a shell command in the temporary directory; true on status 0.
    bool Shell(const std::string& command) const
    {
        return std::system(("cd '" + directory + "' && " + command).c_str()) == 0;
    }

    // The bytes of plain compressed by format.
    std::string Compress(const Format& format, const std::string& plain) const
    {
        Write_file(Path("plain.tmp"), plain);
        EXPECT_TRUE(Shell(std::string(format.compress) + " <plain.tmp >packed.tmp"));
        return Read_file(Path("packed.tmp"));
    }

    // What the format's tool decompresses from the file name; true when the
    // stream is whole and its checksum right.
    bool Decompress(const Format& format, const std::string& name, std::string& plain) const
    {
        const bool whole = Shell(std::string(format.decompress) + " '" + name + "' >unpacked.tmp 2>/dev/null");
        plain = Read_file(Path("unpacked.tmp"));
        return whole;
    }

    // The console and the summary of a run on the plain table, to compare with.
    void Run_plain(const std::string& table, Outcome& outcome, std::string& summary) const
    {
        Write_file(Path("t.txt"), table);
        outcome = Run_arguments({"t.txt", "Ca"});
        ASSERT_EQ(outcome.status, 0);
        summary = Read_file(Path("tCa.txt"));
    }
};

// A table of many records with a hundred dendrite columns, all different,
// long enough for several blocks of every format.
std::string Long_table(long records)
{
    std::string table = "time";
    for (int c = 0; c < 50; ++c) {
        table += " d" + std::to_string(c) + "_Ca_dendrite_submembrane_Ca d" + std::to_string(c) +
                 "_Ca_dendrite_cytosol_Ca";
    }
    table += "\n";
    for (long r = 0; r < records; ++r) {
        table += std::to_string(r) + ".5";
        for (long c = 0; c < 100; ++c) {
            table += " " + std::to_string((r * 7 + c * c) % 1000) + "." + std::to_string((r + c) % 997);
        }
        table += "\n";
    }
    return table;
}

bool Is_whole_line_prefix(const std::string& cut, const std::string& full)
{
    return !cut.empty() && cut.back() == '\n' && full.compare(0, cut.size(), cut) == 0;
}

TEST_F(Compressed, ATableIsReadAsTheSameLinesInOneOrSeveralPieces)
{
    const std::string table = Long_table(3000);
    Outcome plain;
    std::string plain_summary;
    Run_plain(table, plain, plain_summary);
    // Cut points inside lines: the pieces are compressed one by one and joined.
    const std::size_t third = table.size() / 3 + 17;
    struct Piece_case {
        const char* what;
        std::vector<std::string> pieces;
    } const cases[] = {
        {"one piece", {table}},
        {"two pieces", {table.substr(0, third), table.substr(third)}},
        {"an empty piece between two", {table.substr(0, third), "", table.substr(third)}},
    };
    for (const Format& format : formats) {
        for (const Piece_case& c : cases) {
            SCOPED_TRACE(std::string(format.name) + ", " + c.what);
            std::string packed;
            for (const std::string& piece : c.pieces) {
                packed += Compress(format, piece);
            }
            // The name does not say the table is compressed: its bytes do.
            Write_file(Path("t.txt"), packed);
            const Outcome outcome = Run_arguments({"t.txt", "Ca"});
            EXPECT_EQ(outcome.console, plain.console);
            EXPECT_EQ(outcome.status, 0);
            EXPECT_EQ(Read_file(Path("tCa.txt")), plain_summary);
        }
    }
}

TEST_F(Compressed, LinesLongerThanADecodedBlockAreReadWhole)
{
    // 80,000 columns: each record is 640 kB, longer than the blocks the
    // decoder hands over, and the last two columns are the selected ones.
    constexpr int columns = 80000;
    std::string table = "t";
    for (int c = 1; c < columns - 2; ++c) {
        table += " x";
    }
    table += " a_Ca_dendrite_cytosol_Ca b_Ca_dendrite_submembrane_Ca\n";
    for (int r = 0; r < 6; ++r) {
        table += std::to_string(r) + ".5000";
        for (int c = 1; c < columns - 2; ++c) {
            table += " " + std::to_string((r + c) % 10) + ".00000";
        }
        table += " " + std::to_string(r) + ".25000 -" + std::to_string(r) + ".7500\n";
    }
    Outcome plain;
    std::string plain_summary;
    Run_plain(table, plain, plain_summary);
    ASSERT_EQ(std::count(plain_summary.begin(), plain_summary.end(), '\n'), 7) << "a header and six records";
    for (const Format& format : formats) {
        SCOPED_TRACE(format.name);
        Write_file(Path("t.txt"), Compress(format, table));
        const Outcome outcome = Run_arguments({"t.txt", "Ca"});
        EXPECT_EQ(outcome.console, plain.console);
        EXPECT_EQ(outcome.status, 0);
        EXPECT_EQ(Read_file(Path("tCa.txt")), plain_summary);
    }
}

// Where a format keeps the checksum of the data before it.
std::size_t Checksum_offset(const Format& format, const std::string& packed)
{
    const std::string name = format.name;
    if (name == "gzip") {
        return packed.size() - 8;  // CRC-32, then the length
    }
    if (name == "zstd") {
        return packed.size() - 4;  // the frame's content checksum ends it
    }
    // xz: the block's check comes before the index, whose size the stream
    // footer (its last 12 bytes) gives in 4-byte units.
    std::uint32_t backward = 0;
    for (int i = 3; i >= 0; --i) {
        backward = backward << 8 | static_cast<unsigned char>(packed[packed.size() - 8 + static_cast<std::size_t>(i)]);
    }
    return packed.size() - 12 - (std::size_t{backward} + 1) * 4 - 8;
}

TEST_F(Compressed, DamagedDataIsAReadErrorAfterTheWholeLinesBeforeIt)
{
    const std::string table = Long_table(3000);
    Outcome plain;
    std::string plain_summary;
    Run_plain(table, plain, plain_summary);
    struct Damage_case {
        const char* what;
        std::string (*damage)(const Format& format, const std::string& packed);
    } const cases[] = {
        {"cut in the middle",
         [](const Format&, const std::string& packed) { return packed.substr(0, packed.size() / 2); }},
        {"last byte missing",
         [](const Format&, const std::string& packed) { return packed.substr(0, packed.size() - 1); }},
        {"a corrupt byte",
         [](const Format&, const std::string& packed) {
             std::string damaged = packed;
             damaged[packed.size() / 2] = static_cast<char>(packed[packed.size() / 2] ^ 0x5a);
             return damaged;
         }},
        {"a bad checksum",
         [](const Format& format, const std::string& packed) {
             std::string damaged = packed;
             const std::size_t at = Checksum_offset(format, packed);
             damaged[at] = static_cast<char>(packed[at] ^ 1);
             return damaged;
         }},
        {"garbage after the end", [](const Format&, const std::string& packed) { return packed + "trailing text\n"; }},
    };
    for (const Format& format : formats) {
        for (const Damage_case& c : cases) {
            SCOPED_TRACE(std::string(format.name) + ", " + c.what);
            Write_file(Path("t.txt"), c.damage(format, Compress(format, table)));
            const Outcome outcome = Run_arguments({"t.txt", "Ca"});
            EXPECT_EQ(outcome.console, plain.console + "*****  Can't read: t.txt\n");
            EXPECT_EQ(outcome.status, 1);
            const std::string summary = Read_file(Path("tCa.txt"));
            EXPECT_TRUE(Is_whole_line_prefix(summary, plain_summary)) << summary.size() << " bytes";
        }
    }
}

TEST_F(Compressed, AWindowLargerThanTheReaderAllowsIsRefusedBeforeTheHeader)
{
    const std::string table = Long_table(10);
    struct Window_case {
        const char* what;
        const char* compress;
        const char* problem;
    } const cases[] = {
        // From a pipe, the tools keep the window they are asked for.
        {"zstd window of 32 MiB", "zstd -q -c --long=25", " (zstd window over 16 MiB)"},
        {"xz dictionary of 32 MiB", "xz -c -8", " (xz needs over 18 MiB to decode)"},
    };
    for (const Window_case& c : cases) {
        SCOPED_TRACE(c.what);
        Write_file(Path("plain.tmp"), table);
        ASSERT_TRUE(Shell(std::string(c.compress) + " <plain.tmp >t.txt"));
        const Outcome outcome = Run_arguments({"t.txt", "Ca"});
        EXPECT_EQ(outcome.console, "argcROOT:    3\nt.txt\nCa\nargvROOT[0]: t.txt\nargvROOT[1]: Ca\n"
                                   "infname:  t.txt\noutfname: tCa.txt\n*****  Can't read" +
                                       std::string(c.problem) + ": t.txt\n");
        EXPECT_EQ(outcome.status, 1);
    }
}

TEST_F(Compressed, MemoryStaysBoundedAtTheLargestWindowsTheReaderAllows)
{
    // More table than any window, so that the whole window is used. A child
    // starts as a copy of this process, so the table is not kept here.
    Outcome plain;
    std::string plain_summary;
    {
        const std::string table = Long_table(60000);
        Run_plain(table, plain, plain_summary);
        Write_file(Path("plain.tmp"), table);
    }
    struct Window_case {
        const char* what;
        const char* compress;
    } const cases[] = {
        {"gzip", "gzip -1 -c"},
        // From a pipe, the tools keep the window they are asked for.
        {"zstd window of 16 MiB", "zstd -q -1 --long=24 -c"},
        {"xz dictionary of 16 MiB", "xz -T1 --lzma2=preset=0,dict=16MiB -c"},
    };
    for (const Window_case& c : cases) {
        SCOPED_TRACE(c.what);
        // A zstd summary, whose compressor takes the most memory of the three.
        ASSERT_TRUE(Shell(std::string(c.compress) + " <plain.tmp >t.txt.zst"));
        const Outcome outcome = Run_arguments({"t.txt.zst", "Ca"});
        EXPECT_EQ(outcome.status, 0);
        std::string summary;
        EXPECT_TRUE(Decompress(formats[1], "tCa.txt.zst", summary));
        EXPECT_EQ(summary, plain_summary);
#ifndef DENDSUM_NOT_NATIVE_MEMORY
        EXPECT_LT(outcome.peak_rss_kb, 32 * 1024);
#endif
    }
}

// The table's bytes in each format, and plain.
struct Table_bytes {
    const char* what;
    const Format* format;  // nullptr for plain text
};

const Table_bytes table_bytes[] = {
    {"plain", nullptr}, {"gzip", &formats[0]}, {"zstd", &formats[1]}, {"xz", &formats[2]}};

TEST_F(Compressed, ASummaryNamedToBeCompressedIsCompressedWhateverTheTable)
{
    const std::string table = Long_table(3000);
    Outcome plain;
    std::string plain_summary;
    Run_plain(table, plain, plain_summary);
    for (const Table_bytes& bytes : table_bytes) {
        const std::string packed = bytes.format != nullptr ? Compress(*bytes.format, table) : table;
        for (const Format& summary_format : formats) {
            SCOPED_TRACE(std::string(bytes.what) + " table, " + summary_format.name + " summary");
            const std::string name = std::string("t.txt") + summary_format.suffix;
            const std::string summary_name = std::string("tCa.txt") + summary_format.suffix;
            Write_file(Path(name), packed);
            const Outcome outcome = Run_arguments({name, "Ca"});
            std::string expected_console = plain.console;
            for (const auto& [from, to] :
                 {std::pair<std::string, std::string>{"t.txt\n", name + "\n"}, {"tCa.txt\n", summary_name + "\n"}}) {
                for (std::size_t at = expected_console.find(from); at != std::string::npos;
                     at = expected_console.find(from, at + to.size())) {
                    expected_console.replace(at, from.size(), to);
                }
            }
            EXPECT_EQ(outcome.console, expected_console);
            EXPECT_EQ(outcome.status, 0);
            std::string summary;
            EXPECT_TRUE(Decompress(summary_format, summary_name, summary));
            EXPECT_EQ(summary, plain_summary);
        }
        // Any other name is plain text, whatever the table's format.
        SCOPED_TRACE(std::string(bytes.what) + " table, plain summary");
        Write_file(Path("t.txt"), packed);
        EXPECT_EQ(Run_arguments({"t.txt", "Ca"}).status, 0);
        EXPECT_EQ(Read_file(Path("tCa.txt")), plain_summary);
    }
}

long File_size(const std::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0 ? static_cast<long>(info.st_size) : -1;
}

TEST_F(Compressed, ACompressedSummaryCutByAFullDiskDecompressesToWholeLines)
{
    const std::string table = Long_table(3000);
    Outcome plain;
    std::string plain_summary;
    Run_plain(table, plain, plain_summary);
    for (const Format& format : formats) {
        SCOPED_TRACE(format.name);
        const std::string name = std::string("t.txt") + format.suffix;
        const std::string summary_name = std::string("tCa.txt") + format.suffix;
        Write_file(Path(name), table);
        ASSERT_EQ(Run_arguments({name, "Ca"}).status, 0);
        const long full_size = File_size(Path(summary_name));
        // A limit inside the compressed lines: what reached the file before
        // the failed write stays, and is whole lines.
        const Outcome outcome = Run({{name, "Ca"}, static_cast<rlim_t>(full_size / 2)});
        EXPECT_EQ(outcome.status, 1);
        EXPECT_NE(outcome.console.find("*****  Can't write: " + summary_name + "\n"), std::string::npos);
        std::string summary;
        Decompress(format, summary_name, summary);
        EXPECT_TRUE(Is_whole_line_prefix(summary, plain_summary)) << summary.size() << " bytes";
        EXPECT_LT(summary.size(), plain_summary.size());
    }
}

TEST_F(Compressed, AKilledRunLeavesACompressedPrefixOfTheFullSummary)
{
    for (const Format& format : formats) {
        SCOPED_TRACE(format.name);
        const std::string name = std::string("long.txt") + format.suffix;
        const std::string summary_name = std::string("longCa.txt") + format.suffix;
        bool killed_once = false;
        for (long records = 50000; records <= 200000 && !killed_once; records *= 2) {
            Write_file(Path(name), Long_table(records));
            unlink(Path(summary_name).c_str());
            int console_fd = -1;
            const pid_t child = Start({{name, "Ca"}}, console_fd);
            ASSERT_GT(child, 0);
            // Kill the run once its summary holds a few flushed blocks.
            const struct timespec pause = {0, 100000};
            int status = 0;
            bool ended = false;
            while (!(ended = (waitpid(child, &status, WNOHANG) == child)) && File_size(Path(summary_name)) < 4096) {
                nanosleep(&pause, nullptr);
            }
            if (!ended) {
                kill(child, SIGKILL);
            }
            Finish(child, console_fd);
            if (ended) {
                continue;  // it finished first: try a longer table
            }
            killed_once = true;
            const long cut_size = File_size(Path(summary_name));
            std::string cut;
            EXPECT_FALSE(Decompress(format, summary_name, cut)) << "a killed run's stream has no end";
            ASSERT_EQ(Run_arguments({name, "Ca"}).status, 0);
            std::string full;
            ASSERT_TRUE(Decompress(format, summary_name, full));
            EXPECT_GT(cut.size(), 0u);
            EXPECT_EQ(cut, full.substr(0, cut.size()));
            // Each flush is written whole, but the kernel may stop a write
            // that a SIGKILL interrupts at a page boundary of the file.
            EXPECT_TRUE(cut.back() == '\n' || cut_size % 4096 == 0) << cut_size << " bytes";
        }
        EXPECT_TRUE(killed_once) << "every run finished before it could be killed";
    }
}

}  // namespace
