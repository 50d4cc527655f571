// Randomised comparison of the statistics of several records side by side
// with those of each record alone, with a fixed seed.
#include <chrono>
#include <cmath>
#include <cstddef>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "run/run.h"
#include "stats/stats.h"
#include "support/differential.h"
#include "support/random_records.h"

namespace {

TEST(StatsOfLanes, EveryLaneIsStatsOfValuesBitForBit)
{
    // Values of every kind, NaNs of both signs, infinities, huge and tiny
    // values among them, in random scan ranges of every length (now and then
    // one longer than those before, for the AVX-512 version's buffer); each
    // lane a record of its own, or the same record again as in a group cut
    // short. Every version: the one the run takes, the plain one and each
    // vector one this processor runs.
    const std::vector<Lanes_version> vector_versions = Vector_lanes();
    Random random{5};
    const auto deadline = std::chrono::steady_clock::now() + time_budget / 3;
    while (std::chrono::steady_clock::now() < deadline) {
        const std::string quantity = Pick(random, quantities);
        const int names = Below(random, 50) == 0 ? Below(random, 600) : Below(random, 60);
        const Column_plan plan = Plan_columns(Header(random, quantity, names), quantity);
        const Range_columns columns = Columns_of_range(plan);
        const std::size_t count = static_cast<std::size_t>(plan.ncomps > 0 ? plan.ncomps : 1);
        std::vector<double> values[stats_lanes];
        const double* lanes[stats_lanes];
        for (int k = 0; k < stats_lanes; ++k) {
            if (k > 0 && Below(random, 4) == 0) {
                lanes[k] = lanes[k - 1];
                continue;
            }
            for (std::size_t i = 0; i < count; ++i) {
                values[k].push_back(Below(random, 30) == 0 ? Random_double(random)
                                                           : static_cast<double>(Below(random, 20001) - 10000) / 8);
            }
            lanes[k] = values[k].data();
        }
        const int records = 1 + Below(random, stats_lanes);
        Row_stats expected[stats_lanes];
        for (int k = 0; k < records; ++k) {
            expected[k] = Stats_of_values(lanes[k], plan, columns);
        }
        const auto expect_lanes = [&](const char* version, const Row_stats* stats) {
            for (int k = 0; k < records; ++k) {
                ASSERT_TRUE(Same_stats(expected[k], stats[k]))
                    << version << " lane " << k << ", " << plan.ncomps << " columns";
            }
        };
        Row_stats stats[stats_lanes];
        Lanes_work work;
        Stats_of_lanes(lanes, records, plan, columns, work, stats);
        ASSERT_NO_FATAL_FAILURE(expect_lanes("the run's", stats));
        Stats_of_lanes_plain(lanes, records, plan, columns, work, stats);
        ASSERT_NO_FATAL_FAILURE(expect_lanes("plain", stats));
        for (const Lanes_version& version : vector_versions) {
            version.stats_of_lanes(lanes, records, plan, columns, work, stats);
            ASSERT_NO_FATAL_FAILURE(expect_lanes(version.name, stats));
        }
    }
}

TEST(StatsOfLanes, ANaNInAnyOneLaneDecidesThatLaneAlone)
{
    // Which NaN a lane's statistics carry, when it holds NaNs of both signs,
    // is decided lane by lane; a version that looks for NaNs in too few of
    // its lanes gives a lane the sign its vector arithmetic happens to give.
    const Column_plan plan = Plan_columns(
        "t a_X_dendrite_submembrane_cytosol_X b_X_dendrite_submembrane_cytosol_X c_X_dendrite_submembrane_cytosol_X",
        "X");
    const Range_columns columns = Columns_of_range(plan);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double plain[] = {1.5, -2.0, 4.25};
    const double orders[][3] = {{nan, -nan, 1.0}, {-nan, nan, 1.0}, {1.0, -nan, nan}, {2.0, 3.0, -nan}};
    std::vector<Lanes_version> versions = Vector_lanes();
    versions.push_back(Lanes_version{"plain", Stats_of_lanes_plain});
    Lanes_work work;
    for (const auto& order : orders) {
        for (int nan_lane = 0; nan_lane < stats_lanes; ++nan_lane) {
            const double* lanes[stats_lanes];
            for (int k = 0; k < stats_lanes; ++k) {
                lanes[k] = k == nan_lane ? order : plain;
            }
            for (const Lanes_version& version : versions) {
                Row_stats stats[stats_lanes];
                version.stats_of_lanes(lanes, stats_lanes, plan, columns, work, stats);
                for (int k = 0; k < stats_lanes; ++k) {
                    ASSERT_TRUE(Same_stats(Stats_of_values(lanes[k], plan, columns), stats[k]))
                        << version.name << ": lane " << k << ", the NaNs in lane " << nan_lane;
                }
            }
        }
    }
}

}  // namespace
