// The vector versions of the usual record line against the plain one: every
// float below 2^17 in every field, random bits, and the ties of rounding to
// thousandths.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "processor/processor.h"
#include "run/output/usual_line.h"
#include "support/random_records.h"

namespace {

// The lines of a group: their times and statistics.
struct Group {
    std::vector<double> times;
    std::vector<Row_stats> stats;
};

// What version writes for the group, with how many lines it took, as text.
std::string Written(Usual_lines_writer version, const Group& group)
{
    std::vector<char> lines(group.times.size() * longest_usual_line + usual_line_slack);
    int written = -1;
    const char* const end =
        version(lines.data(), group.times.data(), group.stats.data(), static_cast<int>(group.times.size()), written);
    return std::to_string(written) + " lines:\n" +
           std::string(lines.data(), static_cast<std::size_t>(end - lines.data()));
}

std::string Shown(const Group& group)
{
    std::string shown;
    for (std::size_t k = 0; k < group.times.size(); ++k) {
        char text[400];
        const Row_stats& s = group.stats[k];
        std::snprintf(text, sizeof text, "time %a, statistics %a %a %a %a %a %a\n", group.times[k],
                      static_cast<double>(s.M_cytosol), static_cast<double>(s.S_cytosol),
                      static_cast<double>(s.S_cytosol1), static_cast<double>(s.M_submembrane),
                      static_cast<double>(s.S_submembrane), static_cast<double>(s.S_submembrane1));
        shown += text;
    }
    return shown;
}

float Float_of_bits(std::uint32_t bits)
{
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

double Double_of_bits(std::uint64_t bits)
{
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

Row_stats Stats_of(const float (&values)[6])
{
    return Row_stats{values[0], values[1], values[2], values[3], values[4], values[5]};
}

class Usual_line : public ::testing::Test {
protected:
    void SetUp() override
    {
        versions = Vector_usual_lines();
        if (versions.empty()) {
            GTEST_SKIP() << "this processor runs no vector version of the usual line";
        }
    }

    // Whether every version writes what the plain one writes; the first
    // difference is reported.
    bool Same_as_plain(const Group& group)
    {
        const std::string plain = Written(Write_usual_lines_plain, group);
        for (const Usual_lines_version& version : versions) {
            const std::string vector = Written(version.write, group);
            if (vector != plain) {
                ADD_FAILURE() << version.name << " for\n" << Shown(group) << vector << "plain:\n" << plain;
                return false;
            }
        }
        return true;
    }

    std::vector<Usual_lines_version> versions;
};

// Seven floats of one magnitude a line, the first as the time, each field's
// sign from a bit of the line's number, eight lines a group; split among
// the processors. The sanitizer and emulated builds take every
// float_stride-th group.
TEST_F(Usual_line, EveryFloatBelowTwoToTheSeventeenInEveryField)
{
    const std::uint32_t end = 0x48000000;  // 2^17, above the largest usual field
    const std::uint32_t stride = DENDSUM_EVERY_FLOAT_STRIDE;
    const unsigned threads = std::max(1u, std::thread::hardware_concurrency());
    std::atomic<bool> wrong{false};
    std::vector<std::thread> workers;
    for (unsigned t = 0; t < threads; ++t) {
        workers.emplace_back([&, t] {
            Group group{std::vector<double>(8), std::vector<Row_stats>(8)};
            for (std::uint64_t first = 8 * std::uint64_t{t}; 7 * first < end && !wrong;
                 first += 8 * std::uint64_t{threads} * stride) {
                for (std::uint64_t line = first; line < first + 8; ++line) {
                    float values[7];
                    for (int k = 0; k < 7; ++k) {
                        const std::uint32_t sign = static_cast<std::uint32_t>((line >> k) & 1) << 31;
                        values[k] =
                            Float_of_bits(static_cast<std::uint32_t>(7 * line + static_cast<std::uint64_t>(k)) | sign);
                    }
                    group.times[line - first] = values[0];
                    group.stats[line - first] = {values[1], values[2], values[3], values[4], values[5], values[6]};
                }
                const std::string plain = Written(Write_usual_lines_plain, group);
                for (const Usual_lines_version& version : versions) {
                    if (Written(version.write, group) != plain) {
                        wrong = true;
                    }
                }
            }
        });
    }
    for (std::thread& worker : workers) {
        worker.join();
    }
    EXPECT_FALSE(wrong.load()) << "a line of seven floats from below 2^17 differs";
}

// A field of random bits, a random usual value, a usual double or float
// that is no float, a tie in the last decimal or one next to it: lines that
// mix them, so that both the usual lines and the others are met.
TEST_F(Usual_line, RandomFieldsAndTies)
{
    Random random{41};
    const auto field = [&random](bool is_time) {
        switch (Below(random, 6)) {
        case 0:
            return is_time ? Double_of_bits(Next(random))
                           : static_cast<double>(Float_of_bits(static_cast<std::uint32_t>(Next(random))));
        case 1: {
            // Below 10^5 in magnitude, of any sign and exponent.
            const double magnitude = static_cast<double>(Next(random) >> 11) / 9007199254740992.0 * 100000.0;
            return std::ldexp(Below(random, 2) == 0 ? magnitude : -magnitude, -Below(random, 40));
        }
        case 2:
        case 3: {
            // An odd multiple of 1/16 is a tie: 1000 / 16 = 62.5.
            const double tie = static_cast<double>(2 * Below(random, 800000) + 1) / 16.0;
            const double signed_tie = Below(random, 2) == 0 ? tie : -tie;
            const int side = Below(random, 3) - 1;
            return side == 0 ? signed_tie : std::nextafter(signed_tie, side * 1e6);
        }
        case 4:
            // Around 99999.9995, where a field stops being usual.
            return 99999.9995 + static_cast<double>(Below(random, 2001) - 1000) * 1e-7;
        default:
            return static_cast<double>(Below(random, 2000001) - 1000000) / 1000.0;
        }
    };
    for (int groups = 0; groups < 400000; ++groups) {
        Group group;
        for (int line = Below(random, 8); line >= 0; --line) {
            float statistics[6];
            for (float& statistic : statistics) {
                statistic = static_cast<float>(field(false));
            }
            group.times.push_back(field(true));
            group.stats.push_back(Stats_of(statistics));
        }
        ASSERT_TRUE(Same_as_plain(group));
    }
}

// Every field a tie, or the float or double on either side of one, over the
// whole usual range: where a rounding of the product by 1000, rather than
// of the exact value, would go the wrong way.
TEST_F(Usual_line, EveryTieOfTheLastDecimal)
{
    for (std::int64_t odd = 1; odd < 1600000; odd += 2) {
        const double tie = static_cast<double>(odd) / 16.0;
        const float float_tie = static_cast<float>(tie);
        const double times[] = {tie, -std::nextafter(tie, 0.0), std::nextafter(tie, 1e6)};
        const float statistics[6] = {float_tie,
                                     -float_tie,
                                     std::nextafter(float_tie, 0.0f),
                                     -std::nextafter(float_tie, 1e6f),
                                     static_cast<float>(odd % 1000) / 16.0f,
                                     -static_cast<float>(odd % 777) / 16.0f};
        const Group group{{std::begin(times), std::end(times)}, std::vector<Row_stats>(3, Stats_of(statistics))};
        ASSERT_TRUE(Same_as_plain(group));
    }
}

// The edges of a field: zeros of both signs, subnormals, the smallest and
// largest usual values, infinities and NaNs, each in every field of the
// middle line of three usual ones.
TEST_F(Usual_line, EdgeValuesInEveryField)
{
    const double edges[] = {0.0,
                            -0.0,
                            Double_of_bits(1),
                            -Double_of_bits(1),
                            0.0005,
                            -0.0005,
                            std::ldexp(1.0, -11),
                            std::nextafter(std::ldexp(1.0, -11), 0.0),
                            99999.999,
                            99999.9995,
                            -99999.9995,
                            std::nextafter(99999.9995, 0.0),
                            100000.0,
                            std::ldexp(1.0, 17),
                            std::ldexp(1.0, 52),
                            1e300,
                            HUGE_VAL,
                            -HUGE_VAL,
                            std::nan(""),
                            -std::nan("")};
    for (const double edge : edges) {
        for (int k = 0; k < 7; ++k) {
            float statistics[6] = {0.5f, -1.25f, 2.0f, 33.5f, -0.0f, 7.75f};
            const Row_stats usual = Stats_of(statistics);
            double time = 0.025;
            if (k == 0) {
                time = edge;
            } else {
                statistics[k - 1] = static_cast<float>(edge);
            }
            Group group{std::vector<double>(3, 0.025), std::vector<Row_stats>(3, usual)};
            group.times[1] = time;
            group.stats[1] = Stats_of(statistics);
            EXPECT_TRUE(Same_as_plain(group)) << "field " << k;
        }
    }
}

TEST(Run_usual_lines, TakesAVectorVersionWhereTheRunsKernelsHaveOne)
{
    // Every version writes the same bytes, so only this shows that the
    // choice is made at all.
    const bool vector_kernels = Kernels_include(Run_kernels(), Kernel_set::avx2);
    EXPECT_EQ(Run_usual_lines() != Write_usual_lines_plain, vector_kernels) << Kernel_set_name(Run_kernels());
}

}  // namespace
