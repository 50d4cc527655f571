// The summary's text: its header line, its fields and its record lines,
// from the reference formatter and the fast one.
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "run/output/summary_format.h"

namespace {

// Appending to a string that already holds text and reading back only what follows it is how the
// field cases see both the formatted number and whether earlier text survived. The same cases go
// through the reference formatter, which is the default argument, and the fast one, so the two are
// held to identical text. The header and record line tests then compare whole strings, where each
// space, tab and newline counts.
std::string Field(double value, void (*append_field)(std::string&, double) = Append_field)
{
    std::string out = "kept|";
    append_field(out, value);
    EXPECT_EQ(out.compare(0, 5, "kept|"), 0);
    return out.substr(5);
}

TEST(Append_field, FormatsLikeZeroPaddedFixedThreeDecimals)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Seven characters is the least width and a sign takes the place of one zero, so -1.5 gives
    // -01.500. Infinities and NaNs are padded with spaces instead of zeros, and 123456.7891 simply
    // grows to ten characters.
    struct Field_case {
        double value;
        const char* text;
    } const cases[] = {
        {0.5, "000.500"},    {12.25, "012.250"},          {-1.5, "-01.500"},   {100, "100.000"},
        {1000, "1000.000"},  {-0.0, "-00.000"},           {0.0005, "000.001"}, {-0.0004, "-00.000"},
        {2.0005, "002.001"}, {-nan, "   -nan"},           {nan, "    nan"},    {inf, "    inf"},
        {-inf, "   -inf"},   {123456.7891, "123456.789"},
    };
    for (const Field_case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Field(c.value), c.text);
        EXPECT_EQ(Field(c.value, Append_field_fast), c.text) << "fast";
    }
}

TEST(Append_field, AHugeTimeIsNeverCut)
{
    const std::string field = Field(1e300);
    ASSERT_EQ(field.size(), 305u);  // 301 digits, the point and three decimals
    EXPECT_EQ(field.substr(0, 4), "1000");
    EXPECT_EQ(field.substr(field.size() - 4), ".000");
    // The largest double has 309 digits before the point; the sign, the point and three decimals
    // make 314.
    EXPECT_EQ(Field(-1.7976931348623157e308).size(), 314u);
}

TEST(Summary_header, NamesEveryColumnWithTheQuantity)
{
    EXPECT_EQ(Summary_header("Ca"), "#  time \tM_cytosolCa \tS_cytosolCa \tS_cytosol1Ca \tM_submembraneCa \t"
                                    "S_submembraneCa \tS_submembrane1Ca\n");
    EXPECT_EQ(Summary_header(""), "#  time \tM_cytosol \tS_cytosol \tS_cytosol1 \tM_submembrane \t"
                                  "S_submembrane \tS_submembrane1\n");
}

TEST(Append_record_line, JoinsSevenFieldsWithASpaceAndTwoTabs)
{
    Row_stats stats{0.5f, 12.25f, -1.5f, 100.0f, 0.0f, 1.0f / 3.0f};
    std::string out;
    Append_record_line(out, 1.25, stats);
    EXPECT_EQ(out, "001.250 \t\t000.500 \t\t012.250 \t\t-01.500 \t\t100.000 \t\t000.000 \t\t000.333\n");
}

}  // namespace
