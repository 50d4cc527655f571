// Randomised comparison of the fast formatter with snprintf, with a fixed
// seed, and the values where a field gains a digit.
#include <chrono>
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "run/output/summary_format.h"
#include "support/differential.h"
#include "support/random_records.h"

namespace {

TEST(FastFormatting, EqualsSnprintfOnRandomValues)
{
    Random random{11};
    const auto deadline = std::chrono::steady_clock::now() + time_budget / 3;
    while (std::chrono::steady_clock::now() < deadline) {
        const double value = Random_double(random);
        std::string expected;
        std::string actual;
        Append_field(expected, value);
        Append_field_fast(actual, value);
        ASSERT_EQ(expected, actual) << value;
        // Whole lines, whose fields the fast formatter puts together in one go.
        const Row_stats stats{static_cast<float>(Random_double(random)), static_cast<float>(Random_double(random)),
                              static_cast<float>(Random_double(random)), static_cast<float>(Random_double(random)),
                              static_cast<float>(Random_double(random)), static_cast<float>(Random_double(random))};
        expected.clear();
        actual.clear();
        Append_record_line(expected, value, stats);
        Append_record_line_fast(actual, value, stats);
        ASSERT_EQ(expected, actual) << value;
        // Lines of the usual sizes, every field below 10^5, ties of the last
        // decimal among them.
        const auto usual = [&random]() {
            const double magnitude = static_cast<double>(Below(random, 200000001) - 100000000);
            return magnitude / static_cast<double>(1 << Below(random, 12));
        };
        const Row_stats usual_stats{static_cast<float>(usual()), static_cast<float>(usual()),
                                    static_cast<float>(usual()), static_cast<float>(usual()),
                                    static_cast<float>(usual()), static_cast<float>(usual())};
        const double usual_time = usual() / 1000;
        expected.clear();
        actual.clear();
        Append_record_line(expected, usual_time, usual_stats);
        Append_record_line_fast(actual, usual_time, usual_stats);
        ASSERT_EQ(expected, actual) << usual_time;
    }
}

TEST(FastFormatting, LinesOfManyRecordsEqualSnprintfLineByLine)
{
    // Groups longer and shorter than the lines written at once, the usual
    // lines among them broken by others (a huge, NaN or infinite field) at
    // random places.
    Random random{13};
    const double others[] = {1e300, std::nan(""), -HUGE_VAL, 123456.5, -2e5};
    const auto deadline = std::chrono::steady_clock::now() + time_budget / 3;
    while (std::chrono::steady_clock::now() < deadline) {
        const int count = Below(random, 20);
        std::vector<double> times;
        std::vector<Row_stats> stats;
        std::string expected;
        for (int k = 0; k < count; ++k) {
            float statistics[6];
            for (float& statistic : statistics) {
                statistic = static_cast<float>(Below(random, 200000001) - 100000000) / 1024.0f;
            }
            double time = static_cast<double>(k) * 0.025;
            if (Below(random, 4) == 0) {
                const double other = others[Below(random, 5)];
                const int field = Below(random, 7);
                time = field == 0 ? other : time;
                statistics[field == 0 ? 0 : field - 1] = field == 0 ? statistics[0] : static_cast<float>(other);
            }
            times.push_back(time);
            stats.push_back({statistics[0], statistics[1], statistics[2], statistics[3], statistics[4], statistics[5]});
            Append_record_line(expected, times.back(), stats.back());
        }
        std::string actual = "kept|";
        Append_record_lines_fast(actual, times.data(), stats.data(), count);
        ASSERT_EQ("kept|" + expected, actual);
    }
}

TEST(FastFormatting, EqualsSnprintfWhereAFieldGainsADigit)
{
    // Around each power of ten, where a field grows by a digit, and around
    // 10^5, where a field no longer fits the short line's eight digits of
    // thousandths (99999.9996 rounds up to 100000.000): as a field, as the
    // time of a line and as each statistic of a line.
    std::vector<double> values;
    for (double power = 1; power <= 1e9; power *= 10) {
        for (const double offset : {-0.0006, -0.0005, -0.0004, -0.0001, 0.0, 0.0004, 0.0005}) {
            values.push_back(power + offset);
            values.push_back(-(power + offset));
        }
        values.push_back(std::nextafter(power, 0.0));
        values.push_back(-std::nextafter(power, 0.0));
    }
    for (const double value : values) {
        std::string expected;
        std::string actual;
        Append_field(expected, value);
        Append_field_fast(actual, value);
        EXPECT_EQ(actual, expected) << "field " << value;
        for (int k = -1; k < 6; ++k) {
            float statistics[6] = {0.5f, 1.25f, -2.0f, 3.5f, 0.0f, 7.75f};
            const double time = k < 0 ? value : 1.5;
            if (k >= 0) {
                statistics[k] = static_cast<float>(value);
            }
            const Row_stats stats{statistics[0], statistics[1], statistics[2],
                                  statistics[3], statistics[4], statistics[5]};
            expected.clear();
            actual.clear();
            Append_record_line(expected, time, stats);
            Append_record_line_fast(actual, time, stats);
            EXPECT_EQ(actual, expected) << "line of " << value << " in field " << k + 1;
        }
    }
}

}  // namespace
