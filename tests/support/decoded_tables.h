// What the tests of the decoder thread share: a table's bytes with a byte
// flipped, everything the decoder thread hands over for a table, and that of
// the threaded decoders against one thread's.
#ifndef DENDSUM_TESTS_SUPPORT_DECODED_TABLES_H
#define DENDSUM_TESTS_SUPPORT_DECODED_TABLES_H

#include <algorithm>
#include <cstddef>
#include <string>
#include <utility>

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "run/compression/compression.h"

// bytes with the byte at at flipped in two bits.
inline std::string Flipped(std::string bytes, std::size_t at)
{
    bytes[at] = static_cast<char>(bytes[at] ^ 0x21);
    return bytes;
}

struct Decoded {
    std::string bytes;
    Decode_status status = Decode_status::more;
    Read_problem problem = Read_problem::none;
};

// Everything the decoder thread hands over for the table open on fd, of the
// given compression, whose first bytes (already read) are first_bytes,
// decoded on up to threads threads.
inline Decoded Decode_all(int fd, bool may_wait, Compression compression, const std::string& first_bytes, int threads)
{
    Decoded decoded;
    Decoding decoding;
    EXPECT_TRUE(Start_decoding(decoding, fd, may_wait, compression, first_bytes, threads));
    for (;;) {
        Decoded_block block;
        Take_block(decoding, block);
        decoded.bytes.append(block.bytes.data() + decoded_headroom, block.size);
        decoded.status = block.status;
        decoded.problem = block.problem;
        Return_buffer(decoding, std::move(block.bytes));
        if (block.status != Decode_status::more) {
            break;
        }
    }
    Stop_decoding(decoding);
    return decoded;
}

// Everything the decoder thread hands over for the table at path, of the
// given compression, decoded on up to threads threads, its first bytes read
// first as the reader does.
inline Decoded Decode_file(const std::string& path, Compression compression, int threads)
{
    const int fd = open(path.c_str(), O_RDONLY);
    EXPECT_GE(fd, 0);
    std::string first(signature_bytes, '\0');
    first.resize(static_cast<std::size_t>(std::max<ssize_t>(0, read(fd, &first[0], first.size()))));
    Decoded decoded = Decode_all(fd, false, compression, first, threads);
    close(fd);
    return decoded;
}

// The table at path decoded on one thread, after checking that 2, 3 and 8
// threads hand over the same bytes and the same verdict.
inline Decoded One_threads_decoding_on_every_count(const std::string& path, Compression compression)
{
    Decoded reference = Decode_file(path, compression, 1);
    for (const int threads : {2, 3, 8}) {
        SCOPED_TRACE(std::to_string(threads) + " threads");
        const Decoded decoded = Decode_file(path, compression, threads);
        EXPECT_EQ(decoded.status, reference.status);
        EXPECT_EQ(decoded.problem, reference.problem);
        EXPECT_EQ(decoded.bytes.size(), reference.bytes.size());
        EXPECT_TRUE(decoded.bytes == reference.bytes) << "not the one thread's bytes";
    }
    return reference;
}

#endif
