// Compressed tables and summaries, in the formats of format_table.h. A
// table's format is told by its first bytes and it is decompressed on a
// thread of its own while the pass reads the lines; a summary's format is
// told by its name and it is compressed with a flush after every block of
// lines.
#ifndef DENDSUM_RUN_COMPRESSION_COMPRESSION_H
#define DENDSUM_RUN_COMPRESSION_COMPRESSION_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// A format, none for plain text; each other value has its row in the format table.
enum class Compression { none, gzip, zstd, xz };

// The longest signature Detect_compression looks at.
constexpr std::size_t signature_bytes = 6;

// The format that a file's first bytes show. Fewer bytes than a signature
// are plain text.
Compression Detect_compression(std::string_view first_bytes);

// The format a summary's name asks for by its ending (".gz" for gzip).
Compression Compression_of_name(const std::string& name);

// Whether this build reads and writes the format (a format whose library is
// optional may be absent). Compression::none always.
bool Compression_built_in(Compression compression);

// The largest zstd window (16 MiB) and xz decoder (18 MiB: a dictionary of
// 16 MiB, as xz -7 makes) a table may need, so that the run's memory stays
// bounded whatever the table: levels up to zstd -19 and xz -7 are read.
constexpr int zstd_window_log_max = 24;
constexpr std::uint64_t xz_memory_limit = 18u << 20;
// An xz table of several blocks in a regular file is decoded on the pass's
// threads, each holding a block's compressed and decoded bytes besides its
// decoder: for the 24 MiB blocks of xz -6 -T3 about 60 MiB a thread, so
// that a 360 MB table peaked at 16 MB of the run on one thread, 200 MB on
// three and 440 MB on eight. Past this bound liblzma takes fewer threads,
// down to one, rather than fail.
constexpr std::uint64_t xz_threads_memory_limit = std::uint64_t{512} << 20;
// A zstd table of several frames in a regular file is decoded on the pass's
// threads, each a run of whole frames at a time: the decoded bytes waiting
// to be handed on are held up to this bound, past which the threads on later
// frames wait (those on the frames being handed on never do). Each thread
// holds its decoder besides, with a window of up to 16 MiB. A 360 MB table of
// six frames peaked at 10 MB of the run on one thread, 160 MB on three and
// 320 MB on eight, where a bound of 256 MiB made it a quarter slower.
constexpr std::size_t zstd_frames_memory_limit = std::size_t{512} << 20;
// The memory the indexes of an xz table may take where they are read to
// count its blocks; a table whose indexes need more is decoded on one thread.
constexpr std::uint64_t xz_index_memory_limit = 16u << 20;

// Decompressed bytes come in blocks of this size, each placed after room for
// the unread end of the block before, so that a line cut by the block's
// start need not be copied with the whole block.
constexpr std::size_t decoded_block = 1u << 19;
constexpr std::size_t decoded_headroom = 1u << 18;

// The levels a summary is compressed at: the tools' defaults for gzip and
// zstd; for xz the fastest preset, whose 3 MiB of memory keep the run small
// (the default preset needs 94 MiB).
constexpr int gzip_level = 6;
// ISA-L's highest level, which compresses a summary about as well as zlib's
// level 1 at a tenth of the time of zlib's level 6.
constexpr int isal_gzip_level = 3;
constexpr int zstd_level = 3;
constexpr std::uint32_t xz_preset = 0;

enum class Decode_status { more, end, error };

// Why a table's bytes cannot be read; the console line of run/ says it.
enum class Read_problem {
    none,
    read_error,             // a read of the file failed
    damaged,                // the compressed stream is damaged, cut short or stuck
    no_decoder,             // the decompressor could not be set up
    not_in_build,           // a table in a format this build does not read
    no_thread,              // no thread could be started to decompress on
    zstd_window_too_large,  // the zstd window is over 2^zstd_window_log_max bytes
    xz_memory_too_large,    // the xz decoder needs over xz_memory_limit bytes
    out_of_memory,          // memory ran out for a line, a buffer or the decompressor
    shrank,                 // a regular file ended before the size it had when it was opened
};

