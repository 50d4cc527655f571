// What the tests of the threaded decoders share: a table's bytes with a
// byte flipped, and everything the decoder thread hands over for a table.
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

// Everything the decoder thread hands over for the table at path, of the
// given compression, decoded on up to threads threads, its first bytes read
// first as the reader does.
inline Decoded Decode_file(const std::string& path, Compression compression, int threads)
{
    Decoded decoded;
    const int fd = open(path.c_str(), O_RDONLY);
    EXPECT_GE(fd, 0);
    std::string first(signature_bytes, '\0');
    first.resize(static_cast<std::size_t>(std::max<ssize_t>(0, read(fd, &first[0], first.size()))));
    Decoding decoding;
    EXPECT_TRUE(Start_decoding(decoding, fd, false, compression, first, threads));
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
    close(fd);
    return decoded;
}

#endif
