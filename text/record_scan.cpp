#include <cstdint>
#include <cstring>

#include <emmintrin.h>

#include "text/text.h"

namespace {

constexpr std::size_t block = 64;

// Set bits of a mask. Written out because the baseline instruction set has
// no population count instruction and the library call is slow.
int Count_bits(std::uint64_t bits)
{
    bits = bits - ((bits >> 1) & 0x5555555555555555ULL);
    bits = (bits & 0x3333333333333333ULL) + ((bits >> 2) & 0x3333333333333333ULL);
    bits = (bits + (bits >> 4)) & 0x0F0F0F0F0F0F0F0FULL;
    return static_cast<int>((bits * 0x0101010101010101ULL) >> 56);
}

struct Block_masks {
    std::uint64_t space;       // bit i: byte i is a space
    std::uint64_t white_space; // bit i: byte i is a space, tab, vertical tab, form feed or carriage return
};

std::uint64_t Mask16(__m128i bytes, __m128i spaces, __m128i& white)
{
    // Tab, line feed, vertical tab, form feed and carriage return are 9 to 13:
    // after subtracting 9 they are the bytes at most 4.
    const __m128i shifted = _mm_sub_epi8(bytes, _mm_set1_epi8(9));
    const __m128i control = _mm_cmpeq_epi8(_mm_min_epu8(shifted, _mm_set1_epi8(4)), shifted);
    const __m128i space = _mm_cmpeq_epi8(bytes, spaces);
    white = _mm_or_si128(space, control);
    return static_cast<std::uint32_t>(_mm_movemask_epi8(space));
}

Block_masks Classify(const char* bytes)
{
    const __m128i spaces = _mm_set1_epi8(' ');
    Block_masks masks{0, 0};
    for (int part = 0; part < 4; ++part) {
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + 16 * part));
        __m128i white;
        const std::uint64_t space = Mask16(chunk, spaces, white);
        masks.space |= space << (16 * part);
        masks.white_space |= static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm_movemask_epi8(white)))
                             << (16 * part);
    }
    return masks;
}

// The bytes of a line's last, partial block, padded with spaces so that no
// token starts or continues past the line's end.
Block_masks Classify_tail(const char* bytes, std::size_t length)
{
    char padded[block];
    std::memset(padded, ' ', block);
    std::memcpy(padded, bytes, length);
    return Classify(padded);
}

struct Scan_state {
    std::uint64_t space_before = 1;  // the byte before the block is a space (or the line starts)
    std::uint64_t white_before = 1;  // the byte before the block is white space (or the line starts)
    int starts = 0;                  // white-space word starts kept so far
    int ends = 0;                    // white-space word ends kept so far
};

struct Word_bounds {
    int wanted;
    std::uint32_t* begins;
    std::uint32_t* ends;
};

// Appends the offsets of the set bits of mask, block offset added.
int Keep_offsets(std::uint64_t mask, std::uint32_t offset, std::uint32_t* out, int count)
{
    while (mask != 0) {
        out[count++] = offset + static_cast<std::uint32_t>(__builtin_ctzll(mask));
        mask &= mask - 1;
    }
    return count;
}

void Scan_block(std::uint32_t offset, const Block_masks& masks, Scan_state& state, Record_scan& scan,
                const Word_bounds& bounds)
{
    const std::uint64_t space_starts = ~masks.space & ((masks.space << 1) | state.space_before);
    scan.space_tokens += Count_bits(space_starts);
    state.space_before = masks.space >> 63;

    const std::uint64_t white = masks.white_space;
    const std::uint64_t previous_white = (white << 1) | state.white_before;
    state.white_before = white >> 63;
    // A block adds at most 32 starts and 32 ends, which the room past the
    // wanted words holds.
    if (state.starts < bounds.wanted) {
        state.starts = Keep_offsets(~white & previous_white, offset, bounds.begins, state.starts);
    }
    if (state.ends < bounds.wanted) {
        state.ends = Keep_offsets(white & ~previous_white, offset, bounds.ends, state.ends);
    }
}

} // namespace

Record_scan Scan_record(std::string_view line, int wanted, std::uint32_t* begins, std::uint32_t* ends)
{
    Record_scan scan{0, 0};
    Scan_state state;
    const Word_bounds bounds{wanted, begins, ends};
    const char* const data = line.data();
    std::size_t offset = 0;
    for (; offset + block <= line.size(); offset += block) {
        Scan_block(static_cast<std::uint32_t>(offset), Classify(data + offset), state, scan, bounds);
    }
    if (offset < line.size()) {
        Scan_block(static_cast<std::uint32_t>(offset), Classify_tail(data + offset, line.size() - offset), state,
                   scan, bounds);
    } else if (!state.white_before && state.ends < wanted) {
        // A word runs to the very end of a line whose length is a whole number of blocks.
        ends[state.ends++] = static_cast<std::uint32_t>(line.size());
    }
    scan.words = state.ends;
    return scan;
}
