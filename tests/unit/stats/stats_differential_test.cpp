// Randomised comparison of the statistics of several records side by side
// with those of each record alone, with a fixed seed.
#include <chrono>
#include <cstddef>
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
    // Values of every kind, NaNs of both signs and infinities among them, in
    // random scan ranges; each lane a record of its own, or the same record
    // again as in a group cut short.
    Random random{5};
    const auto deadline = std::chrono::steady_clock::now() + time_budget / 3;
    while (std::chrono::steady_clock::now() < deadline) {
        const std::string quantity = Pick(random, quantities);
        const Column_plan plan = Plan_columns(Header(random, quantity, Below(random, 60)), quantity);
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
        Row_stats stats[stats_lanes];
        Row_stats plain_stats[stats_lanes];
        Stats_of_lanes(lanes, plan, columns, stats);
        Stats_of_lanes_plain(lanes, plan, columns, plain_stats);
        for (int k = 0; k < stats_lanes; ++k) {
            const Row_stats expected = Stats_of_values(lanes[k], plan, columns);
            ASSERT_TRUE(Same_stats(expected, stats[k])) << "lane " << k;
            ASSERT_TRUE(Same_stats(expected, plain_stats[k])) << "plain lane " << k;
        }
    }
}

}  // namespace
