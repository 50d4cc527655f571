// Deflate data written bit by bit, for the tests' hand-made blocks: the
// fields from their lowest bit, the Huffman codes from their first.
#ifndef DENDSUM_TESTS_SUPPORT_DEFLATE_BITS_H
#define DENDSUM_TESTS_SUPPORT_DEFLATE_BITS_H

#include <string>

struct Deflate_bits {
    std::string bytes;  // the whole bytes written so far
    unsigned pending = 0;
    int count = 0;  // bits in pending
};

inline void Put_bits(Deflate_bits& out, unsigned value, int bits)
{
    for (int i = 0; i < bits; ++i) {
        out.pending |= (value >> i & 1u) << out.count;
        if (++out.count == 8) {
            out.bytes += static_cast<char>(out.pending);
            out.pending = 0;
            out.count = 0;
        }
    }
}

inline void Put_code(Deflate_bits& out, unsigned code, int bits)
{
    for (int i = bits - 1; i >= 0; --i) {
        Put_bits(out, code >> i & 1u, 1);
    }
}

// The start of a last dynamic block of 257 literal/length codes and one
// distance code, whose code lengths are then given four bits each (the
// code of the code lengths has 0 to 15 of four bits, 16 to 18 unused).
inline void Put_four_bit_lengths_block(Deflate_bits& out)
{
    Put_bits(out, 1, 1);   // the last block
    Put_bits(out, 2, 2);   // dynamic codes
    Put_bits(out, 0, 5);   // 257 literal/length codes
    Put_bits(out, 0, 5);   // one distance code
    Put_bits(out, 15, 4);  // 19 code length codes
    for (const int symbol : {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15}) {
        Put_bits(out, symbol >= 16 ? 0 : 4, 3);
    }
}

#endif
