// The full-precision fields: the shortest decimal that reads back as the
// same value, from to_chars (the reference) and from the fast formatter, on
// chosen values, on every float and on random doubles and lines.
#include <atomic>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "run/output/summary_format.h"
#include "support/differential.h"
#include "support/random_records.h"

namespace {

// Holds the full-precision writers to three standards: literal texts for chosen values, equality
// of the fast and reference writers, and a parse back to the value. The two small wrappers take
// the writer as a function pointer, so the same check runs on either and starts from an empty
// string. Single values go through them, while the sweep over floats and the whole-line tests call
// the writers directly and reuse their strings, which must be cleared first because the writers
// append. The last test fixes the text of a whole line for each style of precision.
std::string Shortest_float(float value, void (*append)(std::string&, float))
{
    std::string out;
    append(out, value);
    return out;
}

std::string Shortest_double(double value, void (*append)(std::string&, double))
{
    std::string out;
    append(out, value);
    return out;
}

// The parse must use the value's own type, because the shortest digits of a float identify it only
// among floats. The end pointer must reach the end of the text, or a number followed by stray
// characters would pass.
template <typename Number>
bool Reads_back(const std::string& text, Number value)
{
    Number read = 0;
    const std::from_chars_result result = std::from_chars(text.data(), text.data() + text.size(), read);
    return result.ec == std::errc() && result.ptr == text.data() + text.size() && Same_number(read, value);
}

TEST(Shortest, WritesTheFewestDigitsInTheShorterNotation)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Equal lengths go to the plain notation: 0.000295363 and 2.95363e-04 both take 11 characters.
    // 1e7 takes 8 plain and 5 as 1e+07, so it gets the exponent.
    struct Float_case {
        float value;
        const char* text;
    } const floats[] = {
        {0.5f, "0.5"},
        {2.345678f, "2.345678"},
        {1e-4f, "1e-04"},  // shorter than 0.0001
        {0.000295363f, "0.000295363"},
        {2.5e-5f, "2.5e-05"},
        {-58.0184f, "-58.0184"},
        {100.0f, "100"},
        {1e7f, "1e+07"},
        {123456789.0f, "123456792"},  // the float's own whole value
        {16777216.0f, "16777216"},    // 2^24
        {0.1f, "0.1"},
        {1.17549435e-38f, "1.1754944e-38"},  // the least normal float
        {1e-45f, "1e-45"},                   // the least subnormal one
        {3.4028235e38f, "3.4028235e+38"},
        {0.0f, "0"},
        {-0.0f, "-0"},
        {nan, "nan"},
        {-nan, "-nan"},
        {inf, "inf"},
        {-inf, "-inf"},
    };
    for (const Float_case& c : floats) {
        EXPECT_EQ(Shortest_float(c.value, Append_shortest_float), c.text);
        EXPECT_EQ(Shortest_float(c.value, Append_shortest_float_fast), c.text) << "fast";
    }
    // Exponents have at least two digits, hence 1e-09, and a third only when needed, as in 1e+300.
    // The sum 0.1 + 0.2 is not the double nearest 0.3, so it takes 17 digits.
    struct Double_case {
        double value;
        const char* text;
    } const doubles[] = {
        {0.025, "0.025"},
        {0.075, "0.075"},
        {1234.5, "1234.5"},
        {1e-9, "1e-09"},
        {1e300, "1e+300"},
        {5e-324, "5e-324"},
        {0.1 + 0.2, "0.30000000000000004"},
        {-1048575.5, "-1048575.5"},
        {0.0, "0"},
        {-std::numeric_limits<double>::infinity(), "-inf"},
    };
    for (const Double_case& c : doubles) {
        EXPECT_EQ(Shortest_double(c.value, Append_shortest_double), c.text);
        EXPECT_EQ(Shortest_double(c.value, Append_shortest_double_fast), c.text) << "fast";
    }
}

// Every float, split among the processors, in the builds that run at full
// speed; the sanitizer and emulated builds take every float_stride-th.
TEST(Shortest, EveryFloatIsWrittenAsToCharsWritesItAndReadsBack)
{
    const std::uint64_t stride = DENDSUM_EVERY_FLOAT_STRIDE;
    // hardware_concurrency may return 0 when the number is unknown; at least one worker must run,
    // or the test would pass without checking anything.
    const unsigned threads = std::max(1u, std::thread::hardware_concurrency());
    std::atomic<std::uint64_t> wrong{0};
    // Each failure overwrites this, so it ends as one of the failing bit patterns, not necessarily
    // the lowest.
    std::atomic<std::uint32_t> first_wrong{0};
    std::vector<std::thread> workers;
    for (unsigned t = 0; t < threads; ++t) {
        // t is captured by value because the loop changes it while the workers run; the two
        // counters are shared by reference and are atomic.
        workers.emplace_back([&, t] {
            std::string fast;
            std::string reference;
            // The workers interleave: with 4 threads and a stride of 1, worker 1 takes 1, 5, 9 and
            // so on, so no pattern is taken twice. The counter has 64 bits so that it can pass
            // 0xFFFFFFFF and end the loop; 32 bits would wrap round to the start.
            for (std::uint64_t bits = t * stride; bits <= 0xFFFFFFFFu; bits += threads * stride) {
                const std::uint32_t word = static_cast<std::uint32_t>(bits);
                float value;
                std::memcpy(&value, &word, sizeof value);
                fast.clear();
                reference.clear();
                Append_shortest_float_fast(fast, value);
                Append_shortest_float(reference, value);
                // NaNs are compared by text alone, while any other value must also read back.
                if (fast != reference || (!std::isnan(value) && !Reads_back(fast, value))) {
                    first_wrong = word;
                    ++wrong;
                }
            }
        });
    }
    // Joining comes before the counters are read, so the totals are final.
    for (std::thread& worker : workers) {
        worker.join();
    }
    EXPECT_EQ(wrong.load(), 0u) << "one of them has the bits " << std::hex << first_wrong.load();
}

