// Inside run/compression/: what each format's file gives the decoder thread
// and the summary's encoder, a stream decompressor and a stream compressor,
// so that each format's code reads on its own. The format table
// (format_table.h) holds each format's pair of openers.
#ifndef DENDSUM_RUN_COMPRESSION_FORMATS_H
#define DENDSUM_RUN_COMPRESSION_FORMATS_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "run/compression/compression.h"

// The decompressor of one stream.
struct Stream_decoder {
    Stream_decoder() = default;
    Stream_decoder(const Stream_decoder&) = delete;
    Stream_decoder& operator=(const Stream_decoder&) = delete;
    virtual ~Stream_decoder() = default;

    // Decodes what it can of in into out. input_ended: in holds the file's
    // last bytes. A call that consumes and makes nothing with the input
    // ended leaves the stream complete or truncated, as complete says.
    // Read_problem::none, or why the stream cannot be decoded.
    virtual Read_problem Decode(std::string_view in, bool input_ended, char* out, std::size_t room,
                                std::size_t& consumed, std::size_t& made) = 0;

    bool complete = false;  // the last member or frame has ended and nothing of a next one was read
    // Set by a call that finds the stream damaged: how many of the last bytes
    // earlier calls made are not the stream's after all, to be taken back
    // where they have not been handed on yet.
    std::size_t taken_back = 0;
};

// The compressor of one stream.
struct Stream_encoder {
    Stream_encoder() = default;
    Stream_encoder(const Stream_encoder&) = delete;
    Stream_encoder& operator=(const Stream_encoder&) = delete;
    virtual ~Stream_encoder() = default;

    // Feeds all of text to the compressor and either flushes it or ends the
    // stream, appending what comes out to out. False on a compressor error.
    virtual bool Encode(std::string_view text, bool finish, std::string& out) = 0;
};

// Zero bytes after a gzip table's last member are padding, as tape and block
// devices leave them, and the table is whole, as gzip -t has it; anything
// else after them is not. Takes the zeros at the start of in; false when a
// byte that is not zero follows them.
bool Skip_zero_padding(std::string_view in, std::size_t& consumed);

// What a table's decompressor may need besides its bytes: the gzip inflater
// asked for, and where the table is (ISA-L's reads only a regular file).
struct Decoder_setup {
    Gzip_inflater inflater = Gzip_inflater::zlib;
    int fd = -1;
    std::int64_t first_offset = -1;  // where the first byte is in a regular file; -1 in a stream
    int threads = 1;                 // the threads the decompressor may take
};

// Whether the xz table in the regular file open on fd, from its byte at
// first_offset to the file's end, has more than one block, as the indexes at
// the ends of its streams say. False when they cannot be read (a stream cut
// short, a damaged index): such a table is decoded on one thread, which
// reports what is wrong with it. The fd's position stays where it is.
bool Xz_table_has_blocks(int fd, std::uint64_t first_offset);

// Whether the zstd table in the regular file open on fd, from its byte at
// first_offset to the file's end, is made of frames, at least two of them
// not skippable, each found whole and needing a window within the
// one-thread limit. False otherwise (one frame, a damaged frame header, a
// table cut short, trailing bytes that are no frame): such a table is
// decoded on one thread, which reports what is wrong with it. The fd's
// position stays where it is.
bool Zstd_table_has_frames(int fd, std::uint64_t first_offset);

// A format's openers, as the format table (format_table.h) holds them. Each
// gives nothing when the format's decompressor or compressor cannot be set
// up, or is not in this build. A decompressor that finds no memory for
// itself throws std::bad_alloc, as any allocation on the decoder thread does,
// which ends the table with Read_problem::out_of_memory.
using Decoder_opener = std::unique_ptr<Stream_decoder> (*)(const Decoder_setup& setup);
using Encoder_opener = std::unique_ptr<Stream_encoder> (*)(Gzip_deflater deflater);

// gzip's two inflaters and two deflaters, which its openers in the format
// table choose from.
std::unique_ptr<Stream_decoder> Open_gzip_decoder();  // zlib's inflate
std::unique_ptr<Stream_encoder> Open_gzip_encoder();  // zlib's deflate
// ISA-L's igzip inflater (gzip_isal.cpp), for a table in a regular file open
// on fd whose first byte given is at first_offset: at a fault in deflate data
// zlib inflates the table again from the member's start, read with pread.
std::unique_ptr<Stream_decoder> Open_isal_gzip_decoder(int fd, std::uint64_t first_offset);
// ISA-L's igzip deflater at isal_gzip_level (gzip_isal_encoder.cpp).
std::unique_ptr<Stream_encoder> Open_isal_gzip_encoder();

// The compressors append their output this many bytes of room at a time.
constexpr std::size_t encoded_output_step = 1u << 16;

#endif
