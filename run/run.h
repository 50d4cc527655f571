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

#endif
