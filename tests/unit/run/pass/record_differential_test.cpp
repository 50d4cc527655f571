// Randomised comparison of the fast record path with the straightforward one:
// headers and records full of odd words and white space, with a fixed seed.
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "run/output/summary_format.h"
#include "run/pass/record.h"
#include "run/run.h"
#include "support/differential.h"
#include "support/random_records.h"
#include "text/text.h"

namespace {

// Every vector version of the scan finds the tokens and words the plain one finds.
void Expect_same_scans(std::string_view line)
{
    // Positions are compared for the first 40 words at most, while the word count may run higher,
    // hence the smaller of the two below. The arrays hold scan_room entries beyond the wanted
    // ones.
    constexpr int wanted = 40;
    std::uint32_t begins[2][wanted + scan_room];
    std::uint32_t ends[2][wanted + scan_room];
    const Record_scan plain = Scan_record_plain(line, wanted, begins[1], ends[1]);
    const int words = plain.words < wanted ? plain.words : wanted;
    for (const Scan_version& version : Vector_scans()) {
        const Record_scan scan = version.scan(line, wanted, begins[0], ends[0]);
        ASSERT_EQ(scan.space_tokens, plain.space_tokens) << version.name << ": " << Shown(line);
        ASSERT_EQ(scan.words, plain.words) << version.name << ": " << Shown(line);
        for (int i = 0; i < words; ++i) {
            ASSERT_EQ(begins[0][i], begins[1][i]) << version.name << ": " << Shown(line);
            ASSERT_EQ(ends[0][i], ends[1][i]) << version.name << ": " << Shown(line);
        }
    }
    // The plain scan's positions stand for every version's here, because the loop above has just
    // found them equal.
    Expect_strtod_values(line, begins[1], ends[1], words);
}

TEST(FastRecordPath, AgreesWithTheReferenceOnRandomRecords)
{
    Random random{20261222};
    // The seed fixes the sequence of cases, but the speed of the machine decides how many are
    // reached. The deadline is looked at only between headers, so the last header still gets its
    // full set of records.
    const auto deadline = std::chrono::steady_clock::now() + time_budget;
    long compared = 0;
    long accepted = 0;
    while (std::chrono::steady_clock::now() < deadline) {
        const std::string quantity = Pick(random, quantities);
        // About one header in four may have up to 299 names; the others stay below 12, where small
        // and empty column sets are common.
        const int names = Below(random, 4) == 0 ? Below(random, 300) : Below(random, 12);
        const std::string header = Header(random, quantity, names);
        const Column_plan plan = Plan_columns(header, quantity);
        Record_scratch scratch;
        Prepare_scratch(plan, scratch);
        // The same records through the groups whose statistics are worked out
        // side by side: every lane position, and groups cut short.
        Record_scratch group_scratch;
        Prepare_scratch(plan, group_scratch);
        std::string grouped_lines;
        std::string reference_lines;
        Token_list words;
        // Both scratches serve all the records of one header, so anything left over from one
        // record, rejected ones included, would show up in the results of a later one.
        for (int r = 0; r < 20; ++r) {
            const std::string text = Below(random, 50) == 0 ? std::string() : Record(random, plan.nmembers);
            // In a buffer of its exact size, so that the sanitizer build sees a read past the line.
            const std::vector<char> bytes(text.begin(), text.end());
            const std::string_view line(bytes.data(), bytes.size());
            double reference_time = 0.0;
            double fast_time = 0.0;
            Row_stats reference;
            Row_stats fast;
            const Record_verdict expected = Reference_record(line, plan, words, reference_time, reference);
            const Record_verdict actual = Fast_record(line, plan, scratch, fast_time, fast);
            ++compared;
            ASSERT_EQ(expected, actual) << "header: " << Shown(header) << "\nrecord: " << Shown(line);
            // The grouped path must give its verdict at once, but the lines of accepted records
            // may come later. That is why its text is compared only after the loop, when nothing
            // is waiting.
            ASSERT_EQ(expected, Take_record(line, plan, group_scratch, grouped_lines)) << Shown(line);
            // Emptying the group at random moments, about once in eight records, makes groups of
            // varying length, and the next record then starts a new group.
            if (Below(random, 8) == 0) {
                Summarise_waiting(plan, group_scratch, grouped_lines);
            }
            // A failed ASSERT inside the helper returns only from the helper; this wrapper makes
            // it end the test as well.
            ASSERT_NO_FATAL_FAILURE(Expect_same_scans(line));
            // A rejected record has only its verdict compared. It adds nothing to reference_lines,
            // so a line for it in the grouped output would fail the comparison after the loop.
            if (expected != Record_verdict::accepted) {
                continue;
            }
            ++accepted;
            const float reference_values[] = {reference.M_cytosol,     reference.S_cytosol,
                                              reference.S_cytosol1,    reference.M_submembrane,
                                              reference.S_submembrane, reference.S_submembrane1};
            const float fast_values[] = {fast.M_cytosol,     fast.S_cytosol,     fast.S_cytosol1,
                                         fast.M_submembrane, fast.S_submembrane, fast.S_submembrane1};
            // Two NaNs are unequal under ==, and records may well produce them, so the numbers are
            // compared through Same_number.
            ASSERT_TRUE(Same_number(reference_time, fast_time)) << Shown(line);
            for (int i = 0; i < 6; ++i) {
                ASSERT_TRUE(Same_number(reference_values[i], fast_values[i]))
                    << "statistic " << i << "\nheader: " << Shown(header) << "\nrecord: " << Shown(line);
            }
            std::string reference_line;
            std::string fast_line;
            Append_record_line(reference_line, reference_time, reference);
            Append_record_line_fast(fast_line, fast_time, fast);
            ASSERT_EQ(reference_line, fast_line) << Shown(line);
            reference_lines += reference_line;
        }
        // The last group may be only partly filled. Without this call its lines would be absent
        // from grouped_lines and the comparison would fail.
        Summarise_waiting(plan, group_scratch, grouped_lines);
        ASSERT_EQ(reference_lines, grouped_lines) << "header: " << Shown(header);
    }
    // If nearly all records were rejected, the loop would compare little more than verdicts. The
    // strict comparison also fails a run that compared nothing, since 0 is not greater than 0.
    EXPECT_GT(accepted, compared / 4) << "the generator should mostly make complete records";
}

}  // namespace
