// Randomised comparison of the fast number readers with strtod: words as
// simulators write them and words of random bytes, with fixed seeds.
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "numbers/numbers.h"
#include "support/differential.h"
#include "support/random_records.h"

namespace {

// Lines of words as simulators write them, of one format or of mixed forms,
// the last word at the very end of the line, read without the record path.
TEST(FastWordValue, EqualsStrtodOnLinesOfSimulatorWords)
{
    Random random{53};
    const auto deadline = std::chrono::steady_clock::now() + time_budget / 3;
    while (std::chrono::steady_clock::now() < deadline) {
        const int count = 1 + Below(random, 16);
        const bool one_format = Below(random, 2) == 0;
        const int format = Below(random, printed_formats);
        std::string text;
        std::vector<std::uint32_t> begins;
        std::vector<std::uint32_t> ends;
        for (int i = 0; i < count; ++i) {
            if (i > 0) {
                text += Below(random, 10) == 0 ? "  " : " ";
            }
            begins.push_back(static_cast<std::uint32_t>(text.size()));
            text += one_format ? Printed_number(random, format) : Simulator_word(random);
            ends.push_back(static_cast<std::uint32_t>(text.size()));
        }
        const std::vector<char> bytes(text.begin(), text.end());
        ASSERT_NO_FATAL_FAILURE(
            Expect_strtod_values(std::string_view(bytes.data(), bytes.size()), begins.data(), ends.data(), count));
    }
}

TEST(FastWordValue, EqualsStrtodOnRandomWords)
{
    Random random{7};
    const char alphabet[] = "0123456789012345678901234567890123456789.+-eExXpPinfatyINFAN()_ \t";
    const auto deadline = std::chrono::steady_clock::now() + time_budget / 3;
    std::string spare;
    while (std::chrono::steady_clock::now() < deadline) {
        std::string word;
        const int kind = Below(random, 3);
        if (kind == 0) {
            word = Number(random);
        } else if (kind == 1) {
            word = Simulator_word(random);
        } else {
            const int length = Below(random, 30);
            for (int i = 0; i < length; ++i) {
                word += alphabet[Below(random, static_cast<int>(sizeof alphabet) - 1)];
            }
        }
        const double expected = std::strtod(word.c_str(), nullptr);
        const double actual = Fast_word_value(word.data(), word.data() + word.size(), word.data() + word.size(), spare);
        ASSERT_TRUE(Same_number(expected, actual)) << Shown(word);
    }
}

}  // namespace
