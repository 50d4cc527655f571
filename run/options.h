// The command line's options: long options before the table, GNU style
// ("--name=value" or "--name value", any unambiguous start of a name), up to
// the first argument that does not start with "--", or up to "--" itself.
// The table and the quantity follow; what comes after them is not read as
// an option.
#ifndef DENDSUM_RUN_OPTIONS_H
#define DENDSUM_RUN_OPTIONS_H

#include <string>

#include "run/output/summary_format.h"

struct Run_options {
    bool help = false;
    bool version = false;
    Field_precision precision;  // --precision=fixed (the default), full or 1 to 17 digits
    int table_argument = 1;     // where the table's name is in argv
};

// What is wrong with an option.
enum class Option_fault { none, unknown, missing_value, bad_value, no_value_allowed };
struct Option_problem {
    Option_fault fault = Option_fault::none;
    std::string option;  // the option as given, without any "=value"
    std::string value;   // the value that is not right
};

// Reads the options at the start of argv. False, with the problem, at the
// first option that is not right.
bool Read_options(int argc, const char* const* argv, Run_options& options, Option_problem& problem);

// The value of --precision: "fixed", "full", or a whole number of
// significant digits from 1 to most_significant_digits. False for any other.
bool Precision_of(const std::string& value, Field_precision& precision);

// The precision of digits significant digits, as --precision=DIGITS gives
// it, for a caller that has the count as a number. False unless it is 1 to
// most_significant_digits.
bool Precision_of_digits(int digits, Field_precision& precision);

// Whether an argument after the table and the quantity looks like one of
// the options, so that the user can be told it is not read as one.
bool Looks_like_option(const std::string& argument);

#endif
