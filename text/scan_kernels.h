// The versions of the record scan, one per instruction set, each with
// Scan_record's arguments and results. The plain one is written in standard
// C++ and runs anywhere; the others exist only where their processor does.
#ifndef DENDSUM_TEXT_SCAN_KERNELS_H
#define DENDSUM_TEXT_SCAN_KERNELS_H

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "text/text.h"

// The scan classifies a line in blocks of this many bytes.
constexpr std::size_t scan_block = 64;

struct Block_masks {
    std::uint64_t space;        // bit i: byte i is a space
    std::uint64_t white_space;  // bit i: byte i is a space, tab, line feed, vertical tab, form feed or carriage return
};

// Appends the offsets of the bits bits set in mask, block offset added,
// to the count already in out, eight at a time without a test per bit, and
// returns the count kept, at most limit. Up to seven offsets past the
// block's last, and its offsets past limit, are written too: out has
// scan_room entries to spare past limit, and a block holds at most 32 word
// starts or ends.
inline int Keep_set_offsets(std::uint64_t mask, std::uint32_t offset, std::uint32_t* out, int count, int bits,
                            int limit)
{
    const int kept = count + bits;
    std::uint32_t* at = out + count;
    while (mask != 0) {
        for (int k = 0; k < 8; ++k) {
            // The top bit stands in for the bits once mask is empty: what it
            // gives is past the count kept.
            at[k] = offset + static_cast<std::uint32_t>(__builtin_ctzll(mask | (std::uint64_t{1} << 63)));
            mask &= mask - 1;
        }
        at += 8;
    }
    return kept < limit ? kept : limit;
}

// text/scan_plain.cpp: eight bytes at a time in 64-bit integers.
Record_scan Scan_plain(std::string_view line, int wanted, std::uint32_t* begins, std::uint32_t* ends);

#if defined(__x86_64__)
// text/scan_x86.cpp: SSE2, which every x86-64 processor has, and AVX2 (with
// BMI and POPCNT), for processors where Processor_runs(Kernel_set::avx2).
Record_scan Scan_sse2(std::string_view line, int wanted, std::uint32_t* begins, std::uint32_t* ends);
Record_scan Scan_avx2(std::string_view line, int wanted, std::uint32_t* begins, std::uint32_t* ends);

// text/scan_avx512.cpp: AVX-512 (with VBMI2's byte compress), for processors
// where Processor_runs(Kernel_set::avx512).
Record_scan Scan_avx512(std::string_view line, int wanted, std::uint32_t* begins, std::uint32_t* ends);
#endif

#if defined(__aarch64__)
// text/scan_neon.cpp: NEON, which every 64-bit ARM processor has.
Record_scan Scan_neon(std::string_view line, int wanted, std::uint32_t* begins, std::uint32_t* ends);
#endif

#endif
