// The fast number readers against strtod, word by word and bit for bit.
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "numbers/numbers.h"
#include "processor/processor.h"
#include "support/differential.h"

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

bool Same_bits(double expected, double actual)
{
    // Bit for bit: -0 is not 0. NOLINTNEXTLINE(bugprone-suspicious-memory-comparison)
    return std::memcmp(&expected, &actual, sizeof expected) == 0;
}

// Each word on its own and among others, with every reader: alone in a
// buffer of its exact size (no byte to read past it), followed by plenty of
// bytes, four times one space apart, in a quad with words of other forms, and
// as the last word of a line. Every value is strtod's, bit for bit.
TEST(Word_value, EqualsStrtodAtTheBoundsOfTheDirectConversion)
{
    const char* const words[] = {
        // Integers up to 2^53 convert directly, larger ones round once in the library.
        "9007199254740992", "9007199254740993", "-9007199254740993", "9007199254740994", "9007199254740995",
        // 2^53 + 1 digits with a power of ten: a second rounding would be wrong.
        "90071992547409.93", "9007199254740993e-6", "+9007199254740993E5", "9007199254740992e-22",
        // 19 and 20 digits, also where leading zeros make a small integer of the first 19.
        "1234567890123456789", "-12345678901234567890", "0000000000000000001.5", "0.0000000000000000015",
        "00000000000000000012", "18446744073709551616", "18446744073709551617e-5", "1.0000000000000000000",
        // Powers of ten at and past 22 either way.
        "1e22", "1e23", "1e-22", "1e-23", "-3E22", "-3E+23", "7e-22", "7e-023", "1.5e23", "15e22", "0.1e23", "4.5e-21",
        "45e-23", "123456789012345e8", "123456789012345e9",
        // Zeros, and words that are partly or not at all numbers.
        "0e999", "-0.0", "-0", "+0", "0.000", "1e", "1e+", "1e-", "E5", ".5", "5.", ".", "+.5e-1", "-.", "+", "-",
        "1.5E+02", "1.5e+2x", "--1", "1.2.3",
        // 16 and 17 characters: the longest word the 16-byte reader takes, and one more.
        "-1.23456789e-005", "-1.234567890e-005", "1234567890123456", "12345678901234567",
        // Exponents of four digits and more, whose last digits may make a small power.
        "1e0022", "1.5e-0005", "1e00022", "2.5E-00005", "1e9999", "1e-9999", "1e10022", "-1e-10022", "1e100000022",
        "-2.5E-100000007",
        // 15 to 20 digits, as "%.17g" and "%.18e" write doubles, and with leading zeros.
        "123456789012345", "1234567890123456", "123456789012345678", "12345678901234567890", "1.23456789012345e-05",
        "-1.234567890123456e-05", "1.2345678901234567e-05", "-1.23456789012345678e+05", "1.234567890123456789e-05",
        "-1.2345678901234567890e-05", "0.00012345678901234567", "-0.0012345678901234567", "65.123456789012345",
        "-6.5123456789012345", "0.000000000000000000e+00", "-0.000000000000000000e+00", "9.999999999999999999e-01",
        "1.000000000000000000e+00", "4.999999999999999999E+04",
        // Exponents at both ends of the range of doubles, and past them.
        "1.797693134862315708e+308", "1.7976931348623157e+308", "1.7976931348623158e+308", "1.7976931348623159e+308",
        "-1.797693134862315807e+308", "9.999999999999999999e+307", "1.000000000000000000e+309",
        "2.225073858507201136e-308", "2.2250738585072011e-308", "2.2250738585072012e-308", "4.940656458412465442e-324",
        "4.9406564584124654e-324", "2.4703282292062328e-324", "2.4703282292062327e-324", "-7.41098468761869816e-324",
        "1.000000000000000000e-400", "1.234567890123456789e-0320",
        // Halfway between two doubles, and next to it: ties go to the even one.
        "9007199254740993.0", "9.007199254740993e+15", "9.007199254740992999e+15", "9.007199254740993001e+15",
        "4503599627370496.5", "4503599627370497.5", "-4503599627370497.50", "9223372036854776832",
        "9223372036854776833", "9.223372036854776832e+18", "1.8446744073709551616e+19", "1.152921504606846976e+18",
        "1.152921504606847104e+18", "1.152921504606847105e+18", "3.602879701896397e+16", "3.6028797018963970e+16",
        // The longest long words and one more; long words of other forms.
        "1.2345678901234567890123456e-005", "-0.00000000000000000000012345678901", "123456789012345678901234567890.12",
        "1.234567890123456789e+0x", "1.234567890123456789e+05e", "1.2345678901234567.89e+05",
        "+1.234567890123456789E-05", "1.234567890123456789e+", "1.234567890123456789e", "12345678901234567.e5",
        ".12345678901234567e5", "1.234567890123456789e+-5", "1.234567890123456789e05", "1.234567890123456789-e05",
        "--1.23456789012345678", "1.234567890123456789ee5"};
    const std::string others[] = {"-1.5", "2", "+3.", ".25"};
    const std::string long_prefix = "1.25 -2.5 3.75 4.125 -5.0625 6.5 7.25 8.5 9.75 ";
    Word_scratch scratch;
    for (const char* const word : words) {
        SCOPED_TRACE(word);
        const std::string text = word;
        const double expected = std::strtod(word, nullptr);
        const std::vector<char> alone(text.begin(), text.end());
        const char* const end = alone.data() + alone.size();
        EXPECT_TRUE(Same_bits(expected, Fast_word_value(alone.data(), end, end, scratch.spare)));
        const std::string padded = text + std::string(32, ' ');
        EXPECT_TRUE(Same_bits(expected, Fast_word_value(padded.data(), padded.data() + text.size(),
                                                        padded.data() + padded.size(), scratch.spare)));
        const std::string lines[] = {
            text + " " + text + " " + text + " " + text + std::string(32, ' '),
            others[0] + " " + text + " " + others[1] + " " + others[2] + " " + others[3] + std::string(32, ' '),
            others[0] + " " + others[1] + " " + others[2] + " " + text,
            // Far enough into the line for the readers that read the bytes before a word.
            long_prefix + text + " " + text + " " + others[0] + " " + text + " " + text + std::string(32, ' '),
            long_prefix + text,
            // Eight of them after a quad of them: a run of one layout.
            long_prefix + text + " " + text + " " + text + " " + text + " " + text + " " + text + " " + text + " " +
                text + " " + text + " " + text + " " + text + " " + text + std::string(32, ' '),
        };
        for (const std::string& line : lines) {
            SCOPED_TRACE(line);
            const std::vector<std::string> line_words = Words_of(line.substr(0, line.find_last_not_of(' ') + 1));
            std::vector<std::uint32_t> begins;
            std::vector<std::uint32_t> ends;
            std::uint32_t at = 0;
            for (const std::string& line_word : line_words) {
                begins.push_back(at);
                ends.push_back(at + static_cast<std::uint32_t>(line_word.size()));
                at = ends.back() + 1;
            }
            const std::vector<char> bytes(line.begin(), line.end());
            const std::string_view view(bytes.data(), bytes.size());
            const int count = static_cast<int>(line_words.size());
            std::vector<double> fast(line_words.size());
            std::vector<double> plain(line_words.size());
            Parse_words(view, begins.data(), ends.data(), count, fast.data(), scratch);
            Parse_words_plain(view, begins.data(), ends.data(), count, plain.data(), scratch);
            for (std::size_t i = 0; i < line_words.size(); ++i) {
                const double value = std::strtod(line_words[i].c_str(), nullptr);
                EXPECT_TRUE(Same_bits(value, fast[i])) << "Parse_words, word " << i;
                EXPECT_TRUE(Same_bits(value, plain[i])) << "Parse_words_plain, word " << i;
            }
            for (const Parse_version& version : Vector_parsers()) {
                version.parse(view, begins.data(), ends.data(), count, fast.data(), scratch);
                for (std::size_t i = 0; i < line_words.size(); ++i) {
                    EXPECT_TRUE(Same_bits(std::strtod(line_words[i].c_str(), nullptr), fast[i]))
                        << version.name << ", word " << i;
                }
            }
        }
    }
}

