/*
 * Turns the leading "--" arguments into a Run_options, or into an Option_problem at the first one
 * that is wrong. Read_options walks argv, looks each name up in one table through Find_option and
 * hands a precision's text to Precision_of, which leaves the range check on digit counts to
 * Precision_of_digits. Looks_like_option uses the same lookup, so both accept the same shortened
 * names.
 */
#include <cstring>

#include "run/options.h"

namespace {

enum class Option_name { help, version, precision };

struct Known_option {
    const char* name;
    Option_name option;
    bool takes_value;
};

const Known_option known_options[] = {
    {"help", Option_name::help, false},
    {"version", Option_name::version, false},
    {"precision", Option_name::precision, true},
};

// The option that name names in full, or that it alone starts; nullptr for
// none or for an ambiguous start.
const Known_option* Find_option(const std::string& name)
{
    const Known_option* found = nullptr;
    int starts = 0;
    for (const Known_option& known : known_options) {
        // A full name wins at once, even if it were also the start of a longer one.
        if (name == known.name) {
            return &known;
        }
        // An empty name, as in "--=5", would otherwise match every entry.
        if (!name.empty() && std::strncmp(known.name, name.c_str(), name.size()) == 0) {
            found = &known;
            ++starts;
        }
    }
    return starts == 1 ? found : nullptr;
}

// Returns false in every case, so that a caller can record the problem and return in one
// statement.
bool Fail(Option_problem& problem, Option_fault fault, const std::string& option, const std::string& value = "")
{
    problem.fault = fault;
    problem.option = option;
    problem.value = value;
    return false;
}

}  // namespace

bool Precision_of(const std::string& value, Field_precision& precision)
{
    if (value == "fixed") {
        precision = Field_precision{};
        return true;
    }
    if (value == "full") {
        precision = Field_precision{Field_style::shortest, 0};
        return true;
    }
    // At most two characters, all digits, so std::stoi can neither throw nor overflow; "05" passes
    // as 5, and "0" is left for the range check.
    if (value.empty() || value.size() > 2 || value.find_first_not_of("0123456789") != std::string::npos) {
        return false;
    }
    return Precision_of_digits(std::stoi(value), precision);
}

bool Precision_of_digits(int digits, Field_precision& precision)
{
    if (digits < 1 || digits > most_significant_digits) {
        return false;
    }
    precision = Field_precision{Field_style::significant, digits};
    return true;
}

bool Read_options(int argc, const char* const* argv, Run_options& options, Option_problem& problem)
{
    int at = 1;
    for (; at < argc && std::strncmp(argv[at], "--", 2) == 0; ++at) {
        const std::string argument = argv[at];
        if (argument == "--") {
            ++at;
            break;
        }
        const std::string::size_type equals = argument.find('=');
        const std::string option = argument.substr(0, equals);
        const Known_option* const known = Find_option(option.substr(2));
        if (known == nullptr) {
            return Fail(problem, Option_fault::unknown, option);
        }
        if (!known->takes_value) {
            if (equals != std::string::npos) {
                return Fail(problem, Option_fault::no_value_allowed, option);
            }
            (known->option == Option_name::help ? options.help : options.version) = true;
            continue;
        }
        std::string value;
        if (equals != std::string::npos) {
            value = argument.substr(equals + 1);
        } else if (at + 1 < argc) {
            // The next argument is taken whatever it looks like, even "--help", and the loop's own
            // ++at then steps past it.
            value = argv[++at];
        } else {
            return Fail(problem, Option_fault::missing_value, option);
        }
        // A repeated --precision overwrites the earlier one, so the last counts.
        if (!Precision_of(value, options.precision)) {
            return Fail(problem, Option_fault::bad_value, option, value);
        }
    }
    // Equals argc when nothing follows the options.
    options.table_argument = at;
    return true;
}

bool Looks_like_option(const std::string& argument)
{
    // Without '=', npos - 2 is still a huge count, so substr takes the whole rest.
    return argument.size() > 2 && argument.compare(0, 2, "--") == 0 &&
           Find_option(argument.substr(2, argument.find('=') - 2)) != nullptr;
}
