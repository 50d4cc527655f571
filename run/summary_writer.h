// The summary file, written a batch of whole lines at a time: the pass
// collects the lines of its records in pending and writes them out before
// each read of the table and when it stops, so that nothing is held while it
// waits for input and the file only ever ends in a whole line. A summary
// named to be compressed is compressed with a flush after every batch, so
// that it always decompresses to whole lines.
#ifndef DENDSUM_RUN_SUMMARY_WRITER_H
#define DENDSUM_RUN_SUMMARY_WRITER_H

#include <cstddef>
#include <cstdint>
#include <string>

#include "run/compression.h"

struct Summary_writer {
    int fd = -1;
    std::string pending;       // whole lines not yet written
    std::uint64_t length = 0;  // the file's length: every byte written to it so far
    Encoding encoding;         // the compressor, for a compressed summary
    std::string encoded;       // the compressed form of pending
};

// The pass writes pending out early once it holds this many bytes, so that
// a block of very short records does not make it large.
constexpr std::size_t summary_batch_limit = std::size_t{1} << 18;

// Sets the format of the whole summary, before its first line. False when
// the compressor cannot be set up.
bool Start_compressing(Summary_writer& writer, Compression compression);

// Starts writing to fd, whose file holds length bytes.
void Start_summary(Summary_writer& writer, int fd, std::uint64_t length);

// Writes the pending lines and empties pending. When a write fails part-way,
// the file is cut back to the last whole line that reached it and false is
// returned.
bool Write_pending(Summary_writer& writer);

// Writes the end of a compressed summary, with its checksum; nothing for a
// plain one. False on a failed write.
bool Finish_summary(Summary_writer& writer);

#endif
