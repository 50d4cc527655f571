// The pass over a table file in chunks, taken by several threads, against
// the one-thread pass over the same table as a stream: the same summary,
// byte for byte, and the same end, wherever the table's records end.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "run/input/line_reader.h"
#include "run/output/summary_writer.h"
#include "run/pass/pass.h"
#include "run/run.h"
#include "support/files.h"
#include "support/random_records.h"

namespace {

struct Pass_result {
    std::string summary;
    Pass_end end = Pass_end::write_error;
    Read_problem problem = Read_problem::none;
};

// What happens to the table's file once its header has been read.
using Table_change = std::function<void(const std::string& path)>;

// The summary lines of the table's records, from the stream pass when
// threads is 1 and from the chunked pass otherwise.
Pass_result Run_pass(const std::string& table, int threads, const Table_change& change = {})
{
    const std::string table_path = Make_temporary_file("dendsum_pass");
    const std::string summary_path = Make_temporary_file("dendsum_pass");
    Write_file(table_path, table);
    Line_reader reader;
    Start_reading(reader, open(table_path.c_str(), O_RDONLY));
    std::string_view header;
    const Read_status read = Read_line(reader, header);
    const Column_plan plan = Plan_columns(read == Read_status::line ? std::string(header) : std::string(), "Ca");
    if (change) {
        change(table_path);
    }
    Summary_writer writer;
    Start_summary(writer, open(summary_path.c_str(), O_WRONLY | O_TRUNC), 0);
    Progress progress;
    Pass_result result;
    if (threads == 1) {
        result.end = Summarise_stream(reader, plan, Field_precision{}, writer, progress);
    } else {
        EXPECT_TRUE(Chunks_possible(reader));
        EXPECT_TRUE(Summarise_chunks(reader, plan, Field_precision{}, threads, writer, progress, result.end));
        EXPECT_TRUE(Pending_lines(writer).empty());
    }
    EXPECT_TRUE(Write_pending(writer));
    EXPECT_TRUE(Close_summary(writer));
    result.problem = Reading_problem(reader);
    Stop_reading(reader);
    result.summary = Read_file(summary_path);
    std::remove(table_path.c_str());
    std::remove(summary_path.c_str());
    return result;
}

std::string Table_header(int compartments)
{
    // Each compartment adds two columns, so three compartments give seven names with the time. The
    // names end in Ca because Run_pass plans for that quantity.
    std::string header = "time";
    for (int i = 0; i < compartments; ++i) {
        header += " cell_dendrite_" + std::to_string(i) + "_submembrane_Ca";
        header += " cell_dendrite_" + std::to_string(i) + "_cytosol_Ca";
    }
    return header + "\n";
}

// A record of the header's columns in one random format, minus missing words.
std::string Table_record(Random& random, const Format& format, int compartments, int missing = 0)
{
    std::string record = std::to_string(Below(random, 100000));
    // With three compartments and one word missing, five values follow the time: six words against
    // the header's seven names.
    for (int i = 0; i < 2 * compartments - missing; ++i) {
        record += ' ';
        record += Formatted_number(random, format);
    }
    return record;
}

// How the table ends, and what comes after its records.
enum class Ending { whole, no_final_newline, empty_line, incomplete_record, blank_last_line };

// Records are added until their bytes, newlines included, reach the wanted size, so they overshoot
// it by less than one record, and the header comes on top. The size must be above zero, as the
// stop is drawn from the records there are.
std::string Random_table(Random& random, int compartments, std::size_t bytes, Ending ending)
{
    const Format format = Random_format(random);
    std::vector<std::string> records;
    std::size_t size = 0;
    while (size < bytes) {
        records.push_back(Table_record(random, format, compartments));
        size += records.back().size() + 1;
    }
    // The stop falls anywhere, at a chunk's edge or inside one.
    const std::size_t stop = static_cast<std::size_t>(Below(random, static_cast<int>(records.size())));
    // The records after the stop stay in the table, so a later chunk can hold complete records
    // beyond the place where the table breaks off, and both passes must still agree.
    if (ending == Ending::empty_line) {
        records[stop].clear();
    } else if (ending == Ending::incomplete_record) {
        records[stop] = Table_record(random, format, compartments, 1);
    }
    std::string table = Table_header(compartments);
    for (const std::string& record : records) {
        table += record;
        table += '\n';
    }
    if (ending == Ending::no_final_newline) {
        table.pop_back();
    } else if (ending == Ending::blank_last_line) {
        table += '\n';
    }
    return table;
}

TEST(Summarise_chunks, WritesWhatTheStreamPassWrites)
{
    struct Shape {
        const char* what;
        int compartments;
        std::size_t bytes;
    } const shapes[] = {
        {"narrow", 3, 3u << 20},
        {"medium", 60, 3u << 20},
        {"wide", 1000, 4u << 20},
        {"records longer than a read", 40000, 6u << 20},
    };
    const Ending endings[] = {Ending::whole, Ending::no_final_newline, Ending::empty_line, Ending::incomplete_record,
                              Ending::blank_last_line};
    Random random{20261222};
    for (const Shape& shape : shapes) {
        for (const Ending ending : endings) {
            SCOPED_TRACE(std::string(shape.what) + ", ending " + std::to_string(static_cast<int>(ending)));
            const std::string table = Random_table(random, shape.compartments, shape.bytes, ending);
            const Pass_result streamed = Run_pass(table, 1);
            EXPECT_EQ(streamed.end, ending == Ending::incomplete_record ? Pass_end::incomplete : Pass_end::table_end);
            // Two empty summaries would agree as well, so a whole table must give some lines. The
            // demand is not made of the other endings, since a stop at the first record may leave
            // nothing to summarise.
            EXPECT_FALSE(streamed.summary.empty() && ending == Ending::whole);
            for (const int threads : {2, 3, 8}) {
                SCOPED_TRACE(std::to_string(threads) + " threads");
                const Pass_result chunked = Run_pass(table, threads);
                EXPECT_EQ(chunked.end, streamed.end);
                EXPECT_TRUE(chunked.summary == streamed.summary)
                    << chunked.summary.size() << " bytes against " << streamed.summary.size();
            }
        }
    }
}

// A regular file is read up to the size it had when reading started: what
// is appended after that is not read, at any thread count, and a file cut
// shorter than that is a read error after the whole lines before the cut.
TEST(Summarise_chunks, ReadsATableUpToItsSizeWhenReadingStarted)
{
    Random random{20270102};
    const std::string table = Random_table(random, 3, 3u << 20, Ending::whole);
    const std::string more = Random_table(random, 3, 1u << 20, Ending::whole).substr(Table_header(3).size());
    const Pass_result unchanged = Run_pass(table, 1);
    ASSERT_EQ(unchanged.end, Pass_end::table_end);
    const auto grow = [&](const std::string& path) {
        std::FILE* file = std::fopen(path.c_str(), "ab");
        ASSERT_NE(file, nullptr);
        ASSERT_EQ(std::fwrite(more.data(), 1, more.size(), file), more.size());
        ASSERT_EQ(std::fclose(file), 0);
    };
    const auto shrink = [&](const std::string& path) {
        ASSERT_EQ(truncate(path.c_str(), static_cast<off_t>(table.size() / 2)), 0);
    };
    for (const int threads : {1, 2, 8}) {
        SCOPED_TRACE(std::to_string(threads) + " threads");
        const Pass_result grown = Run_pass(table, threads, grow);
        EXPECT_EQ(grown.end, Pass_end::table_end);
        EXPECT_TRUE(grown.summary == unchanged.summary) << grown.summary.size() << " bytes";
        const Pass_result shrunk = Run_pass(table, threads, shrink);
        EXPECT_EQ(shrunk.end, Pass_end::read_error);
        EXPECT_EQ(shrunk.problem, Read_problem::shrank);
        ASSERT_FALSE(shrunk.summary.empty());
        EXPECT_LT(shrunk.summary.size(), unchanged.summary.size());
        EXPECT_EQ(shrunk.summary.back(), '\n');
        EXPECT_EQ(unchanged.summary.compare(0, shrunk.summary.size(), shrunk.summary), 0);
    }
}

// A record of exactly length bytes with its newline: the time, the
// record's number zero-filled to make up the length, and a count of seven
// digits for each column of a header of the given compartments, so that a
// line read a byte short or a byte late changes its summary line.
std::string Record_of_length(Random& random, int compartments, int number, std::size_t length)
{
    std::string values;
    for (int i = 0; i < 2 * compartments; ++i) {
        values += ' ';
        values += std::to_string(1000000 + Below(random, 9000000));
    }
    std::string time = std::to_string(number);
    time.insert(0, length - 1 - values.size() - time.size(), '0');
    return time + values + "\n";
}

// Tables whose lines all have one length that meets the reads of 64 KiB and
// the chunks (16 KiB, then up to 1 MiB, from the first record on) exactly:
// a line starts right at a chunk's start or a read's end, or just before or
// after it, and a window moves by a single byte. The threads write what one
// thread writes, byte for byte.
TEST(Summarise_chunks, LinesThatMeetTheReadsAndTheChunksExactly)
{
    const std::size_t lengths[] = {chunk_bytes_min,
                                   chunk_bytes_min + 1,
                                   2 * chunk_bytes_min,
                                   chunk_read_bytes - 1,
                                   chunk_read_bytes,
                                   chunk_read_bytes + 1,
                                   chunk_read_bytes + chunk_bytes_min,
                                   chunk_bytes_max / 4};
    constexpr int records = 200;
    Random random{20270105};
    for (const std::size_t length : lengths) {
        SCOPED_TRACE("lines of " + std::to_string(length) + " bytes");
        // Room for a time of at least eight characters.
        const int compartments = static_cast<int>((length - 1 - 8) / 16);
        std::string table = Table_header(compartments);
        for (int number = 0; number < records; ++number) {
            table += Record_of_length(random, compartments, number, length);
        }
        const Pass_result streamed = Run_pass(table, 1);
        ASSERT_EQ(std::count(streamed.summary.begin(), streamed.summary.end(), '\n'), records);
        for (const int threads : {2, 4, 8}) {
            SCOPED_TRACE(std::to_string(threads) + " threads");
            const Pass_result chunked = Run_pass(table, threads);
            EXPECT_EQ(chunked.end, streamed.end);
            EXPECT_TRUE(chunked.summary == streamed.summary)
                << chunked.summary.size() << " bytes against " << streamed.summary.size();
        }
    }
}

// Four threads share at most two records here. The header has three names, so 1 2 3 is a complete
// record and 1 2 is one word short.
TEST(Summarise_chunks, TablesOfAFewBytes)
{
    const std::string header = Table_header(1);
    const std::string cases[] = {
        "",
        header,
        header.substr(0, header.size() - 1),
        header + "\n",
        header + "1 2 3",
        header + "1 2 3\n\n4 5 6\n",
        header + "1 2\n4 5 6\n",
        header + "\n\n",
    };
    for (const std::string& table : cases) {
        SCOPED_TRACE(table);
        const Pass_result streamed = Run_pass(table, 1);
        const Pass_result chunked = Run_pass(table, 4);
        EXPECT_EQ(chunked.end, streamed.end);
        EXPECT_EQ(chunked.summary, streamed.summary);
    }
}

// A setting outside 1 to 256, or with a letter before or after the number, counts as no setting.
// The last one is too large for 64 bits and must not wrap into the range.
TEST(Thread_count, TakesAWholeNumberInRangeOrTheProcessors)
{
    const int usual = Thread_count(nullptr);
    EXPECT_GE(usual, 1);
    EXPECT_LE(usual, default_threads);
    struct Setting_case {
        const char* setting;
        int threads;
    } const cases[] = {
        {"1", 1},      {"4", 4},       {"256", 256},  {"", usual},   {"0", usual},
        {"-2", usual}, {"257", usual}, {"4x", usual}, {"x4", usual}, {"99999999999999999999", usual},
    };
    for (const Setting_case& c : cases) {
        SCOPED_TRACE(c.setting);
        EXPECT_EQ(Thread_count(c.setting), c.threads);
    }
}

TEST(Thread_count, UnlessSetOneThreadForEachFewMegabytesLeft)
{
    const int usual = Thread_count(nullptr);
    struct Size_case {
        const char* setting;
        std::uint64_t bytes;
        int threads;
    } const cases[] = {
        {nullptr, 0, 1},
        {nullptr, 2532, 1},
        {nullptr, thread_bytes_min - 1, 1},
        {nullptr, 2 * thread_bytes_min, std::min(2, usual)},
        {nullptr, 3 * thread_bytes_min - 1, std::min(2, usual)},
        {nullptr, 100 * thread_bytes_min, usual},
        {"", 2532, 1},
        {"8", 2532, 8},
        {"3", 100 * thread_bytes_min, 3},
        // Anything but a whole number takes the default, whatever number it starts with.
        {"4x", 2532, 1},
        {"4.0", 2532, 1},
        {"4e0", 2532, 1},
        {"0x4", 2532, 1},
        {"8 threads", 2532, 1},
    };
    for (const Size_case& c : cases) {
        SCOPED_TRACE(std::string(c.setting == nullptr ? "no setting" : c.setting) + ", " + std::to_string(c.bytes) +
                     " bytes");
        EXPECT_EQ(Thread_count(c.setting, c.bytes), c.threads);
    }
}

// Without a setting, as many threads as the processors the run may use, at
// most default_threads: for each number of this machine's processors, given
// to the test's thread as its affinity, as a batch system would. (A machine
// of default_threads processors or fewer cannot show the cap.)
TEST(Thread_count, WithoutASettingTheProcessorsOfTheAffinityUpToTheCap)
{
    cpu_set_t all;
    CPU_ZERO(&all);
    ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
    std::vector<int> processors;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        if (CPU_ISSET(cpu, &all)) {
            processors.push_back(cpu);
        }
    }
    cpu_set_t some;
    CPU_ZERO(&some);
    for (std::size_t count = 1; count <= processors.size(); ++count) {
        CPU_SET(processors[count - 1], &some);
        if (sched_setaffinity(0, sizeof some, &some) != 0) {
            ADD_FAILURE() << "cannot run on " << count << " processors";
            break;
        }
        const int expected = std::min(static_cast<int>(count), default_threads);
        SCOPED_TRACE(std::to_string(count) + " processors");
        EXPECT_EQ(Thread_count(nullptr), expected);
        EXPECT_EQ(Thread_count("", 100 * thread_bytes_min), expected);
        EXPECT_EQ(Thread_count("4x"), expected);
        EXPECT_EQ(Thread_count(nullptr, 2 * thread_bytes_min), std::min(2, expected));
        EXPECT_EQ(Thread_count("12"), 12);
    }
    ASSERT_EQ(sched_setaffinity(0, sizeof all, &all), 0);
}

TEST(Chunks_possible, OnlyForAPlainTableInARegularFile)
{
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    ASSERT_EQ(write(ends[1], "time\n1\n", 7), 7);
    // With the writing end closed, the reader comes to the end of the data instead of waiting for
    // more.
    close(ends[1]);
    Line_reader piped;
    Start_reading(piped, ends[0]);
    std::string_view line;
    ASSERT_EQ(Read_line(piped, line), Read_status::line);
    EXPECT_FALSE(Chunks_possible(piped));
    Stop_reading(piped);

    const std::string path = Make_temporary_file("dendsum_pass");
    // The length is given because the bytes include zeros, at which a string made from the bare
    // literal would end.
    Write_file(path,
               std::string("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03\x03\x00\x00\x00\x00\x00\x00\x00\x00\x00", 20));
    Line_reader packed;
    Start_reading(packed, open(path.c_str(), O_RDONLY));
    Read_line(packed, line);
    EXPECT_FALSE(Chunks_possible(packed));
    Stop_reading(packed);
    std::remove(path.c_str());
}

}  // namespace
