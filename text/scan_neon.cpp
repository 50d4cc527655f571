// The record scan with the NEON vector instructions of 64-bit ARM. White
// space other than a space is 9 to 13: after subtracting 9, the bytes at
// most 4.
#if defined(__aarch64__)

#include <cstdint>
#include <cstring>

#include "processor/intrinsics.h"
#include "text/scan_kernels.h"

namespace {

// Bit i: byte i of the 64 bytes of the four comparison results is all ones.
// Each byte keeps its own bit of eight, then three pairwise additions gather
// the bytes of each eight into one.
std::uint64_t Bits_of(uint8x16_t first, uint8x16_t second, uint8x16_t third, uint8x16_t fourth)
{
    const uint8x16_t bit_of_byte = {1, 2, 4, 8, 16, 32, 64, 128, 1, 2, 4, 8, 16, 32, 64, 128};
    const uint8x16_t first_two = vpaddq_u8(vandq_u8(first, bit_of_byte), vandq_u8(second, bit_of_byte));
    const uint8x16_t last_two = vpaddq_u8(vandq_u8(third, bit_of_byte), vandq_u8(fourth, bit_of_byte));
    const uint8x16_t quarters = vpaddq_u8(first_two, last_two);
    return vgetq_lane_u64(vreinterpretq_u64_u8(vpaddq_u8(quarters, quarters)), 0);
}

uint8x16_t Is_white_space(uint8x16_t bytes, uint8x16_t space)
{
    const uint8x16_t control = vcleq_u8(vsubq_u8(bytes, vdupq_n_u8(9)), vdupq_n_u8(4));
    return vorrq_u8(space, control);
}

Block_masks Classify(const char* bytes)
{
    const uint8x16x4_t chunks = vld1q_u8_x4(reinterpret_cast<const std::uint8_t*>(bytes));
    const uint8x16_t spaces = vdupq_n_u8(' ');
    const uint8x16_t space[4] = {vceqq_u8(chunks.val[0], spaces), vceqq_u8(chunks.val[1], spaces),
                                 vceqq_u8(chunks.val[2], spaces), vceqq_u8(chunks.val[3], spaces)};
    return Block_masks{Bits_of(space[0], space[1], space[2], space[3]),
                       Bits_of(Is_white_space(chunks.val[0], space[0]), Is_white_space(chunks.val[1], space[1]),
                               Is_white_space(chunks.val[2], space[2]), Is_white_space(chunks.val[3], space[3]))};
}

std::uint64_t Space_mask(const char* bytes)
{
    const uint8x16x4_t chunks = vld1q_u8_x4(reinterpret_cast<const std::uint8_t*>(bytes));
    const uint8x16_t spaces = vdupq_n_u8(' ');
    return Bits_of(vceqq_u8(chunks.val[0], spaces), vceqq_u8(chunks.val[1], spaces), vceqq_u8(chunks.val[2], spaces),
                   vceqq_u8(chunks.val[3], spaces));
}

int Count_bits(std::uint64_t bits)
{
    return __builtin_popcountll(bits);
}

int Keep_offsets(std::uint64_t mask, std::uint32_t offset, std::uint32_t* out, int count, int limit)
{
    return Keep_set_offsets(mask, offset, out, count, Count_bits(mask), limit);
}

#define SCAN_TARGET
#include "text/generic/scan_blocks.h"
#undef SCAN_TARGET

}  // namespace

Record_scan Scan_neon(std::string_view line, int wanted, std::uint32_t* begins, std::uint32_t* ends)
{
    return Scan_blocks(line, wanted, begins, ends);
}

#endif
