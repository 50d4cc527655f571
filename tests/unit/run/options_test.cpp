// The command line's options: what each argument list sets, where the table
// is, and what is wrong with the ones that are not right.
#include <climits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "run/options.h"

namespace {

// Checks the option reader from whole argument lists down to single values. Read_options is run on
// a built argv and fills either the options or a problem that names the fault, the option and its
// value. Precision_of and Precision_of_digits are then held to the same range of digits, one from
// text and the other from an int, and Looks_like_option is tried on single arguments. No state
// passes from one case to the next, as the results are declared anew inside the loops.
struct Option_case {
    const char* what;
    std::vector<const char*> arguments;  // after the program's name
    bool read;
    // The style, the digits and the table's place are compared when read is true; in the other
    // rows they are fillers.
    Field_style style;
    int digits;
    // An index into argv, where 0 is the program's name: "--precision", "full", "t.txt" puts the
    // table at 3, while "--precision=full", "t.txt" puts it at 2.
    int table_argument;
    Option_fault fault;
    // Compared when read is false. The option is expected without its "=" and value, so "--x=1" is
    // reported as "--x".
    const char* option;
    const char* value;
};

TEST(Read_options, ReadsLongOptionsBeforeTheTable)
{
    const Field_style fixed = Field_style::thousandths;
    const Field_style full = Field_style::shortest;
    const Field_style digits = Field_style::significant;
    const Option_fault none = Option_fault::none;
    // Edges worth keeping: after "--" the next argument is the table even if it looks like an
    // option, so the index is 2. With nothing after the options the read still succeeds and the
    // index equals the argument count, 2, which a caller must check before using it. A repeated
    // option takes its last value.
    const Option_case cases[] = {
        {"no option", {"t.txt", "Ca"}, true, fixed, 0, 1, none, "", ""},
        {"full after =", {"--precision=full", "t.txt", "Ca"}, true, full, 0, 2, none, "", ""},
        {"full as the next argument", {"--precision", "full", "t.txt", "Ca"}, true, full, 0, 3, none, "", ""},
        {"a start of the name", {"--prec=full", "t.txt", "Ca"}, true, full, 0, 2, none, "", ""},
        {"digits", {"--precision=9", "t.txt", "Ca"}, true, digits, 9, 2, none, "", ""},
        {"the most digits", {"--precision=17", "t.txt", "Ca"}, true, digits, 17, 2, none, "", ""},
        {"fixed again", {"--precision=full", "--precision=fixed", "t.txt", "Ca"}, true, fixed, 0, 3, none, "", ""},
        {"-- ends the options", {"--", "--precision=full", "Ca"}, true, fixed, 0, 2, none, "", ""},
        {"one dash is a table", {"-t.txt", "Ca"}, true, fixed, 0, 1, none, "", ""},
        {"options after the table are not read",
         {"t.txt", "--precision=full", "--bad"},
         true,
         fixed,
         0,
         1,
         none,
         "",
         ""},
        {"nothing after the options", {"--precision=full"}, true, full, 0, 2, none, "", ""},
        {"unknown", {"--colour", "t.txt", "Ca"}, false, fixed, 0, 1, Option_fault::unknown, "--colour", ""},
        {"unknown with a value", {"--x=1", "t.txt", "Ca"}, false, fixed, 0, 1, Option_fault::unknown, "--x", ""},
        {"no name", {"--=full", "t.txt", "Ca"}, false, fixed, 0, 1, Option_fault::unknown, "--", ""},
        {"missing value", {"--precision"}, false, fixed, 0, 1, Option_fault::missing_value, "--precision", ""},
        {"empty value",
         {"--precision=", "t.txt", "Ca"},
         false,
         fixed,
         0,
         1,
         Option_fault::bad_value,
         "--precision",
         ""},
        {"a word",
         {"--precision=most", "t.txt", "Ca"},
         false,
         fixed,
         0,
         1,
         Option_fault::bad_value,
         "--precision",
         "most"},
        {"no digits",
         {"--precision", "0", "t.txt", "Ca"},
         false,
         fixed,
         0,
         1,
         Option_fault::bad_value,
         "--precision",
         "0"},
        {"too many digits",
         {"--precision=18", "t.txt", "Ca"},
         false,
         fixed,
         0,
         1,
         Option_fault::bad_value,
         "--precision",
         "18"},
        {"a sign", {"--precision=+5", "t.txt", "Ca"}, false, fixed, 0, 1, Option_fault::bad_value, "--precision", "+5"},
        {"a value for --help",
         {"--help=yes", "t.txt", "Ca"},
         false,
         fixed,
         0,
         1,
         Option_fault::no_value_allowed,
         "--help",
         ""},
    };
    for (const Option_case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<const char*> argv{"dendsum"};
        argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
        // Ends the list with a null pointer, as main's argv does. The count passed below leaves it
        // out: "t.txt", "Ca" makes four entries and a count of 3.
        argv.push_back(nullptr);
        Run_options options;
        Option_problem problem;
        // Stops the test on a mismatch, because c.read decides which results are compared below.
        ASSERT_EQ(Read_options(static_cast<int>(argv.size()) - 1, argv.data(), options, problem), c.read);
        EXPECT_EQ(problem.fault, c.fault);
        if (c.read) {
            EXPECT_EQ(options.precision.style, c.style);
            EXPECT_EQ(options.precision.digits, c.digits);
            EXPECT_EQ(options.table_argument, c.table_argument);
        } else {
            EXPECT_EQ(problem.option, c.option);
            EXPECT_EQ(problem.value, c.value);
        }
    }
}

TEST(Read_options, HelpAndVersionAreOptionsToo)
{
    // Shortened names, with the version first: both flags must be set, so reading goes on after
    // the first of them. The count of 5 excludes the null pointer.
    const char* const argv[] = {"dendsum", "--vers", "--h", "t.txt", "Ca", nullptr};
    Run_options options;
    Option_problem problem;
    ASSERT_TRUE(Read_options(5, argv, options, problem));
    EXPECT_TRUE(options.help);
    EXPECT_TRUE(options.version);
}

// --precision=DIGITS takes the counts of significant digits 1 to 17 as
// they are written, and no other string of digits: not 17 with a zero
// before it, nor a count too large for an int.
TEST(Precision_of, TakesTheDigitsOneToSeventeen)
{
    for (int digits = 1; digits <= most_significant_digits; ++digits) {
        Field_precision precision;
        ASSERT_TRUE(Precision_of(std::to_string(digits), precision)) << digits;
        EXPECT_EQ(precision.style, Field_style::significant);
        EXPECT_EQ(precision.digits, digits);
    }
    // "170" starts with a count that is allowed, so the whole string must be judged. The last two
    // overflow in different ways: eleven nines pass a 32-bit int but fit in 64 bits, and twenty
    // nines pass even an unsigned 64-bit number.
    for (const char* other : {"017", "0017", "00", "000", "18", "99", "170", "99999999999", "99999999999999999999"}) {
        Field_precision precision;
        EXPECT_FALSE(Precision_of(other, precision)) << other;
    }
}

// A count of digits given as a number is taken as its decimal text is.
TEST(Precision_of_digits, TakesTheCountsThatPrecisionOfTakes)
{
    for (const int digits : {1, 2, 9, 16, 17, 0, -1, 18, 100, INT_MAX, INT_MIN}) {
        SCOPED_TRACE(digits);
        // Both start from a style and a count that no accepted value gives, so the comparisons
        // below also show a refusal that changes one result and not the other.
        Field_precision from_number{Field_style::shortest, 99};
        Field_precision from_text{Field_style::shortest, 99};
        const bool taken = Precision_of_digits(digits, from_number);
        EXPECT_EQ(taken, Precision_of(std::to_string(digits), from_text));
        // Agreement alone would let both be wrong in the same way; this ties them to the range
        // itself.
        EXPECT_EQ(taken, digits >= 1 && digits <= most_significant_digits);
        EXPECT_EQ(from_number.style, from_text.style);
        EXPECT_EQ(from_number.digits, from_text.digits);
    }
}

TEST(Looks_like_option, KnowsTheOptionsByAnyStartOfTheirNames)
{
    // Only the name matters here: "--precision" without a value counts, although Read_options
    // reports it as missing its value.
    for (const char* option : {"--precision=full", "--precision", "--p=3", "--help", "--vers"}) {
        EXPECT_TRUE(Looks_like_option(option)) << option;
    }
    // "--" and "--=full" have an empty name, which is a start of every name and so must be turned
    // down on its own.
    for (const char* other : {"--", "--x", "-p", "precision", "--=full", "Ca"}) {
        EXPECT_FALSE(Looks_like_option(other)) << other;
    }
}

}  // namespace
