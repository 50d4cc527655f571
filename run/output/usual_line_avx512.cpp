// AVX-512's own layout of the usual record line: the seven fields as the
// lanes of one vector are rounded to thousandths and turned into digits as
// AVX2 does it (generic/lane_digits.h), then laid out in slots of sixteen
// bytes, whose wanted bytes one compress per half of the line packs together.
#if defined(__x86_64__)

#include <cstddef>
#include <cstdint>

#include "processor/intrinsics.h"
#include "processor/processor.h"
#include "run/output/usual_line.h"

#define DENDSUM_LINE_TARGET DENDSUM_AVX512_TARGET
#include "run/output/generic/lane_digits.h"
#include "run/output/generic/usual_lines.h"

namespace {

static_assert(sizeof(Row_stats) == 6 * sizeof(float), "the six statistics are loaded as one vector");

// The primitives of generic/lane_digits.h on eight 64-bit lanes; a Mask is
// a bit per lane.
struct Avx512_ops {
    DENDSUM_AVX512_TARGET static __m512i Set64(std::int64_t value) { return _mm512_set1_epi64(value); }
    DENDSUM_AVX512_TARGET static __m512i Set32(std::int32_t value) { return _mm512_set1_epi32(value); }
    DENDSUM_AVX512_TARGET static __m512i Set16(std::int16_t value) { return _mm512_set1_epi16(value); }
    DENDSUM_AVX512_TARGET static __m512i Set8(char value) { return _mm512_set1_epi8(value); }
    DENDSUM_AVX512_TARGET static __m512i And(__m512i a, __m512i b) { return _mm512_and_si512(a, b); }
    DENDSUM_AVX512_TARGET static __m512i Or(__m512i a, __m512i b) { return _mm512_or_si512(a, b); }
    DENDSUM_AVX512_TARGET static __m512i Add64(__m512i a, __m512i b) { return _mm512_add_epi64(a, b); }
    DENDSUM_AVX512_TARGET static __m512i Sub64(__m512i a, __m512i b) { return _mm512_sub_epi64(a, b); }
    DENDSUM_AVX512_TARGET static __m512i Sub32(__m512i a, __m512i b) { return _mm512_sub_epi32(a, b); }
    DENDSUM_AVX512_TARGET static __m512i Sub16(__m512i a, __m512i b) { return _mm512_sub_epi16(a, b); }
    template <int bits>
    DENDSUM_AVX512_TARGET static __m512i Shift_left64(__m512i a)
    {
        return _mm512_slli_epi64(a, bits);
    }
    template <int bits>
    DENDSUM_AVX512_TARGET static __m512i Shift_right64(__m512i a)
    {
        return _mm512_srli_epi64(a, bits);
    }
    template <int bits>
    DENDSUM_AVX512_TARGET static __m512i Shift_left32(__m512i a)
    {
        return _mm512_slli_epi32(a, bits);
    }
    template <int bits>
    DENDSUM_AVX512_TARGET static __m512i Shift_right32(__m512i a)
    {
        return _mm512_srli_epi32(a, bits);
    }
    template <int bits>
    DENDSUM_AVX512_TARGET static __m512i Shift_left16(__m512i a)
    {
        return _mm512_slli_epi16(a, bits);
    }
    template <int bits>
    DENDSUM_AVX512_TARGET static __m512i Shift_right16(__m512i a)
    {
        return _mm512_srli_epi16(a, bits);
    }
    DENDSUM_AVX512_TARGET static __m512i Shift_left_by64(__m512i a, __m512i counts)
    {
        return _mm512_sllv_epi64(a, counts);
    }
    DENDSUM_AVX512_TARGET static __m512i Shift_right_by64(__m512i a, __m512i counts)
    {
        return _mm512_srlv_epi64(a, counts);
    }
    DENDSUM_AVX512_TARGET static __m512i Multiply_low32(__m512i a, __m512i b) { return _mm512_mul_epu32(a, b); }
    DENDSUM_AVX512_TARGET static __m512i Multiply32(__m512i a, __m512i b) { return _mm512_mullo_epi32(a, b); }
    DENDSUM_AVX512_TARGET static __m512i Multiply16(__m512i a, __m512i b) { return _mm512_mullo_epi16(a, b); }
    DENDSUM_AVX512_TARGET static __mmask8 Greater64(__m512i a, __m512i b) { return _mm512_cmpgt_epi64_mask(a, b); }
    DENDSUM_AVX512_TARGET static __mmask8 Equal64(__m512i a, __m512i b) { return _mm512_cmpeq_epi64_mask(a, b); }
    DENDSUM_AVX512_TARGET static __mmask8 Odd64(__m512i a) { return _mm512_test_epi64_mask(a, _mm512_set1_epi64(1)); }
    DENDSUM_AVX512_TARGET static __mmask8 Both(__mmask8 a, __mmask8 b) { return a & b; }
    DENDSUM_AVX512_TARGET static __mmask8 Either(__mmask8 a, __mmask8 b) { return a | b; }
    DENDSUM_AVX512_TARGET static __m512i Add_one_where(__m512i a, __mmask8 mask)
    {
        return _mm512_mask_add_epi64(a, mask, a, _mm512_set1_epi64(1));
    }
    DENDSUM_AVX512_TARGET static __m512i Zero_but(__m512i a, __mmask8 mask) { return _mm512_maskz_mov_epi64(mask, a); }
};

// A field's slot of sixteen bytes: the separator before it, the sign, the
// five whole digits, the point, the three decimals and the line's newline.
// Bits of a slot's mask are its bytes.
constexpr int slot_bytes = 16;
constexpr int sign_place = 3;
constexpr int whole_place = 4;
constexpr int decimals_place = 10;
constexpr std::uint64_t separator_bits = 0x0007;
constexpr std::uint64_t point_bits = 0x0200;
constexpr std::uint64_t newline_bits = 0x2000;
// The eight digits' places in a slot: whole ones at 4 to 8, decimals at 10
// to 12.
constexpr std::uint64_t digit_bits = 0x1DF0;
static_assert(separator_length == sign_place, "the separator fills a slot's first bytes, up to the sign");

// The same mask of a slot repeated over the four slots of a half.
constexpr std::uint64_t Four_slots(std::uint64_t slot)
{
    return slot | slot << 16 | slot << 32 | slot << 48;
}

// The bytes of the line's first half (slots 0 to 3: the time and three
// statistics) and second half (slots 4 to 6: the other statistics; slot 7
// is not part of the line), apart from those of the digits and the sign.
constexpr std::uint64_t first_half_bytes = Four_slots(separator_bits | point_bits) & ~separator_bits;
constexpr std::uint64_t second_half_bytes = (Four_slots(separator_bits | point_bits) | newline_bits << 32) &
                                            ((std::uint64_t{1} << 48) - 1);

// For vpermb: where each byte of the slots of a half comes from in the digit
// vector (eight bytes per lane), for the half's first lane.
struct Slot_index {
    alignas(64) std::uint8_t index[64];
    explicit constexpr Slot_index(int first_lane) : index()
    {
        for (int slot = 0; slot < 4; ++slot) {
            const int lane = 8 * (first_lane + slot);
            for (int digit = 0; digit < 5; ++digit) {
                index[slot * slot_bytes + whole_place + digit] = static_cast<std::uint8_t>(lane + digit);
            }
            for (int digit = 0; digit < 3; ++digit) {
                index[slot * slot_bytes + decimals_place + digit] = static_cast<std::uint8_t>(lane + 5 + digit);
            }
        }
    }
};
constexpr Slot_index first_half_index{0};
constexpr Slot_index second_half_index{4};

// The fixed bytes of every slot.
struct Slot_text {
    alignas(64) char text[64];
    constexpr Slot_text() : text()
    {
        for (int slot = 0; slot < 4; ++slot) {
            char* const at = text + static_cast<std::ptrdiff_t>(slot) * slot_bytes;
            for (std::size_t k = 0; k < separator_length; ++k) {
                at[k] = field_separator[k];
            }
            at[sign_place] = '-';
            at[decimals_place - 1] = '.';
            at[decimals_place + 3] = '\n';
        }
    }
};
constexpr Slot_text slot_text;

// The half's bytes of the digits wanted, per lane of digits bits 0 to 4 for
// the whole digits and 5 to 7 for the decimals, and of the negative lanes'
// signs, placed in its slots.
DENDSUM_AVX512_TARGET std::uint64_t Half_mask(std::uint64_t digits_wanted, std::uint64_t negative, std::uint64_t slots)
{
    return _pdep_u64(digits_wanted, Four_slots(digit_bits) & slots) |
           _pdep_u64(negative, Four_slots(std::uint64_t{1} << sign_place) & slots);
}

struct Avx512_kernel {
    // Lane 0 the time, lanes 1 to 6 the statistics widened to doubles, which
    // is exact; lane 7 zero.
    DENDSUM_AVX512_TARGET static __m512i Load(double time, const Row_stats& stats)
    {
        const __m256 statistics = _mm256_maskz_loadu_ps(0x3F, &stats);
        return _mm512_alignr_epi64(_mm512_castpd_si512(_mm512_cvtps_pd(statistics)),
                                   _mm512_castpd_si512(_mm512_set1_pd(time)), 7);
    }

