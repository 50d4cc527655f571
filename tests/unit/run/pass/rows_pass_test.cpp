// The Python module's pass (Collect_rows) against the command line's: the
// rows of several quantities from one read, stream or chunked, formatted as
// the summary's lines, are each quantity's summary from its own stream pass,
// byte for byte, wherever the records end; and a taker that says stop stops
// the pass with the rows before it.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "run/input/line_reader.h"
#include "run/output/summary_format.h"
#include "run/output/summary_writer.h"
#include "run/pass/pass.h"
#include "run/pass/record.h"
#include "run/run.h"
#include "support/files.h"
#include "support/random_records.h"

namespace {

// Ca is the beginning of CaB, so a column choice that compared only the start of the quantity
// would mix the two and change the summary of Ca.
const char* const three_quantities[] = {"Ca", "CaB", "Na"};

// A header of three quantities: in blocks one after the other, or
// interleaved compartment by compartment.
std::string Three_quantity_header(int compartments, bool interleaved)
{
    // The number of columns must agree with Table_of: the time, then for each of the three parts
    // one soma column and two columns per compartment. Four compartments give 1 + 3 * 9 = 28
    // columns.
    std::string header = "time";
    for (int q = 0; q < 3; ++q) {
        header += std::string(" cell_soma_") + three_quantities[q];
        for (int i = 0; i < compartments; ++i) {
            for (const char* kind : {"submembrane", "cytosol"}) {
                // Interleaved, part q starts with quantity q and moves on with each compartment:
                // part 1 goes CaB, Na, Ca, CaB. The compartment number counts on through the
                // parts, so no two compartments share a name.
                const char* quantity = interleaved ? three_quantities[(i + q) % 3] : three_quantities[q];
                header += " cell_dendrite_" + std::to_string(q * compartments + i) + "_" + kind + "_" + quantity;
            }
        }
    }
    return header;
}

// The time is not among the words, so a record has words + 1 numbers.
std::string Record_of(Random& random, const Format& format, int words, bool spaced_oddly)
{
    std::string record = std::to_string(Below(random, 100000));
    for (int i = 0; i < words; ++i) {
        record += ' ';
        // The tab comes after a space and directly before the number, so splitting at spaces gives
        // as many tokens as before. The record stays complete, only its spacing is irregular.
        if (spaced_oddly && Below(random, 30) == 0) {
            record += '\t';
        }
        record += Formatted_number(random, format);
    }
    return record;
}

enum class Ending { whole, empty_line, incomplete_record };

std::string Table_of(Random& random, int compartments, bool interleaved, std::size_t bytes, Ending ending)
{
    const Format format = Random_format(random);
    const bool spaced_oddly = Below(random, 3) == 0;
    const int words = 3 * (1 + 2 * compartments);
    std::vector<std::string> records;
    std::size_t size = 0;
    // The added 1 is the record's newline. The records together reach at least the wanted size,
    // going past it by less than one record.
    while (size < bytes) {
        records.push_back(Record_of(random, format, words, spaced_oddly));
        size += records.back().size() + 1;
    }
    // Any record may be the one that ends the pass, even the first, which leaves no rows at all.
    // The records after it stay whole, so a pass that ran on would give extra lines and fail the
    // comparison.
    const std::size_t stop = static_cast<std::size_t>(Below(random, static_cast<int>(records.size())));
    if (ending == Ending::empty_line) {
        records[stop].clear();
    } else if (ending == Ending::incomplete_record) {
        // One word short of the header's columns, which makes the record incomplete.
        records[stop] = Record_of(random, format, words - 1, spaced_oddly);
    }
    std::string table = Three_quantity_header(compartments, interleaved) + "\n";
    for (const std::string& record : records) {
        table += record + "\n";
    }
    return table;
}

// A reader of the table file past its header, and the header.
std::string Open_table(const std::string& path, Line_reader& reader)
{
    // The reader is left at the first record, where both passes must start. The header is copied
    // into a string because the plans are made from it after this function's view is gone.
    Start_reading(reader, open(path.c_str(), O_RDONLY));
    std::string_view header;
    return Read_line(reader, header) == Read_status::line ? std::string(header) : std::string();
}

// The summary lines of one quantity by the command line's stream pass.
std::string Streamed_lines(const std::string& path, const std::string& quantity, Pass_end& end)
{
    Line_reader reader;
    const Column_plan plan = Plan_columns(Open_table(path, reader), quantity);
    const std::string summary_path = Make_temporary_file("dendsum_rows");
    Summary_writer writer;
    Start_summary(writer, open(summary_path.c_str(), O_WRONLY | O_TRUNC), 0);
    Progress progress;
    end = Summarise_stream(reader, plan, Field_precision{}, writer, progress);
    // What is still pending must be written and the file closed before it is read back, or the
    // expected text could lack its last lines.
    EXPECT_TRUE(Write_pending(writer));
    EXPECT_TRUE(Close_summary(writer));
    Stop_reading(reader);
    std::string lines = Read_file(summary_path);
    std::remove(summary_path.c_str());
    return lines;
}

// The rows of Collect_rows, made into each quantity's summary lines.
struct Collected {
    std::vector<std::string> lines;
    Rows_end end = Rows_end::stopped;
    std::size_t takes = 0;
};

// A group is a 64-bit count n, n times as doubles, then for each plan six runs of n floats, one
// run per statistic. With n = 2 and 3 plans that is 8 + 16 + 3 * 48 = 168 bytes. The pointer must
// stand at the start of a whole group and is left at the start of the next.
void Add_group_lines(const char*& at, std::size_t plans, std::vector<std::string>& lines)
{
    std::uint64_t records;
    std::memcpy(&records, at, sizeof records);
    at += sizeof records;
    std::vector<double> times(records);
    std::memcpy(times.data(), at, records * sizeof(double));
    at += records * sizeof(double);
    for (std::size_t p = 0; p < plans; ++p) {
        std::vector<Row_stats> stats(records);
        // This is the order of the runs in the group. Changing it here alone would put the values
        // into the wrong statistics without any error in the sizes.
        for (float Row_stats::*field :
             {&Row_stats::M_cytosol, &Row_stats::S_cytosol, &Row_stats::S_cytosol1, &Row_stats::M_submembrane,
              &Row_stats::S_submembrane, &Row_stats::S_submembrane1}) {
            for (std::uint64_t k = 0; k < records; ++k) {
                std::memcpy(&(stats[k].*field), at, sizeof(float));
                at += sizeof(float);
            }
        }
        // Lines are appended, so the groups of all takes join into one summary per plan, provided
        // they come in the order of the table.
        for (std::uint64_t k = 0; k < records; ++k) {
            Append_record_line_fast(lines[p], times[k], stats[k]);
        }
    }
}

// With 0 the taker never asks to stop, since the count of takes is already 1 when first compared.
Collected Collect(const std::string& path, const std::vector<std::string>& quantities, int threads,
                  std::size_t stop_after_takes = 0)
{
    Line_reader reader;
    const std::string header = Open_table(path, reader);
    std::vector<Column_plan> plans;
    plans.reserve(quantities.size());
    for (const std::string& quantity : quantities) {
        plans.push_back(Plan_columns(header, quantity));
    }
    Collected collected;
    collected.lines.resize(plans.size());
    // One call may bring several groups, which must fill the rows exactly. The taker changes the
    // lines and the count without a lock, so it relies on its calls not overlapping, whatever the
    // number of threads. With a stop after 3 takes, the third call still adds its rows and then
    // returns false.
    const Rows_taker take = [&](const std::string& rows) {
        const char* at = rows.data();
        while (at < rows.data() + rows.size()) {
            Add_group_lines(at, plans.size(), collected.lines);
        }
        EXPECT_EQ(at, rows.data() + rows.size());
        return ++collected.takes != stop_after_takes;
    };
    collected.end = Collect_rows(reader, plans, threads, take);
    Stop_reading(reader);
    return collected;
}

TEST(Collect_rows, GivesEachQuantitysSummaryFromOneRead)
{
    struct Shape {
        const char* what;
        int compartments;
        std::size_t bytes;
    } const shapes[] = {{"narrow", 4, 2u << 20}, {"wide", 300, 3u << 20}};
    // All the quantities in header order, two of them against that order, and one alone: the
    // results must follow the order of the plans, not that of the columns.
    const std::vector<std::vector<std::string>> orders = {{"Ca", "CaB", "Na"}, {"Na", "Ca"}, {"CaB"}};
    Random random{20261225};
    for (const Shape& shape : shapes) {
        for (const bool interleaved : {false, true}) {
            for (const Ending ending : {Ending::whole, Ending::empty_line, Ending::incomplete_record}) {
                SCOPED_TRACE(std::string(shape.what) + (interleaved ? ", interleaved" : ", blocks") + ", ending " +
                             std::to_string(static_cast<int>(ending)));
                const std::string path = Make_temporary_file("dendsum_rows");
                Write_file(path, Table_of(random, shape.compartments, interleaved, shape.bytes, ending));
                for (const std::vector<std::string>& order : orders) {
                    std::vector<std::string> expected;
                    expected.reserve(order.size());
                    Pass_end streamed_end = Pass_end::write_error;
                    for (const std::string& quantity : order) {
                        expected.push_back(Streamed_lines(path, quantity, streamed_end));
                    }
                    // The special record decides how the pass must end; the rows before it are
                    // still expected in full.
                    const Rows_end expected_end = ending == Ending::whole        ? Rows_end::table_end
                                                  : ending == Ending::empty_line ? Rows_end::empty_line
                                                                                 : Rows_end::incomplete;
                    for (const int threads : {1, 2, 3, 8}) {
                        SCOPED_TRACE(std::to_string(threads) + " threads, " + std::to_string(order.size()) +
                                     " quantities");
                        const Collected collected = Collect(path, order, threads);
                        EXPECT_EQ(collected.end, expected_end);
                        for (std::size_t q = 0; q < order.size(); ++q) {
                            // Compared as a plain condition, so that a failure prints the two
                            // sizes instead of whole summaries.
                            EXPECT_TRUE(collected.lines[q] == expected[q])
                                << order[q] << ": " << collected.lines[q].size() << " bytes against "
                                << expected[q].size();
                        }
                    }
                }
                std::remove(path.c_str());
            }
        }
    }
}

TEST(Collect_rows, StopsWhenTheTakerSaysSo)
{
    Random random{7};
    const std::string path = Make_temporary_file("dendsum_rows");
    // The table must be large enough that three takes do not cover it, or the check below for a
    // shorter summary would fail.
    Write_file(path, Table_of(random, 4, false, 4u << 20, Ending::whole));
    Pass_end streamed_end = Pass_end::write_error;
    const std::string whole = Streamed_lines(path, "CaB", streamed_end);
    for (const int threads : {1, 4}) {
        SCOPED_TRACE(std::to_string(threads) + " threads");
        const Collected collected = Collect(path, {"CaB", "Ca"}, threads, 3);
        EXPECT_EQ(collected.end, Rows_end::stopped);
        // Exactly three: no further call may follow the one that returned false, even with several
        // threads at work.
        EXPECT_EQ(collected.takes, 3u);
        EXPECT_FALSE(collected.lines[0].empty());
        EXPECT_LT(collected.lines[0].size(), whole.size());
        // The collected lines must be the very beginning of the whole summary, which shows that
        // the takes came in table order with nothing skipped between them.
        EXPECT_EQ(whole.compare(0, collected.lines[0].size(), collected.lines[0]), 0);
    }
    std::remove(path.c_str());
}

}  // namespace
