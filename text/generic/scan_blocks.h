// The block loop of the record scan. Included once for each instruction set
// the scan is built for, inside a namespace of its own: the includer defines
// SCAN_TARGET (the function attribute for that instruction set, or nothing)
// and, before the inclusion, these four for a block of 64 bytes:
//   Block_masks Classify(const char* bytes);  // its spaces and its white space
//   std::uint64_t Space_mask(const char* bytes);  // bit i: byte i is a space
//   int Count_bits(std::uint64_t bits);
//   int Keep_offsets(std::uint64_t mask, std::uint32_t offset, std::uint32_t* out, int count, int limit);
// where Keep_offsets appends the offsets of the set bits of mask, block
// offset added, to the count already in out and returns the count kept, at
// most limit; it may write past them up to scan_room entries past limit
// (Keep_set_offsets in text/scan_kernels.h).
// White space is what formatted stream extraction skips in the "C" locale:
// space, tab, line feed, vertical tab, form feed and carriage return.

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

// The bytes of a line's last, partial block, padded with spaces so that no
// token starts or continues past the line's end.
SCAN_TARGET Block_masks Classify_tail(const char* bytes, std::size_t length)
{
    char padded[scan_block];
    std::memset(padded, ' ', scan_block);
    std::memcpy(padded, bytes, length);
    return Classify(padded);
}

// The masks of a line's last, partial block from offset on. A line of at
// least a block takes the block that ends with it, its bytes before offset
// shifted out; a shorter one is copied.
SCAN_TARGET Block_masks Classify_last(std::string_view line, std::size_t offset)
{
    const std::size_t length = line.size() - offset;
    if (line.size() < scan_block) {
        return Classify_tail(line.data() + offset, length);
    }
    Block_masks masks = Classify(line.data() + line.size() - scan_block);
    const std::size_t scanned = scan_block - length;
    const std::uint64_t past_end = ~std::uint64_t{0} << length;
    masks.space = (masks.space >> scanned) | past_end;
    masks.white_space = (masks.white_space >> scanned) | past_end;
    return masks;
}

SCAN_TARGET void Scan_block(std::uint32_t offset, const Block_masks& masks, Scan_state& state, Record_scan& scan,
                            const Word_bounds& bounds)
{
    const std::uint64_t space_starts = ~masks.space & ((masks.space << 1) | state.space_before);
    scan.space_tokens += Count_bits(space_starts);
    state.space_before = masks.space >> 63;

    const std::uint64_t white = masks.white_space;
    const std::uint64_t previous_white = (white << 1) | state.white_before;
    state.white_before = white >> 63;
    if (state.starts < bounds.wanted) {
        state.starts = Keep_offsets(~white & previous_white, offset, bounds.begins, state.starts, bounds.wanted);
    }
    if (state.ends < bounds.wanted) {
        state.ends = Keep_offsets(white & ~previous_white, offset, bounds.ends, state.ends, bounds.wanted);
    }
}

// Past the wanted words only the space tokens are counted.
SCAN_TARGET void Count_block(const char* bytes, Scan_state& state, Record_scan& scan)
{
    const std::uint64_t space = Space_mask(bytes);
    scan.space_tokens += Count_bits(~space & ((space << 1) | state.space_before));
    state.space_before = space >> 63;
}

SCAN_TARGET Record_scan Scan_blocks(std::string_view line, int wanted, std::uint32_t* begins, std::uint32_t* ends)
{
    Record_scan scan{0, 0};
    Scan_state state;
    const Word_bounds bounds{wanted, begins, ends};
    const char* const data = line.data();
    std::size_t offset = 0;
    for (; offset + scan_block <= line.size() && state.ends < wanted; offset += scan_block) {
        Scan_block(static_cast<std::uint32_t>(offset), Classify(data + offset), state, scan, bounds);
    }
    for (; offset + scan_block <= line.size(); offset += scan_block) {
        Count_block(data + offset, state, scan);
    }
    if (offset < line.size()) {
        Scan_block(static_cast<std::uint32_t>(offset), Classify_last(line, offset), state, scan, bounds);
    } else if (state.white_before == 0 && state.ends < wanted) {
        // A word runs to the very end of a line whose length is a whole number of blocks.
        ends[state.ends++] = static_cast<std::uint32_t>(line.size());
    }
    scan.words = state.ends;
    return scan;
}