// Whether the run's kernels convert a spaced stretch: those with AVX2 do;
// with any others (DENDSUM_KERNELS=plain, or no AVX2) no word is converted.
bool Stretch_converted()
{
    return Kernels_include(Run_kernels(), Kernel_set::avx2);
}

using Spaced_parse = int (*)(std::string_view, std::uint32_t, std::uint32_t, int, double*);

// Converts the stretch at the start of line with parse and checks each value
// it gives against strtod on the word; returns how many words it converted.
// The line is held in a buffer of its exact size, so that the sanitizer
// build sees a read past its end.
int Spaced_words_checked(const std::string& line, int count, Spaced_parse parse)
{
    const std::uint32_t first_end = static_cast<std::uint32_t>(line.find(' '));
    const std::vector<char> bytes(line.begin(), line.end());
    std::vector<double> values(static_cast<std::size_t>(count), -1.0);
    const int converted = parse(std::string_view(bytes.data(), bytes.size()), 0, first_end, count, values.data());
    const std::vector<std::string> words = Words_of(line);
    for (int i = 0; i < converted; ++i) {
        const double expected = Word_value(words[static_cast<std::size_t>(i)]);
        // Bit for bit: -0 is not 0. NOLINTNEXTLINE(bugprone-suspicious-memory-comparison)
        EXPECT_EQ(0, std::memcmp(&expected, &values[static_cast<std::size_t>(i)], sizeof expected))
            << "word " << i << " '" << words[static_cast<std::size_t>(i)] << "'";
    }
    return converted;
}