    DENDSUM_AVX512_TARGET static __m512i Round(__m512i bits, bool& usual)
    {
        __mmask8 usual_lanes;
        const __m512i thousandths = Thousandths_of_lanes<Avx512_ops>(bits, usual_lanes);
        usual = usual_lanes == 0xFF;
        return thousandths;
    }

    DENDSUM_AVX512_TARGET static __m512i Digits_of(__m512i thousandths)
    {
        return Eight_digits_of_lanes<Avx512_ops>(thousandths);
    }

    // Up to 64 bytes past the end are written.
    DENDSUM_AVX512_TARGET static char* Place(char* at, __m512i bits, __m512i digits)
    {
        const std::uint64_t negative = _mm512_cmplt_epi64_mask(bits, _mm512_setzero_si512());
        // A whole digit is written from the first one that is not zero on,
        // and the last three (two after a sign) always: seven characters at
        // least. The decimals are always written.
        const std::uint64_t zeros = _mm512_cmpeq_epi8_mask(digits, _mm512_set1_epi8('0'));
        std::uint64_t wanted = (~zeros & 0x0707070707070707ULL) | 0xF8F8F8F8F8F8F8F8ULL |
                               _pdep_u64(~negative, 0x0404040404040404ULL);
        wanted |= (wanted << 1) & 0xFEFEFEFEFEFEFEFEULL;
        wanted |= (wanted << 2) & 0xFCFCFCFCFCFCFCFCULL;
        const std::uint64_t first_mask = Half_mask(wanted, negative, ~std::uint64_t{0}) | first_half_bytes;
        const std::uint64_t second_mask = Half_mask(wanted >> 32, negative >> 4, (std::uint64_t{1} << 48) - 1) |
                                          second_half_bytes;
        const __m512i text = _mm512_load_si512(slot_text.text);
        const __mmask64 digit_places = Four_slots(digit_bits);
        const __m512i first_half = _mm512_maskz_compress_epi8(
            first_mask,
            _mm512_mask_permutexvar_epi8(text, digit_places, _mm512_load_si512(first_half_index.index), digits));
        const __m512i second_half = _mm512_maskz_compress_epi8(
            second_mask,
            _mm512_mask_permutexvar_epi8(text, digit_places, _mm512_load_si512(second_half_index.index), digits));
        _mm512_storeu_si512(at, first_half);
        at += _mm_popcnt_u64(first_mask);
        _mm512_storeu_si512(at, second_half);
        return at + _mm_popcnt_u64(second_mask);
    }
};

static_assert(usual_line_slack >= 64, "a line's second half is stored as 64 bytes");

}  // namespace

DENDSUM_AVX512_TARGET char* Write_usual_lines_avx512(char* at, const double* times, const Row_stats* stats, int count,
                                                     int& written)
{
    return Write_usual_lines<Avx512_kernel>(at, times, stats, count, written);
}

#endif
