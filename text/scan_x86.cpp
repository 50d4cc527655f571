// The record scan with x86-64 vector instructions: SSE2 and AVX2. White
// space other than a space is 9 to 13: after subtracting 9, the bytes at
// most 4.
#if defined(__x86_64__)

#include <cstdint>
#include <cstring>

#include "processor/intrinsics.h"
#include "processor/processor.h"
#include "text/scan_kernels.h"

namespace {

namespace sse2 {

// Set bits of a mask. Written out because SSE2 has no population count
// instruction and the library call is slow.
int Count_bits(std::uint64_t bits)
{
    // Each pair of bits becomes its own count: 11 gives 3 - 1 = 2, 10 gives 2 - 1 = 1. The next
    // two lines add neighbouring counts into fours, then into bytes.
    bits = bits - ((bits >> 1) & 0x5555555555555555ULL);
    bits = (bits & 0x3333333333333333ULL) + ((bits >> 2) & 0x3333333333333333ULL);
    bits = (bits + (bits >> 4)) & 0x0F0F0F0F0F0F0F0FULL;
    // The multiplication sums the eight byte counts into the top byte; the largest sum, 64, fits
    // there.
    return static_cast<int>((bits * 0x0101010101010101ULL) >> 56);
}

// Returns the space mask as bits but hands white back as a vector, so that a caller gathers its
// bits itself.
std::uint64_t Mask16(__m128i bytes, __m128i spaces, __m128i& white)
{
    const __m128i shifted = _mm_sub_epi8(bytes, _mm_set1_epi8(9));
    // SSE2 compares bytes only as signed, so "at most 4" is tested as min(x, 4) == x. Byte 13
    // becomes 4 and passes, 14 becomes 5 and fails, and 8 wraps to 255 and fails.
    const __m128i control = _mm_cmpeq_epi8(_mm_min_epu8(shifted, _mm_set1_epi8(4)), shifted);
    const __m128i space = _mm_cmpeq_epi8(bytes, spaces);
    white = _mm_or_si128(space, control);
    return static_cast<std::uint32_t>(_mm_movemask_epi8(space));
}

// Reads exactly 64 bytes, at any alignment. Scan_blocks therefore passes whole blocks only, and a
// short line goes through the padded copy of Classify_tail.
Block_masks Classify(const char* bytes)
{
    const __m128i spaces = _mm_set1_epi8(' ');
    Block_masks masks{0, 0};
    for (std::size_t part = 0; part < 4; ++part) {
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + 16 * part));
        __m128i white;
        const std::uint64_t space = Mask16(chunk, spaces, white);
        // Chunk part covers bits 16 * part on: byte 3 of chunk 2 lands in bit 35.
        masks.space |= space << (16 * part);
        masks.white_space |= static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm_movemask_epi8(white)))
                             << (16 * part);
    }
    return masks;
}

std::uint64_t Space_mask(const char* bytes)
{
    const __m128i spaces = _mm_set1_epi8(' ');
    std::uint64_t mask = 0;
    for (std::size_t part = 0; part < 4; ++part) {
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + 16 * part));
        mask |= static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(chunk, spaces))))
                << (16 * part);
    }
    return mask;
}

// The count is taken before the call because Keep_set_offsets clears the mask's bits as it goes.
int Keep_offsets(std::uint64_t mask, std::uint32_t offset, std::uint32_t* out, int count, int limit)
{
    return Keep_set_offsets(mask, offset, out, count, Count_bits(mask), limit);
}

#define SCAN_TARGET
#include "text/generic/scan_blocks.h"
#undef SCAN_TARGET

}  // namespace sse2