// Checks that Parse_spaced_words, as the run's kernels have it, and every
// vector version convert as many words of line as expected (none where the
// run's kernels convert no stretch).
void Expect_spaced_words(const std::string& line, int count, int expected)
{
    EXPECT_EQ(Stretch_converted() ? expected : 0, Spaced_words_checked(line, count, Parse_spaced_words));
    for (const Spaced_version& version : Vector_spaced_parsers()) {
        EXPECT_EQ(expected, Spaced_words_checked(line, count, version.parse)) << version.name;
    }
}

TEST(Parse_spaced_words, ConvertsWhileTheWordsShareOneFormOneSpaceApart)
{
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
        // Eight at a time where the line holds 72 bytes from the first of
        // them, and four at a time after a word of another form or near the
        // end of the line.
        {"1.25 2.50 3.75 4.00 5.25 6.25 7.00 8.00 9.25 1.00 2.00 3.00 4.00 5.00 6.00 7.00 8.00 9.00 1.25 2.50 ", 16,
         16},
        {"1.25 2.50 3.75 4.00 5.25 6.25 7.00 8.00 9.25 1.00 2.00 3.00 4.00 5.00 -6.0 7.00 8.00 9.00 1.25 2.50 ", 16,
         12},
        {"1.25 2.50 3.75 4.00 5.25 6.25 7.00 8.00 9.25 1.00 2.00 3.00 4.00 5.00 6.00 7.00 8.00 9.00 1.25 2.50 ", 12,
         12},
        {"1.25 2.50 3.75 4.00 5.25 6.25 7.00 8.00 9.25 1.00 2.00 3.00 4.00 5.00 6.00 7.00 8.00 9.00 1.25 2.50 ", 19,
         16},
        {"12345678 23456789 34567890 45678901 56789012 67890123 78901234 89012345 "
         "90123456 01234567 11111111 22222222 ",
         12, 12},
        {"1.000000 2.000000 3.000000 4.000000 5.000000 6.000000 7.000000 8.000000 "
         "9.000000 1.000000 2.000000 3.000000 4.000000 5.000000 6.000000 7.000000e",
         16, 12},
        // Four at a time need 32 bytes from the first, eight at a time 72.
        {"1 2 3 4 5 6 7 8 9 1 2 3 4 5 6 7 8 9 1 2 3 4 5 6 7 8 9 1 2 3 4 5 6 7 8 9 1 2 3 4 ", 40, 28},
    };
    for (const Spaced_case& c : cases) {
        SCOPED_TRACE(c.line);
        Expect_spaced_words(c.line, c.count, c.converted);
    }
}