// One decoded block handed from the decoder thread to the reader.
struct Decoded_block {
    std::vector<char> bytes;                     // the block at decoded_headroom
    std::size_t size = 0;                        // decoded bytes in it
    std::uint64_t compressed_through = 0;        // file bytes consumed up to its end
    Decode_status status = Decode_status::more;  // more to come, the stream's end, or an error after it
    Read_problem problem = Read_problem::none;   // for an error: what went wrong
};

// What inflates a gzip table: ISA-L's igzip inflater, several times as fast,
// where the build has it (DENDSUM_HAVE_ISAL), zlib's inflate otherwise. Both
// give the same bytes and verdicts on every table; DENDSUM_GZIP_INFLATER=zlib
// asks for zlib's, so that the tests can compare the two.
enum class Gzip_inflater { zlib, isal };

// Whether this build has the inflater (zlib's always).
bool Gzip_inflater_built_in(Gzip_inflater inflater);

// The inflater a DENDSUM_GZIP_INFLATER setting (or none: nullptr) asks for:
// "zlib" or "isal", the fastest built in otherwise or when "isal" is not.
Gzip_inflater Gzip_inflater_of(const char* setting);

// What compresses a gzip summary: ISA-L's igzip deflater where the build has
// it, zlib's deflate otherwise. The two write different bytes that decompress
// to the same text; DENDSUM_GZIP_DEFLATER=zlib asks for zlib's.
enum class Gzip_deflater { zlib, isal };

// The deflater a DENDSUM_GZIP_DEFLATER setting (or none: nullptr) asks for:
// "zlib" or "isal", the fastest built in otherwise or when "isal" is not.
Gzip_deflater Gzip_deflater_of(const char* setting);

struct Decoder_thread;

// The decoder thread of one table, with its buffers. It stops and is joined
// when the last copy goes.
struct Decoding {
    std::shared_ptr<Decoder_thread> thread;
};

// Starts decompressing the table open on fd, whose first bytes (already read
// from fd) are first_bytes, on up to threads threads where the format and the
// table allow (an xz table of several blocks or a zstd table of several
// frames, in a regular file), on one otherwise; a gzip table with the
// inflater DENDSUM_GZIP_INFLATER asks for, read here, at each table's start.
// The thread reads ahead by a few blocks at most; when a read of fd may wait
// for its writer (may_wait), it hands on what it has decoded first. False
// when no thread can be started.
bool Start_decoding(Decoding& decoding, int fd, bool may_wait, Compression compression, std::string_view first_bytes,
                    int threads);

// The next block, waiting for the thread when it is behind.
void Take_block(Decoding& decoding, Decoded_block& block);

// Gives the thread a buffer the reader no longer needs, to fill later.
void Return_buffer(Decoding& decoding, std::vector<char>&& buffer);

// Stops the thread and waits for it; the file descriptor stays open.
void Stop_decoding(Decoding& decoding);

struct Stream_encoder;

// The compressor of one summary.
struct Encoding {
    Compression compression = Compression::none;
    std::shared_ptr<Stream_encoder> stream;  // none for Compression::none
};

// False when the compressor cannot be set up. A gzip summary is compressed
// by the deflater DENDSUM_GZIP_DEFLATER asks for, read here.
bool Start_encoding(Encoding& encoding, Compression compression);

// The format the summary is written in.
Compression Compression_of(const Encoding& encoding);

// Appends to out the compressed form of text, flushed so that out, with what
// came before it, decompresses to every byte given so far. With
// Compression::none, text itself. False on a compressor error.
bool Encode_flushed(Encoding& encoding, std::string_view text, std::string& out);

// Appends to out the end of the compressed stream, with its checksum.
bool Finish_encoding(Encoding& encoding, std::string& out);

#endif
