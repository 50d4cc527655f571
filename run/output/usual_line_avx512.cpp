// AVX-512's own layout of the usual record line: the seven fields as the
// lanes of one vector are rounded to thousandths and turned into digits as
// the other versions do it, then laid out in slots of sixteen bytes, whose
// wanted bytes one compress per half of the line packs together.
#if defined(__x86_64__)

#include <cstddef>
#include <cstdint>

#include "processor/intrinsics.h"
#include "processor/processor.h"
#include "run/output/usual_line.h"

#define DENDSUM_LINE_TARGET DENDSUM_AVX512_TARGET
#include "run/output/generic/usual_lines.h"

namespace {

static_assert(sizeof(Row_stats) == 6 * sizeof(float), "the six statistics are loaded as one vector");

// The magnitude of each lane, a double, in thousandths, rounded to the
// nearest with a tie to even as printf rounds the exact binary value: the
// mantissa times 1000, shifted right by the exponent. usual has the lanes
// below 10^8 thousandths, which excludes NaNs and infinities.
DENDSUM_AVX512_TARGET __m512i Thousandths_of_lanes(__m512i bits, __mmask8& usual)
{
    const __m512i one = _mm512_set1_epi64(1);
    const __m512i exponent = _mm512_and_si512(_mm512_srli_epi64(bits, 52), _mm512_set1_epi64(0x7FF));
    // The value is mantissa / 2^shift.
    const __m512i shift = _mm512_sub_epi64(_mm512_set1_epi64(1075), exponent);
    const __m512i mantissa = _mm512_or_si512(_mm512_and_si512(bits, _mm512_set1_epi64((std::int64_t{1} << 52) - 1)),
                                             _mm512_set1_epi64(std::int64_t{1} << 52));
    // Times 1024 - 16 - 8: the 64-bit multiplication is not in the set.
    const __m512i scaled =
        _mm512_sub_epi64(_mm512_slli_epi64(mantissa, 10),
                         _mm512_add_epi64(_mm512_slli_epi64(mantissa, 4), _mm512_slli_epi64(mantissa, 3)));
    const __m512i truncated = _mm512_srlv_epi64(scaled, shift);
    const __m512i rest = _mm512_sub_epi64(scaled, _mm512_sllv_epi64(truncated, shift));
    const __m512i half = _mm512_sllv_epi64(one, _mm512_sub_epi64(shift, one));
    const __mmask8 up = _mm512_cmpgt_epu64_mask(rest, half) |
                        (_mm512_cmpeq_epu64_mask(rest, half) & _mm512_test_epi64_mask(truncated, one));
    // Below 2^-11 (a shift of 64 or more, zero and subnormals among them) a
    // value is less than half a thousandth.
    const __mmask8 rounded = _mm512_cmpge_epi64_mask(exponent, _mm512_set1_epi64(1075 - 63));
    const __m512i thousandths = _mm512_maskz_mov_epi64(rounded, _mm512_mask_add_epi64(truncated, up, truncated, one));
    // At 2^17 or more the shift could be too small for the product; such a
    // value has more than eight digits of thousandths anyway.
    usual = _mm512_cmple_epi64_mask(exponent, _mm512_set1_epi64(1023 + 16)) &
            _mm512_cmplt_epi64_mask(thousandths, _mm512_set1_epi64(static_cast<std::int64_t>(below_eight_digits)));
    return thousandths;
}

// The eight decimal digits of each lane (below 10^8), zeros in front, as its
// eight bytes in memory order, as Eight_digits makes them: the halves of
// four digits, then two, then one.
DENDSUM_AVX512_TARGET __m512i Eight_digits_of_lanes(__m512i n)
{
    // n / 10000 as (n * ceil(2^45 / 10000)) >> 45, exact below 2^32.
    const __m512i high = _mm512_srli_epi64(_mm512_mul_epu32(n, _mm512_set1_epi64(3518437209)), 45);
    const __m512i low = _mm512_sub_epi64(n, _mm512_mul_epu32(high, _mm512_set1_epi64(10000)));
    __m512i digits = _mm512_or_si512(high, _mm512_slli_epi64(low, 32));
    const __m512i hundreds = _mm512_srli_epi32(_mm512_mullo_epi32(digits, _mm512_set1_epi32(10486)), 20);
    digits = _mm512_or_si512(
        hundreds,
        _mm512_slli_epi32(_mm512_sub_epi32(digits, _mm512_mullo_epi32(hundreds, _mm512_set1_epi32(100))), 16));
    const __m512i tens = _mm512_srli_epi16(_mm512_mullo_epi16(digits, _mm512_set1_epi16(103)), 10);
    digits = _mm512_or_si512(
        tens, _mm512_slli_epi16(_mm512_sub_epi16(digits, _mm512_mullo_epi16(tens, _mm512_set1_epi16(10))), 8));
    return _mm512_or_si512(digits, _mm512_set1_epi8('0'));
}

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
        const __m512i thousandths = Thousandths_of_lanes(bits, usual_lanes);
        usual = usual_lanes == 0xFF;
        return thousandths;
    }

    DENDSUM_AVX512_TARGET static __m512i Digits_of(__m512i thousandths) { return Eight_digits_of_lanes(thousandths); }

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
