// The input table, read in large blocks and handed out one line at a time.
// A table compressed with gzip, zstd or xz, as its first bytes show, is
// decompressed on the way.
#ifndef DENDSUM_RUN_INPUT_LINE_READER_H
#define DENDSUM_RUN_INPUT_LINE_READER_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "run/compression/compression.h"

struct Line_reader {
    int fd = -1;
    std::vector<char> buffer;
    std::size_t begin = 0;         // first byte not yet handed out
    std::size_t end = 0;           // one past the last byte read into the buffer
    std::size_t searched = 0;      // bytes from begin on known to hold no newline
    bool at_end = false;           // the file has no more bytes
    std::uint64_t bytes_read = 0;  // taken from the file so far
    bool sniffed = false;          // the first bytes have been looked at
    bool may_wait = false;         // not a regular file: a read may wait for the file's writer (a pipe, a FIFO)
    std::uint64_t file_bytes = 0;  // a regular file's size when reading started (0: unknown, read to its end)
    Compression compression = Compression::none;
    Decoding decoding;
    int decoding_threads = 1;                   // the threads a compressed table may be decoded on
    bool failed = false;                        // the bytes after those in the buffer cannot be read
    Read_problem problem = Read_problem::none;  // after a failed read: what went wrong
};

enum class Read_status { line, end, error };

// Opens the reader on an already open file descriptor, which is the
// reader's (for Stop_reading to close) even when this runs out of memory.
// A compressed table is decoded on up to decoding_threads threads where its
// format and its file allow.
void Start_reading(Line_reader& reader, int fd, int decoding_threads = 1);

// The next line, without its newline; a last line without a newline is a
// line too. A regular file is read up to the size it had when reading
// started: what it grows by after that is not read. The view stays valid until the next call. After an error,
// Reading_problem says what it was.
Read_status Read_line(Line_reader& reader, std::string_view& line);

// The same as Read_line when the bytes already read hold the next line or
// the file has ended; false, handing out nothing, when the next line needs
// a read of the file.
bool Read_buffered_line(Line_reader& reader, std::string_view& line, Read_status& status);

// For a compressed table, decompresses the rest and drops it, so that the
// stream's checksums are checked even when the pass stops early: false when
// the rest is damaged or cannot be read. Nothing more of a plain table is read.
bool Check_rest(Line_reader& reader);

// Stops any decompression and closes the file.
void Stop_reading(Line_reader& reader);

// After Read_line or Check_rest has failed: what went wrong.
Read_problem Reading_problem(const Line_reader& reader);

// For a pass that reads the table's file itself (in chunks) and fails:
// what went wrong, for Reading_problem to say; the reader reads no more.
void Note_reading_problem(Line_reader& reader, Read_problem problem);

// A regular file's size when reading started: what a plain table is read
// up to, and a read error when the file ends before it (it shrank). 0 when
// not known (not a regular file, or one whose size says 0, as the files of
// /proc do): such a table is read to its end.
std::uint64_t File_bytes(const Line_reader& reader);

// The bytes taken from the file so far; for a compressed table, those the
// blocks decoded so far were made from.
std::uint64_t Bytes_read(const Line_reader& reader);

// The file descriptor of the table.
int Table_fd(const Line_reader& reader);

// Whether a read of the table may wait for its writer: it is not a regular
// file but a pipe, a FIFO or the like.
bool May_wait(const Line_reader& reader);

// Whether the table's first bytes have been looked at and show a plain
// table, one whose bytes are read as they are in the file.
bool Plain_table(const Line_reader& reader);

// For a plain table, where in the file the first byte not yet handed out is.
std::uint64_t Bytes_handed_out(const Line_reader& reader);

#endif
