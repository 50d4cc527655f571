// AVX-512's own: the spaced stretch eight words at a time, with the layout
// of eight words of one form one space apart. Included by
// numbers/read_avx512.cpp inside its namespace after
// numbers/mixed_octs_avx512.h, whose oct_words and Oct_mantissas it uses.
// It gives Spaced_octs.

// Eight words of one form written one space apart span at most 72 bytes:
// the bytes from the first word on are checked against this pattern as 64
// from the first and 64 from the ninth (of which only the last eight count),
// and one permutation of the two moves every digit into place.
inline constexpr int oct_span = 72;

struct Oct_layout {
    alignas(64) unsigned char expected[2][64];
    alignas(64) unsigned char largest[2][64];
    // Byte 8k + m takes digit m of word k, right-aligned: its place among
    // the 64 bytes from the first and then the 64 from the ninth.
    alignas(64) unsigned char digit_from[64];
    std::uint64_t digit_bytes;  // the bytes of digit_from that take a digit, not a leading zero
};

constexpr Oct_layout Make_oct_layout(const Word_form& form)
{
    Oct_layout layout{};
    for (int b = 0; b < 64; ++b) {
        Set_layout_byte(form, oct_words, b, layout.expected[0][b], layout.largest[0][b]);
        // The bytes from the ninth on that the first 64 cover too are not checked again.
        if (b < 56) {
            layout.largest[1][b] = 0xFF;
        } else {
            Set_layout_byte(form, oct_words, 8 + b, layout.expected[1][b], layout.largest[1][b]);
        }
    }
    const int stride = form.length + 1;
    for (int k = 0; k < oct_words; ++k) {
        for (int m = 0; m < 8; ++m) {
            const unsigned char from = form.digit_from[m];
            if (from != 0x80) {
                const int position = k * stride + from;
                layout.digit_from[8 * k + m] = static_cast<unsigned char>(position < 64 ? position : position + 56);
                layout.digit_bytes |= std::uint64_t{1} << (8 * k + m);
            }
        }
    }
    return layout;
}

struct Oct_layouts {
    Oct_layout layouts[longest_short_word * point_places];
};

constexpr Oct_layouts Make_oct_layouts()
{
    Oct_layouts table{};
    for (int f = 0; f < longest_short_word * point_places; ++f) {
        table.layouts[f] = Make_oct_layout(word_forms.forms[f]);
    }
    return table;
}

inline constexpr Oct_layouts oct_layouts = Make_oct_layouts();

// Spaced_quads eight words at a time: converts words from the word at
// offset begin on for as long as eight at a time are plain decimals of the
// given form without a sign, each followed by a single space, and the line
// holds 72 bytes from the first. Returns how many words it converted, a
// multiple of eight.
WORD_TARGET int Spaced_octs(const char* data, std::size_t size, std::size_t begin, int count, double* values,
                            int form_index)
{
    const Oct_layout& layout = oct_layouts.layouts[form_index];
    const std::size_t stride = static_cast<std::size_t>(word_forms.forms[form_index].length) + 1;
    const __m512i expected_low = _mm512_load_si512(layout.expected[0]);
    const __m512i expected_high = _mm512_load_si512(layout.expected[1]);
    const __m512i largest_low = _mm512_load_si512(layout.largest[0]);
    const __m512i largest_high = _mm512_load_si512(layout.largest[1]);
    const __m512i digit_from = _mm512_load_si512(layout.digit_from);
    const __mmask64 digit_bytes = layout.digit_bytes;
    const __m512d divisor = _mm512_set1_pd(exact_powers_of_ten[word_forms.forms[form_index].decimals]);
    int i = 0;
    std::size_t at = begin;
    for (; i + 7 < count && at + oct_span <= size; i += oct_words, at += oct_words * stride) {
        // Each byte less its expected one: a digit's value where a digit is.
        const __m512i low = _mm512_xor_si512(_mm512_loadu_si512(data + at), expected_low);
        const __m512i high = _mm512_xor_si512(_mm512_loadu_si512(data + at + 8), expected_high);
        if ((_mm512_cmpgt_epu8_mask(low, largest_low) | _mm512_cmpgt_epu8_mask(high, largest_high)) != 0) {
            break;
        }
        const __m512i digits = _mm512_maskz_permutex2var_epi8(digit_bytes, low, digit_from, high);
        _mm512_storeu_pd(values + i, _mm512_div_pd(Oct_mantissas(digits), divisor));
    }
    return i;
}