TEST(Parse_spaced_words, AnyOtherByteEndsTheStretch)
{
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
            Expect_spaced_words(line, 8, allowed ? 8 : 4);
        }
    }
}

// Words of one shape long enough for the 16-byte readers, twelve to a line
// (a quad of one shape, then a run of that shape), and lines where the run
// meets a word it must not read as the others: another byte in a place that
// is not a digit, a power beyond reach, a mantissa of 2^52 or more. Every
// reader gives strtod's value, bit for bit.
TEST(Parse_words, ReadsRunsOfWordsOfOneShapeAsStrtod)
{
    struct Run_case {
        const char* name;
        std::vector<std::string> words;  // repeated to fill the line
        const char* odd_word;            // put in the middle of the run, or nullptr
    };
    const Run_case cases[] = {
        {"negative exponents", {"2.95363123e-04", "1.00000001e-05", "9.99999999e-01", "4.66628000e-07"}, nullptr},
        {"positive exponents", {"2.9536E+03", "1.0000E+00", "9.9999E+21", "4.6662E+12"}, nullptr},
        {"negative values", {"-2.953e-04", "-1.000e-15", "-9.999e-01", "-0.000e-09"}, nullptr},
        {"no exponent", {"0.000295363", "0.000100001", "0.000999999", "0.000466628"}, nullptr},
        {"sixteen digits", {"1234567890123456", "4503599627370495", "0000000000000001", "9999999999999999"}, nullptr},
        {"another exponent letter", {"2.95363123e-04"}, "2.95363123E-04"},
        {"another exponent sign", {"2.95363123e-04"}, "2.95363123e+04"},
        {"a power beyond reach", {"2.95363123e-04"}, "2.95363123e-30"},
        {"zero beyond reach", {"2.95363123e-04"}, "0.00000000e-99"},
        {"a mantissa of 2^52", {"4503599627370495"}, "4503599627370496"},
        {"a mantissa past 2^53", {"4503599627370495"}, "9007199254740993"},
    };
    for (const Run_case& run : cases) {
        SCOPED_TRACE(run.name);
        std::vector<std::string> words;
        for (std::size_t i = 0; i < 12; ++i) {
            words.push_back(run.odd_word != nullptr && i == 6 ? run.odd_word : run.words[i % run.words.size()]);
        }
        std::string line;
        std::vector<std::uint32_t> begins;
        std::vector<std::uint32_t> ends;
        for (const std::string& word : words) {
            begins.push_back(static_cast<std::uint32_t>(line.size()));
            line += word;
            ends.push_back(static_cast<std::uint32_t>(line.size()));
            line += ' ';
        }
        line += std::string(16, ' ');
        ASSERT_NO_FATAL_FAILURE(Expect_strtod_values(line, begins.data(), ends.data(), static_cast<int>(words.size())));
    }
}

