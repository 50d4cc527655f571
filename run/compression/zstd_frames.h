// A zstd table of several frames in a regular file, decoded on the pass's
// threads: its frames found, gathered into jobs of whole frames, and the
// workers that decode them. Only where the build has libzstd.
#ifndef DENDSUM_RUN_COMPRESSION_ZSTD_FRAMES_H
#define DENDSUM_RUN_COMPRESSION_ZSTD_FRAMES_H

#include <cstdint>
#include <memory>
#include <vector>

#include "run/compression/format_table.h"

// A run of whole frames, from begin to end in bytes from the table's start.
struct Frames_job {
    std::uint64_t begin;
    std::uint64_t end;
};

// The jobs of the table in the regular file open on fd, from its byte at
// first_offset to the file's end: none when it has fewer than two frames
// that are not skippable, or a frame cannot be found whole (a damaged
// header, a table cut short, bytes after the last frame that are not one)
// or needs a window over the one-thread decoder's limit.
std::vector<Frames_job> Frames_jobs(int fd, std::uint64_t first_offset);

// The jobs' decoder on up to setup.threads workers; none when no worker
// could be set up or started.
std::unique_ptr<Stream_decoder> New_frames_decoder(const Decoder_setup& setup, std::vector<Frames_job>&& jobs);

#endif
