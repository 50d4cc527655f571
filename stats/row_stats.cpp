#include <cmath>
#include <cstdlib>
#include <string>

#include "stats/stats.h"

namespace {

// Every sum is kept in single precision; each update is evaluated in double
// and rounded when stored. A sum that is a NaN stays that NaN: of two NaN
// operands the hardware keeps the first, and the compiler may swap the
// operands of an addition, so the sign printed would depend on the build.
float Add(float accumulator, double term)
{
    if (std::isnan(accumulator)) {
        return accumulator;
    }
    return static_cast<float>(static_cast<double>(accumulator) + term);
}

float Divide(float total, int count)
{
    return static_cast<float>(static_cast<double>(total) / static_cast<double>(count));
}

float Deviation_two_pass(float squared_deviations, int count)
{
    return std::sqrt(Divide(squared_deviations, count));
}

float Deviation_one_pass(float squares, float mean, int count)
{
    const float mean_of_squares = Divide(squares, count);
    const double m = mean;
    return std::sqrt(static_cast<float>(static_cast<double>(mean_of_squares) - m * m));
}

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

template <typename Value_of>
Row_stats Stats_of(const Column_plan& plan, Value_of value_of)
{
    float sumC = 0.0f;
    float sqC = 0.0f;
    float sumS = 0.0f;
    float sqS = 0.0f;
    Walk_range(plan, [&](int j, bool submembrane, bool cytosol) {
        if (submembrane) {
            const double x = value_of(j);
            sumS = Add(sumS, x);
            sqS = Add(sqS, x * x);
        }
        if (cytosol) {
            const double x = value_of(j);
            sumC = Add(sumC, x);
            sqC = Add(sqC, x * x);
        }
    });
    Row_stats stats;
    stats.M_cytosol = Divide(sumC, plan.ncompsCYTO);
    stats.M_submembrane = Divide(sumS, plan.ncompsSUBM);

    const double mean_cytosol = stats.M_cytosol;
    const double mean_submembrane = stats.M_submembrane;
    float devC = 0.0f;
    float devS = 0.0f;
    Walk_range(plan, [&](int j, bool submembrane, bool cytosol) {
        if (submembrane) {
            const double d = value_of(j) - mean_submembrane;
            devS = Add(devS, d * d);
        }
        if (cytosol) {
            const double d = value_of(j) - mean_cytosol;
            devC = Add(devC, d * d);
        }
    });
    stats.S_cytosol = Deviation_two_pass(devC, plan.ncompsCYTO);
    stats.S_cytosol1 = Deviation_one_pass(sqC, stats.M_cytosol, plan.ncompsCYTO);
    stats.S_submembrane = Deviation_two_pass(devS, plan.ncompsSUBM);
    stats.S_submembrane1 = Deviation_one_pass(sqS, stats.M_submembrane, plan.ncompsSUBM);
    return stats;
}

} // namespace

double Word_value(const std::string& word)
{
    return std::strtod(word.c_str(), nullptr);
}

Row_stats Compute_stats(const Token_list& words, const Column_plan& plan)
{
    return Stats_of(plan, [&words](int j) { return Word_value(words[static_cast<std::size_t>(j)]); });
}

Row_stats Compute_stats_of_range(const double* range_values, const Column_plan& plan)
{
    const int first = plan.ncomps > 0 ? plan.dendrite_index[0] : 0;
    return Stats_of(plan, [range_values, first](int j) { return range_values[j - first]; });
}
