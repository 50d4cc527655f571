// The progress line on standard error: only when standard error is a
// terminal and the pass has run for more than a second; redrawn in place a
// few times a second and erased at the end.
#ifndef DENDSUM_RUN_OUTPUT_PROGRESS_H
#define DENDSUM_RUN_OUTPUT_PROGRESS_H

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>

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

// Redraws the line when it is due. The pass calls it when Progress_due says
// so for the bytes the reader has read, at most once per block read: the
// clock is not looked at for every record.
void Update_progress(Progress& progress, std::uint64_t bytes_read);

// Whether Update_progress is due once the reader has read bytes_read bytes.
bool Progress_due(const Progress& progress, std::uint64_t bytes_read);

// The table's size, 0 when it is not known (a pipe) or nothing is shown.
std::uint64_t Table_bytes(const Progress& progress);

// Erases the line; called before any console message of the pass and at its end.
void End_progress(Progress& progress);

// The numbers of the line: with a known size (total_bytes not 0) the percent
// read, the size, the rate and the time left; otherwise the bytes read and
// the rate.
std::string Progress_text(std::uint64_t bytes_read, std::uint64_t total_bytes, double seconds);

#endif
