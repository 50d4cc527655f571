// The loop of the summary pass over the records. A table read as a stream
// (a pipe, a FIFO, a compressed table) is taken one line at a time by one
// thread. The rest of a plain table in a regular file, whose reads never wait
// for a writer, is cut into chunks of bytes that several threads read and
// summarise side by side; their summary lines are written in the table's
// order as soon as every chunk before them is done, so that the summary is
// the same, byte for byte, as one thread makes it. The stream pass is in
// stream_pass.cpp, the chunked pass in chunk_pass.cpp.
#ifndef DENDSUM_RUN_PASS_PASS_H
#define DENDSUM_RUN_PASS_PASS_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "common/common.h"
#include "run/input/line_reader.h"
#include "run/output/progress.h"
#include "run/output/summary_format.h"
#include "run/output/summary_writer.h"
#include "run/pass/record_values.h"

enum class Pass_end { table_end, incomplete, read_error, write_error };

// Reads the records after those the reader has handed out and collects the
// summary line of each accepted one in the writer's pending lines, which go
// out before every read of the table and whenever many have gathered. The
// pass stops at the table's end and at the first record not accepted. Where
// memory runs out for a record, the lines before it go out and the pass
// ends at a read error whose Reading_problem is Read_problem::out_of_memory.
// precision is how the lines' fields are written.
Pass_end Summarise_stream(Line_reader& reader, const Column_plan& plan, Field_precision precision,
                          Summary_writer& writer, Progress& progress);

// The threads the chunks are taken by: the whole number in setting (the
// DENDSUM_THREADS variable) when it is one from 1 to max_threads; otherwise
// as many as the processors the program may run on, at most default_threads,
// and at most one for each thread_bytes_min of the table_bytes left to read
// (at least one). A thread costs its start, the first touches of its memory
// and its join, which on a busy machine waits until it has been scheduled at
// all: a table of a few megabytes is done first by one thread.
constexpr int max_threads = 256;
constexpr int default_threads = 8;
constexpr std::uint64_t thread_bytes_min = std::uint64_t{1} << 22;
int Thread_count(const char* setting, std::uint64_t table_bytes = std::numeric_limits<std::uint64_t>::max());

// Whether the records after those the reader has handed out can be read in
// chunks: a plain table in a regular file.
bool Chunks_possible(const Line_reader& reader);

// The same as Summarise_stream for a table where Chunks_possible holds, with
// threads threads reading it in chunks; pending is empty when it returns.
// False, with nothing read or written, when fewer than two threads are
// asked for or afforded (their scratch room for the words of a record may
// take up to chunk_scratch_budget bytes), or when not one of them can be
// started, or when before_writing runs out of memory beside them; when only
// some start, they take all the chunks. A thread that runs out of memory
// stops and leaves its chunk to the writer, which also takes the chunks
// when no thread is left, so that the same lines are written with fewer
// threads; where the writer has no memory for a chunk either, the pass ends
// at a read error whose Reading_problem is Read_problem::out_of_memory.
// A regular file is read up to the size it had when reading started
// (File_bytes); when it ends before that, the pass ends at a read error
// whose problem is Read_problem::shrank. before_writing,
// when there is one, is called once the threads have started and before the
// first line is written, so that the summary file is made while they read
// the first chunks; when it returns false, the pass stops with nothing
// written and ends with Pass_end::write_error.
bool Summarise_chunks(Line_reader& reader, const Column_plan& plan, Field_precision precision, int threads,
                      Summary_writer& writer, Progress& progress, Pass_end& end,
                      const std::function<bool()>& before_writing = {});

// Chunks start this small, until the summary lines per byte of the table
// are known, and grow up to chunk_bytes_max; each is read
// chunk_read_bytes at a time, few enough that the bytes the kernel copies
// are still in the processor's cache when they are parsed (reads of
// 256 KiB made eight threads up to a fifth slower on a table in the page
// cache).
constexpr std::size_t chunk_bytes_min = std::size_t{1} << 14;
constexpr std::size_t chunk_bytes_max = std::size_t{1} << 20;
constexpr std::size_t chunk_read_bytes = std::size_t{1} << 16;
constexpr std::size_t chunk_scratch_budget = std::size_t{1} << 24;

// How the Python module's pass ended: at the table's end, at an empty line,
// at an incomplete record, at a read error, or because its taker stopped it.
enum class Rows_end { table_end, empty_line, incomplete, read_error, stopped };

// Takes the rows (record_rows.h: Rows_group_bytes) of a block or a chunk of the table,
// on the thread that called Collect_rows and in the table's order. False
// stops the pass.
using Rows_taker = std::function<bool(const std::string& rows)>;

// The Python module's pass over the records after those the reader has
// handed out, for the plans of several quantities of one header (at least
// one), in one read of the table: the rows of the accepted records go to
// take. It stops where Summarise_stream stops. With threads of 2 or more and
// Chunks_possible, the chunked pass reads the table, as Summarise_chunks
// does; otherwise the stream pass.
Rows_end Collect_rows(Line_reader& reader, const std::vector<Column_plan>& plans, int threads, const Rows_taker& take);

// The same pass for the values of the plan's columns (record_values.h:
// Values_group_bytes), handed to take as the rows are, and ending where
// Collect_rows ends.
Rows_end Collect_values(Line_reader& reader, const Values_plan& plan, int threads, const Rows_taker& take);

#endif
