// The summary file, written a batch of whole lines at a time: the pass
// collects the lines of its records in pending and writes them out when it
// stops, and before each read of a table that may wait for its writer (a
// pipe, a FIFO), so that nothing is held while it waits for input; from any
// other table, once summary_write_bytes have gathered. The file only ever
// ends in a whole line.
//
// A summary named to be compressed is flushed at points that depend on its
// text alone, so that it is the same bytes on every run and for any number of
// threads, and each flush's compressed bytes go out in one write: what a
// run stopped by a signal leaves decompresses to whole lines (but for a
// flush cut by SIGKILL, which no run can hold). A table that may make the
// pass wait for its writer (a pipe, a FIFO) has every batch flushed as it is
// written instead, so that its compressed summary is as live as a plain one.
//
// Otherwise a compressed summary is compressed and written by a thread of
// its own, a few flushes behind the pass: the pass hands it the text of each
// flush, and waits only when compressed_flushes_waiting are still waiting.
// A write that fails there stops the thread's writing; the pass learns of it
// at its next hand-over, or when it finishes the summary, and reports it as
// it would have reported its own write, errno included.
#ifndef DENDSUM_RUN_OUTPUT_SUMMARY_WRITER_H
#define DENDSUM_RUN_OUTPUT_SUMMARY_WRITER_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "run/compression/compression.h"

struct Compressing_thread;

struct Summary_writer {
    int fd = -1;
    std::string pending;       // whole lines not yet written
    std::uint64_t length = 0;  // the file's length: every byte written to it so far
    Encoding encoding;         // the compressor, for a compressed summary
    bool live = false;         // flush a compressed summary after every batch
    std::string unflushed;     // whole lines of a compressed summary waiting for their flush point
    std::string encoded;       // the compressed form of the lines of one flush
    // While it runs, the thread alone uses fd, length, encoding and encoded.
    std::shared_ptr<Compressing_thread> compressing;
};

// The pass writes pending out early once it holds this many bytes, so that
// a block of very short records does not make it large.
constexpr std::size_t summary_batch_limit = std::size_t{1} << 18;

// Where the table's reads do not wait for its writer, the passes write a
// summary at least this many bytes at a time (but for its last lines): the
// page cache takes a large write in large pages, where writes of 64 KiB took
// it half again as long for a summary of 16 MB, and the next run's
// truncation of that summary longer too.
constexpr std::size_t summary_write_bytes = std::size_t{1} << 20;

// A compressed summary is flushed at the end of the line that brings its
// text since the last flush to this many bytes: small enough that the
// compressor's work comes in short turns between the pass's reads (in turns
// of 256 KiB a gzip table's decoder thread, a few blocks ahead, stalled
// while it waited), large enough that the flushes cost little.
constexpr std::size_t compressed_flush_bytes = std::size_t{1} << 16;

// The flushes handed to the compressing thread that may wait for it: enough
// to ride out a slow write, few enough that the run's memory stays small.
constexpr std::size_t compressed_flushes_waiting = 4;

// How many bytes of lines the pass gathers before it writes them: for a
// table whose reads may wait for its writer (Keep_live) and for a compressed
// summary, summary_batch_limit, else summary_write_bytes. Known once the
// compression is set.
std::size_t Summary_batch_bytes(const Summary_writer& writer);

// Sets the format of the whole summary, before its first line. False when
// the compressor cannot be set up.
bool Start_compressing(Summary_writer& writer, Compression compression);

// Starts writing to fd, whose file holds length bytes.
void Start_summary(Summary_writer& writer, int fd, std::uint64_t length);

// Takes the room for the pending lines before the pass starts its threads,
// so that they cannot leave the writer without it where memory is short.
void Reserve_pending(Summary_writer& writer);

// Whether the table's reads may wait for its writer: a compressed summary
// is then flushed after every batch, and the batches are small. Set before
// Start_summary.
void Keep_live(Summary_writer& writer, bool live);

// The whole lines not yet written, for the pass to append its lines to.
std::string& Pending_lines(Summary_writer& writer);

// The file's length: every byte written to it so far.
std::uint64_t Summary_length(const Summary_writer& writer);

// Stops the compressing thread, if any, and closes the file. False when the
// close reports an error.
bool Close_summary(Summary_writer& writer);

// Writes the pending lines and empties pending. When a write fails part-way,
// the file is cut back to the last whole line that reached it and false is
// returned; for a compressed summary's thread, at the first hand-over after
// the failure.
bool Write_pending(Summary_writer& writer);

// The same for the pending lines followed by the whole lines of each of the
// count texts, which it empties too; where the lines are cut back to, the
// texts are taken as one stream after the pending lines.
bool Write_pending_and(Summary_writer& writer, std::string* texts, std::size_t count);

// The same, with a compressed summary flushed after the pending lines
// whatever its flush points: for the header line, which is always flushed.
bool Write_pending_flushed(Summary_writer& writer);

// Writes the end of a compressed summary, with the lines still waiting for
// their flush point and its checksum, and waits for the compressing thread to
// end; nothing for a plain one. False on a failed write, here or on the
// thread.
bool Finish_summary(Summary_writer& writer);

#endif
