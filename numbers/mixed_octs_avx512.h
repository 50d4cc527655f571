// AVX-512's own: short words of mixed forms eight at a time in one 512-bit
// register, their digits moved into place by one compress and one expand.
// Included by numbers/read_avx512.cpp inside its namespace after
// numbers/quads_avx2.h, whose Load_quad it uses, and before the generic
// headers, as numbers/generic/parse_quads.h's Mixed_short_words. It gives
// oct_words, Oct_mantissas and Mixed_words.

inline constexpr int oct_words = 8;

// The words of an oct whose lengths are one to eight and whose eight bytes
// from the start lie within the line, of the words in the mask.
WORD_TARGET __mmask8 Short_words_with_room(__m256i starts, __m256i lengths, std::size_t size, __mmask8 words)
{
    if (size < longest_short_word) {
        return 0;
    }
    const std::size_t last = size - longest_short_word;
    const std::size_t reach = last > 0xFFFFFFFFu ? 0xFFFFFFFFu : last;
    const __mmask8 room = _mm256_mask_cmple_epu32_mask(words, starts, _mm256_set1_epi32(static_cast<int>(reach)));
    return _mm256_mask_cmple_epu32_mask(room, _mm256_sub_epi32(lengths, _mm256_set1_epi32(1)), _mm256_set1_epi32(7));
}

// The first eight offsets, or the first four and zeros where there are
// fewer than eight. Plain loads: a masked one waits much longer here.
WORD_TARGET __m256i Offsets(const std::uint32_t* offsets, int available)
{
    return available >= oct_words ? _mm256_loadu_si256(reinterpret_cast<const __m256i*>(offsets))
                                  : _mm256_zextsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(offsets)));
}

// The first four of eight values, or all eight.
WORD_TARGET void Store_values(double* values, __m512d eight, bool all)
{
    if (all) {
        _mm512_storeu_pd(values, eight);
    } else {
        _mm256_storeu_pd(values, _mm512_castpd512_pd256(eight));
    }
}

// The integers of eight numbers of at most eight digits, one digit a byte,
// right-aligned in each 64-bit place with the most significant digit in the
// lowest byte, as doubles.
WORD_TARGET __m512d Oct_mantissas(__m512i digits)
{
    const __m512i pairs = _mm512_maddubs_epi16(digits, _mm512_set1_epi16(0x010A));
    const __m512i fours = _mm512_madd_epi16(pairs, _mm512_set1_epi32(0x00010064));
    const __m512i eights =
        _mm512_add_epi64(_mm512_mul_epu32(fours, _mm512_set1_epi64(10000)), _mm512_srli_epi64(fours, 32));
    // Below 2^52, an integer becomes a double by taking it as the mantissa of 2^52.
    const __m512d two_to_52 = _mm512_set1_pd(4503599627370496.0);
    return _mm512_sub_pd(_mm512_castsi512_pd(_mm512_or_si512(eights, _mm512_castpd_si512(two_to_52))), two_to_52);
}

