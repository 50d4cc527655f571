// Run control: the command line, the console report, the header analysis and
// the summary pass that writes TABLE<QUANTITY>.txt, in that order. The texts
// of the report are in console.h; the pass itself is in pass/.
//
// The rooms of run/ call downwards only, and include the headers of the
// rooms below them and nothing above: run/ (run, console) -> pass/ ->
// input/ and output/ (neither includes the other) -> compression/ ->
// file_io/. compression/formats.h is for compression/ alone.
#ifndef DENDSUM_RUN_RUN_H
#define DENDSUM_RUN_RUN_H

#include <ostream>
#include <string>
#include <vector>

#include "common/common.h"

// Exit statuses of a run.
constexpr int exit_success = 0;
constexpr int exit_file_error = 1;
constexpr int exit_usage_error = 2;

// The whole run, as the executable does it: argv[0] is the program name,
// then the options, the table and the quantity. Console lines go to
// console, each flushed at once, and hints for a person (not part of the
// report) to hints. Returns the exit status.
int Run_dendsum(int argc, const char* const* argv, std::ostream& console, std::ostream& hints);

// Opens /dev/null, read-only, on each of standard input, output and error
// that is closed, before the run opens a file that would take its place: a
// report written there then fails instead of going into the summary.
void Open_closed_standard_files();

// The exit status of a run whose report went to console: a report that
// could not be written whole is said on errors, and makes a run that
// succeeded one that failed.
int Status_with_report(int status, std::ostream& console, std::ostream& errors);

// The summary file's name: infname with the quantity inserted before the
// first ".txt" of its file name, the part after the last '/'. False when the
// file name holds no ".txt".
bool Output_name(const std::string& infname, const std::string& quantity, std::string& outfname);

// The Column_plan of a header line for a quantity.
Column_plan Plan_columns(const std::string& header_line, const std::string& quantity);

// A quantity that has columns of some kind in a header, with the columns it
// selects of each kind.
struct Header_quantity {
    std::string quantity;
    int dendrite = 0;
    int submembrane = 0;
    int cytosol = 0;
};

// The quantities of a header line that have dendrite, submembrane or
// cytosol columns, in the order of their first such column; not those
// holding a carriage return (the end of a header of carriage-return lines),
// which the hints do not name either.
std::vector<Header_quantity> Header_quantities(const std::string& header_line);

// The one hint a person gets about a header: that it cannot be a text
// table's, or the kinds of column the quantity selects none of, with the
// quantities that have them. Nothing when neither holds.
void Hint_about_header(const std::string& header_line, const Column_plan& plan, const std::string& quantity,
                       const std::string& infname, std::ostream& hints);

#endif
