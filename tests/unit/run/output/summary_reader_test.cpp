// The summary's reader: the header's quantity, each record line's seven
// fields, and the lines it refuses, the first line and the later ones; and
// the formatter's lines read back as the values they were written from.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "common/common.h"
#include "run/output/summary_format.h"
#include "run/output/summary_reader.h"

namespace {

// The kind of the line when it comes after a header.
Summary_line Later_line(std::string_view line, Summary_record& record)
{
    // A fresh reading for each call, so no state passes from one tested line to the next. Reading
    // the header through it first matters: the verdict depends on what came before, and a record
    // line that opens a reading is not_a_summary instead of record.
    Summary_reading reading;
    Summary_record unused;
    std::string header = Summary_header("Ca");
    header.pop_back();  // the line without its newline, as the line reader hands it out
    // The header goes with the throwaway record, so whatever the caller finds in its own record
    // can only come from the line under test.
    EXPECT_EQ(Read_summary_line(reading, header, unused), Summary_line::header);
    return Read_summary_line(reading, line, record);
}

// Bit for bit, so that a NaN's sign and -0 count.
std::uint64_t Bits(double value)
{
    std::uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

std::uint32_t Bits(float value)
{
    std::uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// Both arguments must have one type, float or double, which picks the overload of Bits. Unlike ==,
// this tells 0.0 from -0.0 and finds a NaN equal to itself when sign and payload agree.
template <typename T>
bool Same_bits(T a, T b)
{
    return Bits(a) == Bits(b);
}

TEST(Read_summary_line, TheHeaderNamesTheQuantity)
{
    // Any mix of spaces and tabs separates the names, and a closing carriage return is ignored.
    // The refused lines each break one rule: a column is missing, a word is left over, one column
    // names K among Ca ones, the quantity is empty, the time column is called t, or # is joined to
    // time. A record line and an empty line are no header either.
    struct Header_case {
        const char* line;
        const char* quantity;  // nullptr: not a summary
    } const cases[] = {
        {"#  time \tM_cytosolCa \tS_cytosolCa \tS_cytosol1Ca \tM_submembraneCa \tS_submembraneCa \tS_submembrane1Ca",
         "Ca"},
        {"# time M_cytosolK S_cytosolK S_cytosol1K M_submembraneK S_submembraneK S_submembrane1K\r", "K"},
        {"#  time \tM_cytosolCa \tS_cytosolCa \tS_cytosol1Ca \tM_submembraneCa \tS_submembraneCa", nullptr},
        {"#  time \tM_cytosolCa \tS_cytosolCa \tS_cytosol1Ca \tM_submembraneCa \tS_submembraneCa \tS_submembrane1Ca x",
         nullptr},
        {"#  time \tM_cytosolCa \tS_cytosolK \tS_cytosol1Ca \tM_submembraneCa \tS_submembraneCa \tS_submembrane1Ca",
         nullptr},
        {"#  time \tM_cytosol \tS_cytosol \tS_cytosol1 \tM_submembrane \tS_submembrane \tS_submembrane1", nullptr},
        {"#  t \tM_cytosolCa \tS_cytosolCa \tS_cytosol1Ca \tM_submembraneCa \tS_submembraneCa \tS_submembrane1Ca",
         nullptr},
        {"#time \tM_cytosolCa \tS_cytosolCa \tS_cytosol1Ca \tM_submembraneCa \tS_submembraneCa \tS_submembrane1Ca",
         nullptr},
        {"000.000 \t\t000.000 \t\t000.000 \t\t000.000 \t\t000.000 \t\t000.000 \t\t000.000", nullptr},
        {"", nullptr},
    };
    for (const Header_case& c : cases) {
        SCOPED_TRACE(c.line);
        Summary_reading reading;
        Summary_record record;
        const Summary_line kind = Read_summary_line(reading, c.line, record);
        // The line is counted even when it is refused, so the number is 1 for both outcomes.
        EXPECT_EQ(reading.line_number, 1U);
        if (c.quantity == nullptr) {
            EXPECT_EQ(kind, Summary_line::not_a_summary);
        } else {
            EXPECT_EQ(kind, Summary_line::header);
            EXPECT_EQ(reading.quantity, c.quantity);
        }
    }
}

TEST(Read_summary_line, TheFieldsOfARecordLine)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Numbers out of range are not refused but go to the nearest end: 1e999 becomes infinity,
    // 1e-400 becomes 0 as a double, and -1e-50 becomes -0 as a float. 1e-40 is below the normal
    // floats but must stay a subnormal. The stats stand in the order of the fields after the time.
    struct Record_case {
        const char* line;
        double time;
        float stats[summary_statistics];
    } const cases[] = {
        {"000.100 \t\t001.500 \t\t-02.250 \t\t000.000 \t\t-00.000 \t\t1000.000 \t\t000.001",
         0.1,
         {1.5F, -2.25F, 0.0F, -0.0F, 1000.0F, 0.001F}},
        {"  1e-3\t2 3\r4 5   6 7  ", 1e-3, {2, 3, 4, 5, 6, 7}},
        {"+5 nan -nan inf -inf +1.5 1e999", 5, {nan, -nan, inf, -inf, 1.5F, inf}},
        {"1e-400 1e-50 -1e-50 1e-40 0.1 -0.1 3.4028235e38", 0.0, {0.0F, -0.0F, 1e-40F, 0.1F, -0.1F, 3.4028235e38F}},
    };
    for (const Record_case& c : cases) {
        SCOPED_TRACE(c.line);
        Summary_record record;
        // An assertion that ends the test, since without a record there are no fields worth
        // comparing.
        ASSERT_EQ(Later_line(c.line, record), Summary_line::record);
        EXPECT_TRUE(Same_bits(record.time, c.time)) << record.time;
        for (std::size_t s = 0; s < summary_statistics; ++s) {
            EXPECT_TRUE(Same_bits(record.stats[s], c.stats[s])) << s << ": " << record.stats[s];
        }
    }
}

TEST(Read_summary_line, LinesThatAreNotRecordLines)
{
    // A line of blanks alone is empty, not malformed. A record needs exactly seven fields, each
    // used up to its last character, with at most one sign, digits after it, a point for the
    // decimals and no hexadecimal. A second header is malformed, because only the first line may
    // be one.
    struct Line_case {
        const char* line;
        Summary_line kind;
    } const cases[] = {
        {"", Summary_line::empty},
        {" \t\r ", Summary_line::empty},
        {"1 2 3 4 5 6", Summary_line::malformed},
        {"1 2 3 4 5 6 7 8", Summary_line::malformed},
        {"1 2 3 4 5 6 7x", Summary_line::malformed},
        {"1 2 3 4 5 6 +-7", Summary_line::malformed},
        {"1 2 3 4 5 6 ++7", Summary_line::malformed},
        {"1,5 2 3 4 5 6 7", Summary_line::malformed},
        {"0x1 2 3 4 5 6 7", Summary_line::malformed},
        {"1 2 3 4 5 6 +", Summary_line::malformed},
        {"#  time \tM_cytosolCa \tS_cytosolCa \tS_cytosol1Ca \tM_submembraneCa \tS_submembraneCa \tS_submembrane1Ca",
         Summary_line::malformed},
    };
    for (const Line_case& c : cases) {
        SCOPED_TRACE(c.line);
        Summary_record record;
        EXPECT_EQ(Later_line(c.line, record), c.kind);
    }
}

TEST(Read_summary_line, CountsTheLinesFromTheHeader)
{
    // One reading goes through all four lines, so the kinds and the numbers both depend on their
    // order. The empty line counts too: the malformed line after it is number 4, its place in the
    // file.
    Summary_reading reading;
    Summary_record record;
    std::string header = Summary_header("Ca");
    header.pop_back();
    const std::string lines[] = {header, "1 2 3 4 5 6 7", "", "1 2 3"};
    const Summary_line kinds[] = {Summary_line::header, Summary_line::record, Summary_line::empty,
                                  Summary_line::malformed};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(Read_summary_line(reading, lines[i], record), kinds[i]);
        EXPECT_EQ(reading.line_number, i + 1);
    }
}

// The formatter's lines, fixed and at full precision, read back: the full
// precision ones as the very values, the fixed ones as their fields' decimals.
TEST(Read_summary_line, ReadsWhatTheFormatterWrites)
{
    std::mt19937_64 random(20270102);
    std::uniform_real_distribution<double> times(0.0, 1e4);
    std::uniform_int_distribution<std::uint32_t> bits;
    for (int n = 0; n < 2000; ++n) {
        const double time = times(random);
        float values[summary_statistics];
        for (float& value : values) {
            // Any 32 bits make a float, so the draws cover NaNs, infinities, subnormals and both
            // signs over all exponents, which a uniform draw of values would hardly reach.
            const std::uint32_t word = bits(random);
            std::memcpy(&value, &word, sizeof value);
        }
        const Row_stats stats{values[0], values[1], values[2], values[3], values[4], values[5]};
        std::string shortest;
        Append_record_line_shortest(shortest, time, stats);
        shortest.pop_back();
        Summary_record record;
        ASSERT_EQ(Later_line(shortest, record), Summary_line::record) << shortest;
        EXPECT_TRUE(Same_bits(record.time, time)) << shortest;
        for (std::size_t s = 0; s < summary_statistics; ++s) {
            // A NaN's payload is not written, only its sign.
            EXPECT_TRUE(std::isnan(values[s])
                            ? std::isnan(record.stats[s]) && std::signbit(record.stats[s]) == std::signbit(values[s])
                            : Same_bits(record.stats[s], values[s]))
                << shortest;
        }
        std::string fixed;
        // This line is rounded to thousandths, so the drawn values are no longer what it holds: a
        // time of 12.3456 is written as 012.346. The expected values are therefore read from the
        // text itself by the C library.
        Append_record_line(fixed, time, stats);
        fixed.pop_back();
        ASSERT_EQ(Later_line(fixed, record), Summary_line::record) << fixed;
        char* end = nullptr;
        EXPECT_TRUE(Same_bits(record.time, std::strtod(fixed.c_str(), &end))) << fixed;
        for (std::size_t s = 0; s < summary_statistics; ++s) {
            // Each call starts where the last one stopped and skips the blanks itself; the first
            // starts after the time. The pointer runs through the characters of fixed, which must
            // not change during the loop. Reading straight to float avoids rounding twice, first
            // to double and then to float.
            const float field = std::strtof(end, &end);
            EXPECT_TRUE(std::isnan(field)
                            ? std::isnan(record.stats[s]) && std::signbit(record.stats[s]) == std::signbit(field)
                            : Same_bits(record.stats[s], field))
                << fixed;
        }
    }
}

}  // namespace
