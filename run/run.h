// Run control: the command line, the console report, the header analysis and
// the summary pass that writes TABLE<QUANTITY>.txt.
#ifndef DENDSUM_RUN_RUN_H
#define DENDSUM_RUN_RUN_H

#include <cstddef>
#include <cstdint>
#include <limits>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "common/common.h"
#include "stats/stats.h"
#include "text/text.h"

// Exit statuses of a run.
constexpr int exit_success = 0;
constexpr int exit_file_error = 1;
constexpr int exit_usage_error = 2;

// The whole run, as the executable does it: argv[0] is the program name,
// argv[1] the table, argv[2] the quantity. Console lines go to console, each
// flushed at once. Returns the exit status.
int Run_dendsum(int argc, const char* const* argv, std::ostream& console);

// Writes all of text to fd, resuming after interruptions. False on failure.
bool Write_all(int fd, const std::string& text);

// The summary file's name: infname with the quantity inserted before its
// first ".txt". False when infname holds no ".txt".
bool Output_name(const std::string& infname, const std::string& quantity, std::string& outfname);

// The Column_plan of a header line for a quantity.
Column_plan Plan_columns(const std::string& header_line, const std::string& quantity);

// The summary file's first line, newline included.
std::string Summary_header(const std::string& quantity);

// Appends value as "%07.03f" formats it; a field is never cut.
void Append_field(std::string& out, double value);

// Appends the summary line of one record (time and six statistics), newline
// included.
void Append_record_line(std::string& out, double time, const Row_stats& stats);

// The same bytes as Append_field and Append_record_line, without snprintf.
void Append_field_fast(std::string& out, double value);
void Append_record_line_fast(std::string& out, double time, const Row_stats& stats);

enum class Record_verdict { accepted, empty, incomplete };

// The straightforward record path, kept as the reference for faster ones: an
// empty line ends the pass; a line whose word count at spaces differs from
// nmembers is incomplete; otherwise the words are taken at white space with
// Token_matrix and time and stats are set. words is the caller's scratch list.
Record_verdict Reference_record(std::string_view line, const Column_plan& plan, Token_list& words, double& time,
                                Row_stats& stats);

// What the fast record path reuses from one record to the next, sized once
// for a Column_plan by Prepare_scratch: no allocation per record.
struct Record_scratch {
    std::vector<std::uint32_t> begins;  // where the record's first words start
    std::vector<std::uint32_t> ends;    // and where they end
    Range_members members;              // which words of the scan range the statistics use
    std::vector<double> values;         // the values of the scan range's words
    std::string spare;                  // a word copied for strtod
    Token_list words;                   // the reference path's words, for lines too long to scan
};

void Prepare_scratch(const Column_plan& plan, Record_scratch& scratch);

// The same decisions, time and statistics as Reference_record, from one scan
// of the line that parses only the time word and the scan range's words.
Record_verdict Fast_record(std::string_view line, const Column_plan& plan, Record_scratch& scratch, double& time,
                           Row_stats& stats);

// Decides on one record line with the fast path and, when it is accepted,
// appends its summary line to out.
Record_verdict Summarise_record(std::string_view line, const Column_plan& plan, Record_scratch& scratch,
                                std::string& out);

// The input table, read in large blocks and handed out one line at a time.
struct Line_reader {
    int fd = -1;
    std::vector<char> buffer;
    std::size_t begin = 0;  // first byte not yet handed out
    std::size_t end = 0;    // one past the last byte read into the buffer
    bool at_end = false;    // the file has no more bytes
    std::uint64_t bytes_read = 0;  // taken from the file so far
};

enum class Read_status { line, end, error };

// Opens the reader on an already open file descriptor.
void Start_reading(Line_reader& reader, int fd);

// The next line, without its newline; a last line without a newline is a
// line too. The view stays valid until the next call.
Read_status Read_line(Line_reader& reader, std::string_view& line);

// The progress line on standard error: only when standard error is a
// terminal and the pass has run for more than a second; redrawn in place a
// few times a second and erased at the end.
struct Progress {
    bool on = false;                // standard error is a terminal
    bool shown = false;             // a line is on the terminal
    std::uint64_t total_bytes = 0;  // the table's size, 0 when unknown (a pipe)
    // Update_progress is due once the reader has read this many bytes.
    std::uint64_t next_check = std::numeric_limits<std::uint64_t>::max();
    std::int64_t start_ns = 0;
    std::int64_t next_draw_ns = 0;
    std::size_t width = 80;  // the terminal's columns
    std::string infname;
};

// Starts the clock for the table open on input_fd. When standard error is
// not a terminal, next_check stays out of reach and nothing is ever shown.
void Start_progress(Progress& progress, int input_fd, const std::string& infname);

// Redraws the line when it is due. The pass calls it when the reader's
// bytes_read reaches next_check, at most once per block read: the clock is
// not looked at for every record.
void Update_progress(Progress& progress, std::uint64_t bytes_read);

// Erases the line; called before any console message of the pass and at its end.
void End_progress(Progress& progress);

// The numbers of the line: with a known size (total_bytes not 0) the percent
// read, the size, the rate and the time left; otherwise the bytes read and
// the rate.
std::string Progress_text(std::uint64_t bytes_read, std::uint64_t total_bytes, double seconds);

#endif