namespace avx2 {

#define SCAN_TARGET DENDSUM_AVX2_TARGET

SCAN_TARGET int Count_bits(std::uint64_t bits)
{
    return __builtin_popcountll(bits);
}

SCAN_TARGET std::uint64_t Mask32(const char* bytes, std::uint64_t& white)
{
    const __m256i chunk = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes));
    const __m256i shifted = _mm256_sub_epi8(chunk, _mm256_set1_epi8(9));
    const __m256i control = _mm256_cmpeq_epi8(_mm256_min_epu8(shifted, _mm256_set1_epi8(4)), shifted);
    const __m256i space = _mm256_cmpeq_epi8(chunk, _mm256_set1_epi8(' '));
    // The cast to 32 unsigned bits must come before the widening: with byte 31 set the movemask
    // result is a negative int, and sign extension would set bits 32 to 63 as well.
    white = static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_or_si256(space, control)));
    return static_cast<std::uint32_t>(_mm256_movemask_epi8(space));
}

SCAN_TARGET Block_masks Classify(const char* bytes)
{
    std::uint64_t white_low;
    std::uint64_t white_high;
    const std::uint64_t space_low = Mask32(bytes, white_low);
    const std::uint64_t space_high = Mask32(bytes + 32, white_high);
    return Block_masks{space_low | (space_high << 32), white_low | (white_high << 32)};
}

// For each byte value, the places of its set bits in ascending order, then
// zeros.
struct Bit_places {
    // Row 0x26 (bits 1, 2 and 5) is 1, 2, 5, 0, 0, 0, 0, 0.
    unsigned char places[256][8];
    constexpr Bit_places() : places()
    {
        for (int byte = 0; byte < 256; ++byte) {
            int kept = 0;
            for (int bit = 0; bit < 8; ++bit) {
                if ((byte >> bit & 1) != 0) {
                    places[byte][kept++] = static_cast<unsigned char>(bit);
                }
            }
        }
    }
};
constexpr Bit_places bit_places;

// Keep_set_offsets a byte of the mask at a time, all eight bytes without a
// test: the places of a byte's set bits from the table, widened to eight
// offsets and stored at once.
SCAN_TARGET int Keep_offsets(std::uint64_t mask, std::uint32_t offset, std::uint32_t* out, int count, int limit)
{
    const int kept = count + Count_bits(mask);
    std::uint32_t* at = out + count;
    const __m256i offsets = _mm256_set1_epi32(static_cast<int>(offset));
    for (int part = 0; part < 8; ++part) {
        const unsigned byte = static_cast<unsigned>(mask >> (8 * part)) & 0xFF;
        const __m128i places = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(bit_places.places[byte]));
        const __m256i part_offsets = _mm256_add_epi32(offsets, _mm256_set1_epi32(8 * part));
        // Eight offsets are stored but at advances only by the byte's set bits, so the next store
        // overwrites the surplus. With offset 64 and a first byte of 0x05, 64, 66 and six surplus
        // 64s are written, and the next byte's offsets start at the third entry. The last store
        // can leave up to eight surplus entries, even for an empty mask, which out's spare room
        // must hold.
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(at),
                            _mm256_add_epi32(_mm256_cvtepu8_epi32(places), part_offsets));
        at += __builtin_popcount(byte);
    }
    // With count 30, five bits and limit 32 this returns 32: the surplus offsets are in out but
    // not counted, and Scan_blocks stops keeping ends once the count reaches wanted.
    return kept < limit ? kept : limit;
}

SCAN_TARGET std::uint64_t Space_mask(const char* bytes)
{
    const __m256i spaces = _mm256_set1_epi8(' ');
    const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes));
    const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + 32));
    const std::uint64_t low_mask = static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(low, spaces)));
    const std::uint64_t high_mask = static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(high, spaces)));
    return low_mask | (high_mask << 32);
}

#include "text/generic/scan_blocks.h"

#undef SCAN_TARGET

}  // namespace avx2

}  // namespace

Record_scan Scan_sse2(std::string_view line, int wanted, std::uint32_t* begins, std::uint32_t* ends)
{
    return sse2::Scan_blocks(line, wanted, begins, ends);
}

// Does not test the processor itself, so the caller must have done so.
Record_scan Scan_avx2(std::string_view line, int wanted, std::uint32_t* begins, std::uint32_t* ends)
{
    return avx2::Scan_blocks(line, wanted, begins, ends);
}

#endif
