// What the differential tests share: each compares a fast path with its
// twin on random input from a fixed seed, for a time budget, with these
// comparisons, which tell values apart bit for bit.
#ifndef DENDSUM_TESTS_SUPPORT_DIFFERENTIAL_H
#define DENDSUM_TESTS_SUPPORT_DIFFERENTIAL_H

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "numbers/numbers.h"
#include "stats/stats.h"
#include "support/random_records.h"

// How long a differential test compares (some a third of it).
constexpr auto time_budget = std::chrono::seconds(3);

inline bool Same_number(double expected, double actual)
{
    if (std::isnan(expected) || std::isnan(actual)) {
        return std::isnan(expected) && std::isnan(actual) && std::signbit(expected) == std::signbit(actual);
    }
    // Bit for bit: -0 is not 0. NOLINTNEXTLINE(bugprone-suspicious-memory-comparison)
    return std::memcmp(&expected, &actual, sizeof expected) == 0;
}

inline bool Same_stats(const Row_stats& expected, const Row_stats& actual)
{
    const float expected_values[] = {expected.M_cytosol,     expected.S_cytosol,     expected.S_cytosol1,
                                     expected.M_submembrane, expected.S_submembrane, expected.S_submembrane1};
    const float actual_values[] = {actual.M_cytosol,     actual.S_cytosol,     actual.S_cytosol1,
                                   actual.M_submembrane, actual.S_submembrane, actual.S_submembrane1};
    // Bit for bit: -0 is not 0, a NaN only the same NaN. NOLINTNEXTLINE(bugprone-suspicious-memory-comparison)
    return std::memcmp(expected_values, actual_values, sizeof expected_values) == 0;
}

inline std::string Shown(std::string_view bytes)
{
    std::string shown;
    for (const char byte : bytes) {
        const unsigned char code = static_cast<unsigned char>(byte);
        if (code >= 32 && code < 127) {
            shown += byte;
        } else {
            static const char hex[] = "0123456789abcdef";
            shown += std::string("\\x") + hex[code >> 4] + hex[code & 15];
        }
    }
    return shown;
}

// Every reader gives each word the value strtod gives it: Parse_words, its
// plain twin and every vector version, and Fast_word_value with nothing
// to read past the word and with the rest of the line to read.
inline void Expect_strtod_values(std::string_view line, const std::uint32_t* begins, const std::uint32_t* ends,
                                 int words)
{
    const std::size_t count = static_cast<std::size_t>(words);
    std::vector<double> values(count);
    std::vector<double> plain(count);
    std::vector<std::vector<double>> vector_values;
    Word_scratch scratch;
    Parse_words(line, begins, ends, words, values.data(), scratch);
    Parse_words_plain(line, begins, ends, words, plain.data(), scratch);
    const std::vector<Parse_version> versions = Vector_parsers();
    for (const Parse_version& version : versions) {
        vector_values.emplace_back(count);
        version.parse(line, begins, ends, words, vector_values.back().data(), scratch);
    }
    for (std::size_t i = 0; i < count; ++i) {
        const char* const begin = line.data() + begins[i];
        const char* const end = line.data() + ends[i];
        const std::string word(begin, end);
        const double expected = std::strtod(word.c_str(), nullptr);
        ASSERT_TRUE(Same_number(expected, values[i])) << "Parse_words: " << Shown(word) << " in " << Shown(line);
        ASSERT_TRUE(Same_number(expected, plain[i])) << "Parse_words_plain: " << Shown(word) << " in " << Shown(line);
        for (std::size_t v = 0; v < versions.size(); ++v) {
            ASSERT_TRUE(Same_number(expected, vector_values[v][i]))
                << versions[v].name << ": " << Shown(word) << " in " << Shown(line);
        }
        ASSERT_TRUE(Same_number(expected, Fast_word_value(begin, end, end, scratch.spare)))
            << "Fast_word_value: " << Shown(word);
        ASSERT_TRUE(Same_number(expected, Fast_word_value(begin, end, line.data() + line.size(), scratch.spare)))
            << "Fast_word_value: " << Shown(word) << " in " << Shown(line);
    }
}

// A random double of one of four kinds, for the number and format twins.
inline double Random_double(Random& random)
{
    switch (Below(random, 4)) {
    case 0: {
        // Any bit pattern: every exponent, NaNs and infinities included.
        const std::uint64_t bits = Next(random);
        double value;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }
    case 1:
        // Exact halves of the last decimal, where rounding ties.
        return static_cast<double>(static_cast<std::int64_t>(Next(random) % 2000000) - 1000000) /
               static_cast<double>(1 << (4 + Below(random, 8)));
    case 2:
        return static_cast<float>(static_cast<double>(Next(random) % 100000000) / 1000.0 - 50000.0);
    default:
        return std::ldexp(static_cast<double>(Next(random) >> 11), Below(random, 120) - 100);
    }
}

#endif
