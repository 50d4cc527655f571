// The summary file, written a batch of whole lines at a time: the pass
// collects the lines of its records in pending and writes them out before
// each read of the table and when it stops, so that nothing is held while it
// waits for input and the file only ever ends in a whole line.
#ifndef DENDSUM_RUN_SUMMARY_WRITER_H
#define DENDSUM_RUN_SUMMARY_WRITER_H

#include <cstddef>
#include <cstdint>
#include <string>

struct Summary_writer {
    int fd = -1;
    std::string pending;       // whole lines not yet written
    std::uint64_t length = 0;  // the file's length: every byte written to it so far
};

// The pass writes pending out early once it holds this many bytes, so that
// a block of very short records does not make it large.
constexpr std::size_t summary_batch_limit = std::size_t{1} << 18;

// Starts writing to fd, whose file holds length bytes.
void Start_summary(Summary_writer& writer, int fd, std::uint64_t length);

// Writes the pending lines and empties pending. When a write fails part-way,
// the file is cut back to the last whole line that reached it and false is
// returned.
bool Write_pending(Summary_writer& writer);

#endif
