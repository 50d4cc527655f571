// The record scan with AVX-512: a block is one register, each class one
// comparison into a mask register, and the offsets of a mask's set bits are
// its byte places gathered by one compress instruction. White space other
// than a space is 9 to 13: after subtracting 9, the bytes below 5.
#if defined(__x86_64__)

#include <cstdint>
#include <cstring>

#include "processor/intrinsics.h"
#include "processor/processor.h"
#include "text/scan_kernels.h"

namespace {

namespace avx512 {

#define SCAN_TARGET DENDSUM_AVX512_TARGET

SCAN_TARGET int Count_bits(std::uint64_t bits)
{
    return __builtin_popcountll(bits);
}

SCAN_TARGET __m512i Load_block(const char* bytes)
{
    return _mm512_loadu_si512(reinterpret_cast<const void*>(bytes));
}

SCAN_TARGET Block_masks Classify(const char* bytes)
{
    const __m512i block = Load_block(bytes);
    const std::uint64_t space = _mm512_cmpeq_epi8_mask(block, _mm512_set1_epi8(' '));
    const std::uint64_t control =
        _mm512_cmplt_epu8_mask(_mm512_sub_epi8(block, _mm512_set1_epi8(9)), _mm512_set1_epi8(5));
    return Block_masks{space, space | control};
}

SCAN_TARGET std::uint64_t Space_mask(const char* bytes)
{
    return _mm512_cmpeq_epi8_mask(Load_block(bytes), _mm512_set1_epi8(' '));
}

// Byte i holds i.
SCAN_TARGET __m512i Byte_places()
{
    alignas(64) static constexpr unsigned char places[scan_block] = {
        0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21,
        22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43,
        44, 45, 46, 47, 48, 49, 50, 51, 52, 53, 54, 55, 56, 57, 58, 59, 60, 61, 62, 63};
    return _mm512_load_si512(reinterpret_cast<const void*>(places));
}

// The sixteen offsets of the places in bytes 16 * quarter on, offset
// added. Written with the zero-masking forms, every lane kept: GCC warns of
// the undefined merge operand of the unmasked ones.
template <int quarter>
SCAN_TARGET __m512i Quarter_offsets(__m512i places, __m512i offsets)
{
    const __m128i bytes = _mm512_maskz_extracti32x4_epi32(0xF, places, quarter);
    return _mm512_add_epi32(_mm512_maskz_cvtepu8_epi32(0xFFFF, bytes), offsets);
}

// The places of mask's set bits, packed in ascending order into the low
// bytes by one compress, stored sixteen offsets at a time: one store serves
// a block of up to sixteen word starts or ends, and a second the rest of
// the 32 a block can hold (no two starts, nor two ends, are next to each
// other). Up to sixteen entries past the block's last are written (all
// sixteen for an empty mask): the scan calls this only below limit, so they
// stay within the scan_room past limit that out has.
SCAN_TARGET int Keep_offsets(std::uint64_t mask, std::uint32_t offset, std::uint32_t* out, int count, int limit)
{
    const int bits = Count_bits(mask);
    const __m512i places = _mm512_maskz_compress_epi8(mask, Byte_places());
    const __m512i offsets = _mm512_set1_epi32(static_cast<int>(offset));
    std::uint32_t* const at = out + count;
    _mm512_storeu_si512(reinterpret_cast<void*>(at), Quarter_offsets<0>(places, offsets));
    if (bits > 16) {
        _mm512_storeu_si512(reinterpret_cast<void*>(at + 16), Quarter_offsets<1>(places, offsets));
    }
    const int kept = count + bits;
    return kept < limit ? kept : limit;
}

#include "text/generic/scan_blocks.h"

#undef SCAN_TARGET

}  // namespace avx512

}  // namespace

Record_scan Scan_avx512(std::string_view line, int wanted, std::uint32_t* begins, std::uint32_t* ends)
{
    return avx512::Scan_blocks(line, wanted, begins, ends);
}

#endif
