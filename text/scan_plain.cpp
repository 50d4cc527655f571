// The record scan in standard C++: each block is classified eight bytes at a
// time, a byte's flag in the high bit of its byte of a 64-bit integer.
#include <cstdint>
#include <cstring>

#include "text/scan_kernels.h"

namespace {

constexpr std::uint64_t low_bits = 0x0101010101010101ULL;
constexpr std::uint64_t high_bits = 0x8080808080808080ULL;

// The high bit of each byte of word that equals byte.
std::uint64_t Bytes_equal(std::uint64_t word, unsigned char byte)
{
    const std::uint64_t x = word ^ (low_bits * byte);
    return ~(((x & ~high_bits) + ~high_bits) | x) & high_bits;
}

// The high bit of each byte of word from 9 to 13: tab, line feed, vertical
// tab, form feed and carriage return. No sum carries into the next byte.
std::uint64_t Control_white_space(std::uint64_t word)
{
    const std::uint64_t low_seven = word & ~high_bits;
    const std::uint64_t at_least_9 = low_seven + low_bits * (0x80 - 9);
    const std::uint64_t at_least_14 = low_seven + low_bits * (0x80 - 14);
    return at_least_9 & ~at_least_14 & ~word & high_bits;
}

// Bit i: the high bit of byte i of flags.
std::uint64_t Gather_high_bits(std::uint64_t flags)
{
    return ((flags >> 7) * 0x0102040810204080ULL) >> 56;
}

std::uint64_t Load_word(const char* bytes)
{
    std::uint64_t word;
    std::memcpy(&word, bytes, sizeof word);
    return word;
}

Block_masks Classify(const char* bytes)
{
    Block_masks masks{0, 0};
    for (std::size_t part = 0; part < 8; ++part) {
        const std::uint64_t word = Load_word(bytes + 8 * part);
        const std::uint64_t space = Bytes_equal(word, ' ');
        masks.space |= Gather_high_bits(space) << (8 * part);
        masks.white_space |= Gather_high_bits(space | Control_white_space(word)) << (8 * part);
    }
    return masks;
}

std::uint64_t Space_mask(const char* bytes)
{
    std::uint64_t mask = 0;
    for (std::size_t part = 0; part < 8; ++part) {
        mask |= Gather_high_bits(Bytes_equal(Load_word(bytes + 8 * part), ' ')) << (8 * part);
    }
    return mask;
}

// Written out: not every processor counts bits in one instruction, and the
// library call is slow.
int Count_bits(std::uint64_t bits)
{
    bits = bits - ((bits >> 1) & 0x5555555555555555ULL);
    bits = (bits & 0x3333333333333333ULL) + ((bits >> 2) & 0x3333333333333333ULL);
    bits = (bits + (bits >> 4)) & 0x0F0F0F0F0F0F0F0FULL;
    return static_cast<int>((bits * 0x0101010101010101ULL) >> 56);
}

int Keep_offsets(std::uint64_t mask, std::uint32_t offset, std::uint32_t* out, int count, int limit)
{
    return Keep_set_offsets(mask, offset, out, count, Count_bits(mask), limit);
}

#define SCAN_TARGET
#include "text/generic/scan_blocks.h"
#undef SCAN_TARGET

}  // namespace

Record_scan Scan_plain(std::string_view line, int wanted, std::uint32_t* begins, std::uint32_t* ends)
{
    return Scan_blocks(line, wanted, begins, ends);
}