TEST(Shortest, RandomDoublesAndLinesAreWrittenAsToCharsWritesThem)
{
    Random random{23};
    const auto deadline = std::chrono::steady_clock::now() + time_budget / 3;
    while (std::chrono::steady_clock::now() < deadline) {
        // Any bits, and times of a few decimals, the usual ones.
        const double any = Random_double(random);
        // A whole number below 10^8 over a power of ten from 10^0 to 10^9: 25 over 10^3 gives
        // 0.025.
        const double time = static_cast<double>(Below(random, 100000000)) / std::pow(10.0, Below(random, 10));
        for (const double value : {any, time, -time}) {
            const std::string fast = Shortest_double(value, Append_shortest_double_fast);
            ASSERT_EQ(fast, Shortest_double(value, Append_shortest_double)) << value;
            ASSERT_TRUE(std::isnan(value) || Reads_back(fast, value)) << fast;
        }
        const Row_stats stats{static_cast<float>(Random_double(random)),
                              static_cast<float>(Random_double(random)),
                              static_cast<float>(time),
                              static_cast<float>(-time),
                              static_cast<float>(Random_double(random)),
                              static_cast<float>(any)};
        std::string fast;
        std::string reference;
        Append_record_lines_shortest_fast(fast, &time, &stats, 1);
        Append_record_line_shortest(reference, time, stats);
        ASSERT_EQ(fast, reference) << time;
        // The lines of a group, more or fewer than are written at once.
        const int count = Below(random, 20);
        // The count runs from 0 to 19; for 0 the reference stays empty, so the fast writer must
        // append nothing.
        std::vector<double> times;
        std::vector<Row_stats> group;
        reference.clear();
        for (int k = 0; k < count; ++k) {
            times.push_back(Random_double(random));
            // Four of the six statistics come from the single line above and two are new. The time
            // is pushed first because its negative is used here.
            group.push_back({static_cast<float>(Random_double(random)), stats.S_cytosol, stats.S_cytosol1,
                             static_cast<float>(-times.back()), stats.S_submembrane, stats.S_submembrane1});
            Append_record_line_shortest(reference, times.back(), group.back());
        }
        fast.clear();
        Append_record_lines_shortest_fast(fast, times.data(), group.data(), count);
        ASSERT_EQ(fast, reference);
    }
}

TEST(Append_record_lines_in, WritesTheLinesInTheChosenPrecision)
{
    // In thousandths, 1e-4 vanishes to 000.000, 12345.678 outgrows the seven characters and nan is
    // padded with blanks. With 3 significant digits 12345.678 becomes 1.23e+04, and with 17 the
    // float's stored value shows, as in 12345.677734375.
    const Row_stats stats{0.5f, 1e-4f, -2.25f, 12345.678f, std::numeric_limits<float>::quiet_NaN(), 1.0f / 3.0f};
    struct Precision_case {
        Field_precision precision;
        const char* line;
    } const cases[] = {
        {{Field_style::thousandths, 0},
         "000.025 \t\t000.500 \t\t000.000 \t\t-02.250 \t\t12345.678 \t\t    nan \t\t000.333\n"},
        {{Field_style::shortest, 0}, "0.025 \t\t0.5 \t\t1e-04 \t\t-2.25 \t\t12345.678 \t\tnan \t\t0.33333334\n"},
        {{Field_style::significant, 3}, "0.025 \t\t0.5 \t\t0.0001 \t\t-2.25 \t\t1.23e+04 \t\tnan \t\t0.333\n"},
        {{Field_style::significant, 17},
         "0.025000000000000001 \t\t0.5 \t\t9.9999997473787516e-05 \t\t-2.25 \t\t12345.677734375 \t\tnan \t\t"
         "0.3333333432674408\n"},
    };
    for (const Precision_case& c : cases) {
        // Text already in the string must survive, as the lines are appended to it.
        std::string out = "kept|";
        const double time = 0.025;
        Append_record_lines_in(out, &time, &stats, 1, c.precision);
        EXPECT_EQ(out, std::string("kept|") + c.line);
        // Ten records' lines at once, more than a batch.
        const std::vector<double> times(10, 0.025);
        const std::vector<Row_stats> group(10, stats);
        std::string lines = "kept|";
        std::string expected = "kept|";
        Append_record_lines_in(lines, times.data(), group.data(), 10, c.precision);
        for (int k = 0; k < 10; ++k) {
            expected += c.line;
        }
        EXPECT_EQ(lines, expected);
    }
}

}  // namespace