// Runs of words of one shape, 48 to a line as a table written with one
// format has them, where one word has, in place of one of its characters, a
// byte next to a range the shape allows: just above '9' and just below '0',
// the point and the signs where the shape has none, the letters around "e",
// a digit with its high bit set. Every reader stops the run there and gives
// each word of the line the plain reader's value, bit for bit.
TEST(Parse_words, RunsOfOneShapeStopAtAByteNextToTheirDigits)
{
    const char* const shapes[] = {"0.12345678",       "2.95363123e-04", "-0.000123456",
                                  "1234567890123456", "1.234567",       "12345"};
    const unsigned char odd_bytes[] = {0x2B, 0x2C, 0x2D, 0x2E, 0x2F, 0x3A, 0x3B, 0x3C, 0x3D,
                                       0x3E, 0x3F, 0x40, 0x44, 0x46, 0x64, 0x66, 0xB5};
    constexpr std::size_t line_words = 48;
    constexpr int count = static_cast<int>(line_words);
    const std::vector<Parse_version> versions = Vector_parsers();
    Word_scratch scratch;
    for (const char* const shape : shapes) {
        const std::string word = shape;
        std::vector<std::uint32_t> begins;
        std::vector<std::uint32_t> ends;
        for (std::uint32_t i = 0; i < line_words; ++i) {
            begins.push_back(i * static_cast<std::uint32_t>(word.size() + 1));
            ends.push_back(begins.back() + static_cast<std::uint32_t>(word.size()));
        }
        std::string even_line;
        for (std::size_t i = 0; i < line_words; ++i) {
            even_line += word + " ";
        }
        // Every word has 16 bytes from its start, as the runs need.
        even_line += std::string(16, ' ');
        for (std::size_t place = 0; place < line_words; ++place) {
            for (std::size_t character = 0; character < word.size(); ++character) {
                for (const unsigned char odd_byte : odd_bytes) {
                    std::string line = even_line;
                    const std::size_t at = begins[place] + character;
                    if (static_cast<unsigned char>(line[at]) == odd_byte) {
                        continue;
                    }
                    line[at] = static_cast<char>(odd_byte);
                    std::vector<double> plain(line_words);
                    std::vector<double> values(line_words);
                    Parse_words_plain(line, begins.data(), ends.data(), count, plain.data(), scratch);
                    Parse_words(line, begins.data(), ends.data(), count, values.data(), scratch);
                    const std::string odd_word = line.substr(begins[place], word.size());
                    for (std::size_t i = 0; i < line_words; ++i) {
                        ASSERT_TRUE(Same_bits(plain[i], values[i]))
                            << "Parse_words, word " << i << " of a run with " << Shown(odd_word) << " at " << place;
                    }
                    for (const Parse_version& version : versions) {
                        version.parse(line, begins.data(), ends.data(), count, values.data(), scratch);
                        for (std::size_t i = 0; i < line_words; ++i) {
                            ASSERT_TRUE(Same_bits(plain[i], values[i]))
                                << version.name << ", word " << i << " of a run with " << Shown(odd_word) << " at "
                                << place;
                        }
                    }
                }
            }
        }
    }
}

// Short words of mixed forms, which the widest readers take eight at a time:
// lines of twelve with an odd word at each place (in the first or the
// second four of an eight, or in the quad after it), held in a buffer of
// their exact size so that the last words have fewer than eight bytes after
// them. Every reader gives strtod's value, bit for bit.
TEST(Parse_words, ReadsShortWordsOfMixedFormsAsStrtod)
{
    struct Mixed_case {
        const char* name;
        std::vector<std::string> words;  // repeated to fill the line
    };
    const Mixed_case cases[] = {
        {"signs and points", {"-26.8717", "2.85573", "0.29", "2", "+3.2483", "-.5", "7.", "88570"}},
        {"digits alone", {"77295", "9780", "1", "12345678", "00000000", "0", "604", "31"}},
    };
    const char* const odd_words[] = {"1e5", "-",   "+",   ".",         "1.2.3",     "--1",  "1-2",
                                     "9x",  "inf", "-0",  "+0.00000",  "123456789", "0x1A", "-1234567",
                                     "5+",  ".5.", "00.", "-12345678", "1234567.",  "e",    ""};
    constexpr std::size_t line_words = 12;
    for (const Mixed_case& mixed : cases) {
        SCOPED_TRACE(mixed.name);
        for (const char* const odd_word : odd_words) {
            for (std::size_t place = 0; place < line_words; ++place) {
                std::string line;
                std::vector<std::uint32_t> begins;
                std::vector<std::uint32_t> ends;
                for (std::size_t i = 0; i < line_words; ++i) {
                    if (i > 0) {
                        line += ' ';
                    }
                    begins.push_back(static_cast<std::uint32_t>(line.size()));
                    line += i == place ? std::string(odd_word) : mixed.words[i % mixed.words.size()];
                    ends.push_back(static_cast<std::uint32_t>(line.size()));
                }
                const std::vector<char> bytes(line.begin(), line.end());
                ASSERT_NO_FATAL_FAILURE(Expect_strtod_values(std::string_view(bytes.data(), bytes.size()),
                                                             begins.data(), ends.data(), static_cast<int>(line_words)));
            }
        }
    }
}

}  // namespace
