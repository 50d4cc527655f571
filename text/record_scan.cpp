#include <cstdint>
#include <cstring>

#include <emmintrin.h>

#include "text/text.h"

namespace {

constexpr std::size_t block = 64;

bool Is_white_space(char byte)
{
    return byte == ' ' || (byte >= '\t' && byte <= '\r');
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
    std::uint64_t space_before = 1;       // the byte before the block is a space (or the line starts)
    std::uint64_t white_before = 1;       // the byte before the block is white space (or the line starts)
    const char* word_start = nullptr;     // start of a white-space word still open
    int word = 0;                         // index of the next white-space word to end
};

struct Wanted_words {
    int first;
    int last;
    Word_span* range_words;
    Word_span* word0;
};

void Keep_word(const Wanted_words& wanted, int index, const char* begin, const char* end)
{
    if (index == 0) {
        *wanted.word0 = Word_span{begin, end};
    }
    if (index >= wanted.first && index < wanted.last) {
        wanted.range_words[index - wanted.first] = Word_span{begin, end};
    }
}

// Walks the word starts and ends of one block in order and keeps the wanted
// words. Skips the walk when no wanted word can end in this block.
void Walk_words(const char* base, std::uint64_t starts, std::uint64_t ends, Scan_state& state,
                const Wanted_words& wanted)
{
    const int ending = __builtin_popcountll(ends);
    const bool wanted_here = state.word == 0 || (state.word + ending > wanted.first && state.word < wanted.last);
    if (!wanted_here) {
        state.word += ending;
        if (starts != 0 && (ends == 0 || 63 - __builtin_clzll(starts) > 63 - __builtin_clzll(ends))) {
            state.word_start = base + (63 - __builtin_clzll(starts));
        }
        return;
    }
    std::uint64_t events = starts | ends;
    while (events != 0) {
        const int position = __builtin_ctzll(events);
        events &= events - 1;
        if ((starts >> position) & 1) {
            state.word_start = base + position;
        } else {
            Keep_word(wanted, state.word, state.word_start, base + position);
            ++state.word;
        }
    }
}

void Scan_block(const char* base, const Block_masks& masks, Scan_state& state, Record_scan& scan,
                const Wanted_words& wanted)
{
    const std::uint64_t space_starts = ~masks.space & ((masks.space << 1) | state.space_before);
    scan.space_tokens += __builtin_popcountll(space_starts);
    state.space_before = masks.space >> 63;

    const std::uint64_t white = masks.white_space;
    const std::uint64_t previous_white = (white << 1) | state.white_before;
    const std::uint64_t word_starts = ~white & previous_white;
    const std::uint64_t word_ends = white & ~previous_white;
    state.white_before = white >> 63;
    if (state.word < wanted.last || state.word == 0) {
        Walk_words(base, word_starts, word_ends, state, wanted);
    }
}

} // namespace

Record_scan Scan_record(std::string_view line, int first, int last, Word_span* range_words, Word_span& word0)
{
    Record_scan scan{0, 0};
    Scan_state state;
    const Wanted_words wanted{first, last, range_words, &word0};
    const char* const data = line.data();
    std::size_t offset = 0;
    for (; offset + block <= line.size(); offset += block) {
        Scan_block(data + offset, Classify(data + offset), state, scan, wanted);
    }
    if (offset < line.size()) {
        Scan_block(data + offset, Classify_tail(data + offset, line.size() - offset), state, scan, wanted);
    } else if (!state.white_before) {
        // A word runs to the very end of a line whose length is a whole number of blocks.
        Keep_word(wanted, state.word, state.word_start, data + line.size());
        ++state.word;
    }
    scan.words = state.word;
    return scan;
}

Word_span Last_word(std::string_view line)
{
    const char* end = line.data() + line.size();
    while (end != line.data() && Is_white_space(end[-1])) {
        --end;
    }
    const char* begin = end;
    while (begin != line.data() && !Is_white_space(begin[-1])) {
        --begin;
    }
    return Word_span{begin, end};
}
