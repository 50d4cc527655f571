// The reference statistics of a record: Compute_stats from its words, and
// Stats_of_values from its values, which the lanes are tested against.
#include <cstddef>

#include "numbers/numbers.h"
#include "stats/float_steps.h"
#include "stats/stats.h"

namespace {

// Visits the scan range: the ncomps consecutive positions from the first
// dendrite column. At each position the submembrane and cytosol lists are
// matched in step, each cursor moving only on a match.
template <typename On_member>
void Walk_range(const Column_plan& plan, On_member on_member)
{
    if (plan.ncomps <= 0) {
        return;
    }
    const int first = plan.dendrite_index[0];
    int k = 0;
    int l = 0;
    for (int j = first; j < first + plan.ncomps; ++j) {
        const bool submembrane = k < plan.ncompsSUBM && plan.subm_index[k] == j;
        if (submembrane) {
            ++k;
        }
        const bool cytosol = l < plan.ncompsCYTO && plan.cyto_index[l] == j;
        if (cytosol) {
            ++l;
        }
        if (submembrane || cytosol) {
            on_member(j, submembrane, cytosol);
        }
    }
}

// The running sums of one compartment kind.
struct Kind_sums {
    float sum = 0.0f;
    float squares = 0.0f;
    float deviations = 0.0f;
};

void Add_value(Kind_sums& sums, double x)
{
    sums.sum = Add(sums.sum, x);
    sums.squares = Add(sums.squares, x * x);
}

void Add_deviation(Kind_sums& sums, double x, double mean)
{
    const double d = Difference(x, mean);
    sums.deviations = Add(sums.deviations, d * d);
}

Row_stats Finish(const Kind_sums& cytosol, const Kind_sums& submembrane, const Column_plan& plan)
{
    Row_stats stats;
    stats.M_cytosol = Divide(cytosol.sum, plan.ncompsCYTO);
    stats.S_cytosol = Deviation_two_pass(cytosol.deviations, plan.ncompsCYTO);
    stats.S_cytosol1 = Deviation_one_pass(cytosol.squares, stats.M_cytosol, plan.ncompsCYTO);
    stats.M_submembrane = Divide(submembrane.sum, plan.ncompsSUBM);
    stats.S_submembrane = Deviation_two_pass(submembrane.deviations, plan.ncompsSUBM);
    stats.S_submembrane1 = Deviation_one_pass(submembrane.squares, stats.M_submembrane, plan.ncompsSUBM);
    return stats;
}

}  // namespace

Row_stats Compute_stats(const Token_list& words, const Column_plan& plan)
{
    const auto value_of = [&words](int j) { return Word_value(words[static_cast<std::size_t>(j)]); };
    Kind_sums cytosol;
    Kind_sums submembrane;
    Walk_range(plan, [&](int j, bool is_submembrane, bool is_cytosol) {
        if (is_submembrane) {
            Add_value(submembrane, value_of(j));
        }
        if (is_cytosol) {
            Add_value(cytosol, value_of(j));
        }
    });
    const double mean_cytosol = Divide(cytosol.sum, plan.ncompsCYTO);
    const double mean_submembrane = Divide(submembrane.sum, plan.ncompsSUBM);
    Walk_range(plan, [&](int j, bool is_submembrane, bool is_cytosol) {
        if (is_submembrane) {
            Add_deviation(submembrane, value_of(j), mean_submembrane);
        }
        if (is_cytosol) {
            Add_deviation(cytosol, value_of(j), mean_cytosol);
        }
    });
    return Finish(cytosol, submembrane, plan);
}

Range_columns Columns_of_range(const Column_plan& plan)
{
    Range_columns columns;
    const int first = plan.ncomps > 0 ? plan.dendrite_index[0] : 0;
    Walk_range(plan, [&](int j, bool is_submembrane, bool is_cytosol) {
        if (is_submembrane) {
            columns.submembrane.push_back(j - first);
        }
        if (is_cytosol) {
            columns.cytosol.push_back(j - first);
        }
    });
    return columns;
}

Row_stats Stats_of_values(const double* values, const Column_plan& plan, const Range_columns& columns)
{
    // Each kind's sums meet its columns in ascending order, as in the scan;
    // the two kinds are independent, so their steps are interleaved to let the
    // processor work on both at once.
    const std::size_t submembrane_count = columns.submembrane.size();
    const std::size_t cytosol_count = columns.cytosol.size();
    const std::size_t steps = submembrane_count > cytosol_count ? submembrane_count : cytosol_count;
    Kind_sums cytosol;
    Kind_sums submembrane;
    for (std::size_t t = 0; t < steps; ++t) {
        if (t < submembrane_count) {
            Add_value(submembrane, values[columns.submembrane[t]]);
        }
        if (t < cytosol_count) {
            Add_value(cytosol, values[columns.cytosol[t]]);
        }
    }
    const double mean_cytosol = Divide(cytosol.sum, plan.ncompsCYTO);
    const double mean_submembrane = Divide(submembrane.sum, plan.ncompsSUBM);
    for (std::size_t t = 0; t < steps; ++t) {
        if (t < submembrane_count) {
            Add_deviation(submembrane, values[columns.submembrane[t]], mean_submembrane);
        }
        if (t < cytosol_count) {
            Add_deviation(cytosol, values[columns.cytosol[t]], mean_cytosol);
        }
    }
    return Finish(cytosol, submembrane, plan);
}
