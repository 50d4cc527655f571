// The fast number readers against strtod, word by word and bit for bit.
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "numbers/numbers.h"

namespace {

// The words of a line, split at single spaces.
std::vector<std::string> Words_of(const std::string& line)
{
    std::vector<std::string> words(1);
    for (const char c : line) {
        if (c == ' ') {
            words.emplace_back();
        } else {
            words.back() += c;
        }
    }
    return words;
}

bool Has_avx2()
{
#if defined(__x86_64__)
    return __builtin_cpu_supports("avx2");
#else
    return false;
#endif
}

// Converts the stretch at the start of line and checks each value it gives
// against strtod on the word; returns how many words it converted. The line
// is held in a buffer of its exact size, so that the sanitizer build sees a
// read past its end.
int Spaced_words_checked(const std::string& line, int count)
{
    const std::uint32_t first_end = static_cast<std::uint32_t>(line.find(' '));
    const std::vector<char> bytes(line.begin(), line.end());
    std::vector<double> values(static_cast<std::size_t>(count), -1.0);
    const int converted =
        Parse_spaced_words(std::string_view(bytes.data(), bytes.size()), 0, first_end, count, values.data());
    const std::vector<std::string> words = Words_of(line);
    for (int i = 0; i < converted; ++i) {
        const double expected = Word_value(words[static_cast<std::size_t>(i)]);
        EXPECT_EQ(0, std::memcmp(&expected, &values[static_cast<std::size_t>(i)], sizeof expected))
            << "word " << i << " '" << words[static_cast<std::size_t>(i)] << "'";
    }
    return converted;
}

TEST(Parse_spaced_words, ConvertsWhileTheWordsShareOneFormOneSpaceApart)
{
    if (!Has_avx2()) {
        GTEST_SKIP() << "the spaced stretch is converted only with AVX2";
    }
    struct Spaced_case {
        const char* line;
        int count;
        int converted;
    };
    const Spaced_case cases[] = {
        {"1.000000 2.500000 3.250000 4.125000 5.000000 6.000000 7.000000 8.000000 x", 8, 8},
        {"1.000000 2.500000 3.250000 4.125000 5.000000 6.000000 7.000000 8.000000 x", 7, 4},
        {"0.062500 0.100000 4.999999 0.000001 9.999999 0.000000 1.100000 2.200000 3.300000 ", 9, 8},
        {"1.25 2.50 3.75 4.00 5.25 16.5 7.00 8.00 9.25 1.00 2.00 3.00 4.00", 8, 4},
        {"1.25 2.50 3.75 4.00 52.5 6.25 7.00 8.00 9.25 1.00 2.00 3.00 4.00", 8, 4},
        {"1.25 2.50 3.75 4.00 5.25 6.25 7.00  8.00 9.25 1.00 2.00 3.00 4.00", 8, 4},
        {"1.25 2.50 3.75\t4.00 5.25 6.25 7.00 8.00 9.25 1.00 2.00 3.00 4.00", 8, 0},
        {"1.25 -2.5 3.75 4.00 5.25 6.25 7.00 8.00 9.25 1.00 2.00 3.00 4.00", 8, 0},
        {"-1.2 -2.5 -3.7 -4.0 -5.2 -6.2 -7.0 -8.0 -9.2 -1.0 -2.0 -3.0 -4.0", 8, 0},
        {"1234 5678 9012 3456 7890 1234 5678 9012 3456 7890 1111 2222 3333", 8, 8},
        {".125 .250 .375 .500 .625 .750 .875 .999 .001 .002 .003 .004 .005", 8, 8},
        {"125. 250. 375. 500. 625. 750. 875. 999. 001. 002. 003. 004. 005.", 8, 8},
        {"1.5e 2.5e 3.5e 4.5e 5.5e 6.5e 7.5e 8.5e 9.5e 1.5e 2.5e 3.5e 4.5e", 8, 0},
        {"1.000000 2.000000 3.000000 4.000000 ", 4, 4},
        {"1.000000 2.000000 3.000000 4.000000", 4, 0},
        {"1.000000 2.000000 3.000000 4.000000x5.000000 6.000000 7.000000 8.000000 ", 8, 0},
        {"1.5 2.5 3.5 4.5 ", 4, 0},
    };
    for (const Spaced_case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(c.converted, Spaced_words_checked(c.line, c.count));
    }
}

TEST(Parse_spaced_words, AnyOtherByteEndsTheStretch)
{
    if (!Has_avx2()) {
        GTEST_SKIP() << "the spaced stretch is converted only with AVX2";
    }
    const std::string fixed = "1.234567 2.345678 3.456789 4.567891 5.678912 6.789123 7.891234 8.912345 ";
    // A separator, a digit and a point of the second quad.
    struct Place {
        std::size_t at;
        const char* allowed;
    };
    const Place places[] = {{5 * 9 + 8, " "}, {6 * 9 + 3, "0123456789"}, {7 * 9 + 1, "."}};
    for (const Place& place : places) {
        for (int byte = 0; byte < 256; ++byte) {
            std::string line = fixed;
            line[place.at] = static_cast<char>(byte);
            SCOPED_TRACE(testing::Message() << "byte " << byte << " at " << place.at);
            const bool allowed = byte != 0 && std::strchr(place.allowed, byte) != nullptr;
            EXPECT_EQ(allowed ? 8 : 4, Spaced_words_checked(line, 8));
        }
    }
}

} // namespace
