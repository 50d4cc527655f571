// Every text dendsum writes to the console: the usage, --help and --version
// answers, the report of a run (its arguments, file names and columns) and
// its error lines. Each line goes out whole and is flushed at once. The texts
// are read by scripts and compared byte for byte: they change only here.
#ifndef DENDSUM_RUN_CONSOLE_H
#define DENDSUM_RUN_CONSOLE_H

#include <cstddef>
#include <ostream>
#include <string>
#include <vector>

#include "common/common.h"
#include "run/compression/compression.h"
#include "run/options.h"

// The usage line after wrong arguments, with what the program does.
void Say_usage(std::ostream& console);

// The line that says what is wrong with an option, before the usage.
void Say_option_problem(std::ostream& console, const Option_problem& problem);

// The answer to --help, which is not an error.
void Say_help(std::ostream& console);

// The answer to --version.
void Say_version(std::ostream& console);

// The first lines of a run's report: the argument count and the two arguments.
void Say_arguments(std::ostream& console, int argc, const std::string& table, const std::string& quantity);

// The report's line with the table's name, and the one with the summary's.
void Say_table_name(std::ostream& console, const std::string& infname);
void Say_summary_name(std::ostream& console, const std::string& outfname);

// The report's lines with the counts of the header analysis.
void Say_plan(std::ostream& console, const Column_plan& plan);

// What stops a run before or after its pass, each said with the file's name.
enum class File_error {
    no_txt_in_name,       // the table's name holds no ".txt"
    cant_open,            // the table
    would_replace_input,  // the summary's name is the table's file
    cant_create,          // the summary
    cant_write,           // the summary
};
void Say_file_error(std::ostream& console, File_error error, const std::string& name);

// The line of a summary whose name asks for a format this build does not write.
void Say_format_not_in_build(std::ostream& console, Compression compression, const std::string& outfname);

// The line of a table that cannot be read, with why when it is known.
// compression is the table's format, which Read_problem::not_in_build names.
void Say_read_error(std::ostream& console, Read_problem problem, Compression compression, const std::string& infname);

// The Python module's message for a table that cannot be read, from the
// same table of problems as the console's line.
std::string Read_problem_message(Read_problem problem, Compression compression);

// The line of a pass that stopped at a record with too few or too many words.
void Say_incomplete(std::ostream& console);

// The line, on standard error, of a report that could not be written whole.
void Say_report_unwritten(std::ostream& errors);

// The line, on standard error, of a run that ran out of memory before it
// opened its table, where no file name can be said.
void Say_out_of_memory(std::ostream& errors);

// Hints for a person, on standard error and not part of the report: at
// most one a run, from the command line or the header alone.
//
// An argument after the table and the quantity that looks like an option.
void Hint_option_after_table(std::ostream& hints, const std::string& argument);

// A header line with a byte that no text table has, at offset at.
void Hint_control_byte(std::ostream& hints, const std::string& infname, std::size_t at, unsigned char byte);

// A quantity that selects no column of some kinds (missing_kinds, in
// order), with the quantities that have columns of those kinds.
void Hint_no_columns(std::ostream& hints, const std::string& infname, const std::string& quantity,
                     const std::vector<std::string>& missing_kinds, const std::vector<std::string>& quantities);

#endif
