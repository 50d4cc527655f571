// Inside run/pass/ only: a chunk thread's view of the table's file, read
// with pread up to the size the file had when reading started, and the
// records of a chunk read through it.
#ifndef DENDSUM_RUN_PASS_CHUNK_WINDOW_H
#define DENDSUM_RUN_PASS_CHUNK_WINDOW_H

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "run/input/line_reader.h"
#include "run/pass/record.h"

// A thread's view of the file: bytes from offset on, of which the first
// filled are in bytes.
struct File_window {
    std::vector<char> bytes;
    std::uint64_t offset = 0;
    std::size_t filled = 0;
    bool at_end = false;                        // the file ends after them
    std::uint64_t needed = 0;                   // reads aim to reach this offset, the chunk's end
    std::uint64_t ends_at = 0;                  // the file's size when reading started: nothing after it is read
    Read_problem problem = Read_problem::none;  // after a failed read: what went wrong
};

// The size of a file whose size is not known, which is read to its end.
constexpr std::uint64_t unknown_size = std::numeric_limits<std::uint64_t>::max();

// What a read takes past the chunk's end, for the rest of its last line.
constexpr std::size_t read_past_chunk = std::size_t{1} << 14;

// Drops the window's bytes before from and reads more after the rest, up
// to the file's size when reading started. False on a read error, and when
// the file ends before that size.
bool Read_further(int fd, File_window& window, std::uint64_t from);

// Finds the first newline at or after from, reading as needed: its offset,
// or the file's end when no newline comes. False on a read error.
bool Find_newline(int fd, File_window& window, std::uint64_t from, std::uint64_t& newline);

// How a chunk's records end: every line that starts in it is accepted and
// the table goes on after it, or the table ends in it, or its first record
// not accepted, or a read error.
enum class Chunk_end { more, table_end, empty, incomplete, read_error };

// Where the chunks' lines come from: the table's file, where its first
// record starts, its size when reading started (unknown_size when not
// known), and what the records make.
struct Chunk_source {
    int fd = -1;
    std::uint64_t records_begin = 0;
    std::uint64_t file_bytes = 0;
    Pass_plans plans;
};

// Takes the records of the lines that start in the chunk from begin to end
// with the fast record path, into out, stopping at the first that is not
// accepted. A line starts at begin only where begin is the first record's
// start or follows a newline; the chunk's last line is read to its end.
Chunk_end Take_chunk_records(const Chunk_source& source, std::uint64_t begin, std::uint64_t end,
                             std::vector<Record_scratch>& scratch, File_window& window, std::string& out);

#endif