// Up to eight words of at most eight characters each, a sign included, from
// the eight bytes at each word's start, one word to a 64-bit place: an
// optional sign, digits with at most one point, at least one digit. All
// eight when there are eight and all are of that form, else the first four
// when those are; returns how many it converted (8, 4 or 0, with nothing
// stored). available is at least four.
WORD_TARGET int Mixed_words(const char* data, std::size_t size, const std::uint32_t* begins, const std::uint32_t* ends,
                            int available, double* values)
{
    const __mmask8 present = available >= oct_words ? 0xFF : 0x0F;
    const __m256i starts = Offsets(begins, available);
    const __m256i lengths32 = _mm256_sub_epi32(Offsets(ends, available), starts);
    const __mmask8 fitting = Short_words_with_room(starts, lengths32, size, present);
    if ((fitting & 0x0F) != 0x0F) {
        return 0;
    }
    __mmask8 taken = fitting == 0xFF ? 0xFF : 0x0F;
    // Eight loads take less time than a gather.
    const __m256i first_four = Load_quad(data + begins[0], data + begins[1], data + begins[2], data + begins[3]);
    const __m512i bytes =
        taken == 0xFF
            ? _mm512_inserti64x4(_mm512_castsi256_si512(first_four),
                                 Load_quad(data + begins[4], data + begins[5], data + begins[6], data + begins[7]), 1)
            : _mm512_zextsi256_si512(first_four);
    // The words not taken have length 0, and so no byte within the word.
    const __m512i lengths = _mm512_maskz_cvtepu32_epi64(taken, lengths32);
    const __m512i place = _mm512_set1_epi64(0x0706050403020100LL);
    const __m512i length_bytes =
        _mm512_shuffle_epi8(lengths, _mm512_set4_epi64(0x0808080808080808LL, 0, 0x0808080808080808LL, 0));
    const __mmask64 in_word = _mm512_cmplt_epu8_mask(place, length_bytes);
    const __m512i digit_values = _mm512_sub_epi8(bytes, _mm512_set1_epi8('0'));
    const __mmask64 digits = _mm512_mask_cmple_epu8_mask(in_word, digit_values, _mm512_set1_epi8(9));
    if (digits == in_word) {
        // Words of digits alone, as counts are written: each moves to the
        // top of its place, zeros coming in below as leading zeros, and no
        // sign, point or division is needed.
        const __m512i shifts = _mm512_sub_epi64(_mm512_set1_epi64(64), _mm512_slli_epi64(lengths, 3));
        Store_values(values, Oct_mantissas(_mm512_sllv_epi64(digit_values, shifts)), taken == 0xFF);
        return taken == 0xFF ? oct_words : quad_words;
    }
    const __mmask64 first_bytes = 0x0101010101010101ULL;
    const __mmask64 minus = _mm512_mask_cmpeq_epi8_mask(in_word & first_bytes, bytes, _mm512_set1_epi8('-'));
    const __mmask64 plus = _mm512_mask_cmpeq_epi8_mask(in_word & first_bytes, bytes, _mm512_set1_epi8('+'));
    const __mmask64 points = _mm512_mask_cmpeq_epi8_mask(in_word, bytes, _mm512_set1_epi8('.'));
    const __m512i zero = _mm512_setzero_si512();
    const __m512i ones = _mm512_set1_epi8(1);
    // Per word: how many points, where the point is, how many digits.
    const __m512i point_count = _mm512_sad_epu8(_mm512_maskz_mov_epi8(points, ones), zero);
    const __m512i point_place = _mm512_sad_epu8(_mm512_maskz_mov_epi8(points, place), zero);
    const __m512i digit_count = _mm512_sad_epu8(_mm512_maskz_mov_epi8(digits, ones), zero);
    // A word with another byte has a byte of in_word in none of the masks.
    const __mmask64 other_bytes = in_word & ~(digits | points | minus | plus);
    const __mmask8 other_words = _mm512_test_epi64_mask(_mm512_maskz_mov_epi8(other_bytes, ones), ones);
    const __mmask8 bad =
        static_cast<__mmask8>((other_words | _mm512_cmpgt_epu64_mask(point_count, _mm512_set1_epi64(1)) |
                               _mm512_cmpeq_epu64_mask(digit_count, zero)) &
                              taken);
    if ((bad & 0x0F) != 0) {
        return 0;
    }
    if (bad != 0) {
        taken = 0x0F;
    }
    // Each word's digits, in order, right-aligned in its place: the digits
    // of all eight packed together, then spread to the top digit_count
    // bytes of each place, zeros below.
    const __mmask64 digit_places = _mm512_movepi8_mask(_mm512_sllv_epi64(
        _mm512_set1_epi64(-1), _mm512_sub_epi64(_mm512_set1_epi64(64), _mm512_slli_epi64(digit_count, 3))));
    const __m512i right_aligned =
        _mm512_maskz_expand_epi8(digit_places, _mm512_maskz_compress_epi8(digits, digit_values));
    const __m512d mantissas = Oct_mantissas(right_aligned);
    // Decimals: the digits after the point, length - 1 - point place.
    const __m512i decimals = _mm512_maskz_sub_epi64(_mm512_cmpeq_epu64_mask(point_count, _mm512_set1_epi64(1)),
                                                    _mm512_sub_epi64(lengths, _mm512_set1_epi64(1)), point_place);
    // Whole numbers need no division, which takes longer than the rest.
    const __m512d powers = _mm512_setr_pd(1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7);
    const __m512d magnitudes = _mm512_test_epi64_mask(decimals, decimals) == 0
                                   ? mantissas
                                   : _mm512_div_pd(mantissas, _mm512_permutexvar_pd(decimals, powers));
    const __m512i sign_bits = _mm512_slli_epi64(_mm512_maskz_mov_epi8(minus, ones), 63);
    Store_values(values, _mm512_castsi512_pd(_mm512_xor_si512(_mm512_castpd_si512(magnitudes), sign_bits)),
                 taken == 0xFF);
    return taken == 0xFF ? oct_words : quad_words;
}
