// AVX-512's own: the shaped quads with one word to each 128-bit lane of a
// register, two quads at a time when all eight shapes are in the cache, and
// runs of one shape one word a lane. Included by numbers/read_avx512.cpp
// inside its namespace after numbers/quads_avx2.h, whose Sixteen_bytes_each,
// Shaped_magnitudes and Pattern_of it uses, and after its Ten_to_the_eight
// (the exact powers of ten of eight places, 0 to 22); before the generic
// headers, as the primitives Shaped_words of
// numbers/generic/parse_quads.h and Run_reading_of, Load_run_words, Fits_run
// and Run_values of shaped_quads.h.

// Four 16-byte pieces, one to each 128-bit lane of a register.
WORD_TARGET __m512i Four_lanes(const void* first, const void* second, const void* third, const void* fourth)
{
    const __m256i low = _mm256_loadu2_m128i(static_cast<const __m128i*>(second), static_cast<const __m128i*>(first));
    const __m256i high = _mm256_loadu2_m128i(static_cast<const __m128i*>(fourth), static_cast<const __m128i*>(third));
    return _mm512_inserti64x4(_mm512_castsi256_si512(low), high, 1);
}

// Byte_classes for four words at once, the 16 bytes from each in a lane of
// bytes, their lengths in the 32-bit places of lengths.
WORD_TARGET __m512i Lane_classes(__m512i bytes, __m128i lengths)
{
    const __m512i by_low = _mm512_broadcast_i32x4(_mm_setr_epi8(1, 1, 1, 1, 1, 1 | 4, 1, 1, 1, 1, 0, 8, 0, 16, 2, 0));
    const __m512i by_high =
        _mm512_broadcast_i32x4(_mm_setr_epi8(0, 0, 2 | 8 | 16, 1, 4, 0, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0));
    const __m512i nibble = _mm512_set1_epi8(0x0F);
    const __m512i low = _mm512_shuffle_epi8(by_low, _mm512_and_si512(bytes, nibble));
    const __m512i high = _mm512_shuffle_epi8(by_high, _mm512_and_si512(_mm512_srli_epi16(bytes, 4), nibble));
    // Every byte of lane k gets byte 4k of lengths, the low byte of word k's length.
    const __m512i length_bytes = _mm512_permutexvar_epi8(
        _mm512_setr_epi32(0, 0, 0, 0, 0x04040404, 0x04040404, 0x04040404, 0x04040404, 0x08080808, 0x08080808,
                          0x08080808, 0x08080808, 0x0C0C0C0C, 0x0C0C0C0C, 0x0C0C0C0C, 0x0C0C0C0C),
        _mm512_zextsi128_si512(lengths));
    const __m512i place = _mm512_broadcast_i32x4(_mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15));
    const __mmask64 in_word = _mm512_cmplt_epu8_mask(place, length_bytes);
    return _mm512_mask_mov_epi8(_mm512_set1_epi8(static_cast<char>(past_word_class)), in_word,
                                _mm512_and_si512(low, high));
}

// Eight_digit_numbers for four lanes.
WORD_TARGET __m512i Lane_eight_digit_numbers(__m512i digits)
{
    const __m512i pairs = _mm512_maddubs_epi16(digits, _mm512_set1_epi16(0x010A));
    const __m512i fours = _mm512_madd_epi16(pairs, _mm512_set1_epi32(0x00010064));
    return _mm512_madd_epi16(_mm512_packus_epi32(fours, fours), _mm512_set1_epi32(0x00012710));
}

// How to read four words of the forms Learn_shape describes, one to a lane,
// in 64-bit places for the powers and signs.
struct Lane_reading {
    __m512i mantissa_gather;
    __m512i exponent_gather;
    __m256i powers;          // minus the digits after each point
    __m256i exponent_signs;  // -1 for a negative exponent, else 0
    __m256i sign_bits;
};

// The mantissas (in the first 64-bit place of each lane) and the exponents'
// digits as numbers (in the second) of four words from their 16 bytes each,
// one word a lane, as Lane_shaped_values reads them.
[[gnu::always_inline]] inline WORD_TARGET __m512i Lane_numbers(__m512i bytes, __m512i mantissa_gather,
                                                               __m512i exponent_gather)
{
    const __m512i digits = _mm512_sub_epi8(bytes, _mm512_set1_epi8('0'));
    const __m512i halves = Lane_eight_digit_numbers(_mm512_shuffle_epi8(digits, mantissa_gather));
    const __m512i mantissas =
        _mm512_add_epi64(_mm512_mul_epu32(halves, _mm512_set1_epi64(100000000)), _mm512_srli_epi64(halves, 32));
    const __m512i exponents =
        _mm512_srli_epi64(Lane_eight_digit_numbers(_mm512_shuffle_epi8(digits, exponent_gather)), 32);
    return _mm512_mask_blend_epi64(0xAA, mantissas, _mm512_bslli_epi128(exponents, 8));
}

// The four words from begins on: their lengths, their 16 bytes each, one
// word a lane, and their classes.
struct Lane_quad {
    __m512i bytes;
    __m512i classes;
};

WORD_TARGET Lane_quad Quad_in_lanes(const char* data, const std::uint32_t* begins, const std::uint32_t* ends)
{
    const __m128i lengths = _mm_sub_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(ends)),
                                          _mm_loadu_si128(reinterpret_cast<const __m128i*>(begins)));
    const __m512i bytes = Four_lanes(data + begins[0], data + begins[1], data + begins[2], data + begins[3]);
    return Lane_quad{bytes, Lane_classes(bytes, lengths)};
}

// The four shapes' mantissa gathers and exponent gathers, one shape a lane.
WORD_TARGET __m512i Mantissa_gathers(const Word_shape* const shapes[quad_words])
{
    return Four_lanes(shapes[0]->gather, shapes[1]->gather, shapes[2]->gather, shapes[3]->gather);
}

WORD_TARGET __m512i Exponent_gathers(const Word_shape* const shapes[quad_words])
{
    return Four_lanes(shapes[0]->gather + 16, shapes[1]->gather + 16, shapes[2]->gather + 16, shapes[3]->gather + 16);
}

// The four shapes' terms, one shape a lane: its power in the lane's first
// 64-bit place, its flags in the second.
WORD_TARGET __m512i Shape_terms(const Word_shape* const shapes[quad_words])
{
    return Four_lanes(shapes[0]->terms, shapes[1]->terms, shapes[2]->terms, shapes[3]->terms);
}

// The slots of the four words whose classes are in the lanes of classes,
// into shapes: whether all four hold those classes.
WORD_TARGET bool Cached_shapes(__m512i classes, Shape_cache& cache, const Word_shape* shapes[quad_words])
{
    alignas(64) std::uint64_t class_words[2 * quad_words];
    _mm512_store_si512(class_words, classes);
    for (std::size_t k = 0; k < quad_words; ++k) {
        shapes[k] = &cache.shapes[Shape_slot(class_words[2 * k], class_words[2 * k + 1])];
    }
    const __m512i cached = Four_lanes(shapes[0]->classes, shapes[1]->classes, shapes[2]->classes, shapes[3]->classes);
    return _mm512_cmpneq_epi8_mask(classes, cached) == 0;
}

// Shaped_values for four words from their 16 bytes each, one word a lane.
[[gnu::always_inline]] inline WORD_TARGET bool Lane_shaped_values(__m512i bytes, const Lane_reading& reading,
                                                                  double* values)
{
    // The mantissas to the low half, the exponents to the high one.
    const __m512i both =
        _mm512_permutexvar_epi64(_mm512_setr_epi64(0, 2, 4, 6, 1, 3, 5, 7),
                                 Lane_numbers(bytes, reading.mantissa_gather, reading.exponent_gather));
    return Shaped_magnitudes(_mm512_castsi512_si256(both), _mm512_extracti64x4_epi64(both, 1), reading.powers,
                             reading.exponent_signs, reading.sign_bits, values);
}

// Shaped_quad with the four words in the lanes of one register: classified
// at once, their shapes looked up in the cache and checked against it at
// once: how many words it converted, 4 or 0, or shapes_to_learn when a shape
// is not in the cache, for Shaped_quad to learn it.
WORD_TARGET int Lane_shaped_quad(const char* data, std::size_t size, const std::uint32_t* begins,
                                 const std::uint32_t* ends, Shape_cache& cache, double* values,
                                 const Word_shape*& common)
{
    if (!Sixteen_bytes_each(size, begins, ends)) {
        return 0;
    }
    const Lane_quad quad = Quad_in_lanes(data, begins, ends);
    const Word_shape* shapes[quad_words];
    if (!Cached_shapes(quad.classes, cache, shapes)) {
        return shapes_to_learn;
    }
    // The four shapes' powers in the even 64-bit places, their flags in the odd ones.
    const __m512i terms = Shape_terms(shapes);
    const __m256i flags =
        _mm512_castsi512_si256(_mm512_permutexvar_epi64(_mm512_setr_epi64(1, 3, 5, 7, 1, 3, 5, 7), terms));
    if (_mm256_test_epi64_mask(flags, _mm256_set1_epi64x(unusable_term)) != 0) {
        return 0;
    }
    const Lane_reading reading{
        Mantissa_gathers(shapes), Exponent_gathers(shapes),
        _mm512_castsi512_si256(_mm512_permutexvar_epi64(_mm512_setr_epi64(0, 2, 4, 6, 0, 2, 4, 6), terms)),
        _mm256_sub_epi64(_mm256_setzero_si256(), _mm256_and_si256(flags, _mm256_set1_epi64x(negative_exponent_term))),
        _mm256_and_si256(flags, _mm256_set1_epi64x(std::numeric_limits<std::int64_t>::min()))};
    if (!Lane_shaped_values(quad.bytes, reading, values)) {
        return 0;
    }
    const bool one_shape = shapes[0] == shapes[3] && shapes[1] == shapes[3] && shapes[2] == shapes[3];
    common = one_shape ? shapes[3] : nullptr;
    return quad_words;
}

// Shaped_magnitudes for eight words, in the 64-bit places of 512-bit
// registers: the same operations on each word, so the same values.
[[gnu::always_inline]] inline WORD_TARGET bool Shaped_magnitudes_eight(__m512i mantissas, __m512i exponents,
                                                                       __m512i word_powers, __m512i exponent_signs,
                                                                       __m512i sign_bits, double* values)
{
    const __m512i signed_exponents = _mm512_sub_epi64(_mm512_xor_si512(exponents, exponent_signs), exponent_signs);
    const __m512i zero = _mm512_setzero_si512();
    // Any power of a zero mantissa is 0.
    const __m512i powers =
        _mm512_maskz_add_epi64(_mm512_cmpneq_epi64_mask(mantissas, zero), word_powers, signed_exponents);
    const __mmask8 out_of_reach = _mm512_cmpgt_epu64_mask(mantissas, _mm512_set1_epi64((std::int64_t{1} << 52) - 1)) |
                                  _mm512_cmpgt_epi64_mask(powers, _mm512_set1_epi64(22)) |
                                  _mm512_cmplt_epi64_mask(powers, _mm512_set1_epi64(-22));
    if (out_of_reach != 0) {
        return false;
    }
    const __m512d two_to_52 = _mm512_set1_pd(4503599627370496.0);
    __m512d magnitudes =
        _mm512_sub_pd(_mm512_castsi512_pd(_mm512_or_si512(mantissas, _mm512_castpd_si512(two_to_52))), two_to_52);
    // Ten to the power 0 where a word's power is not of the sign: a
    // multiplication or a division by 1, which is exact.
    const __mmask8 positive = _mm512_cmpgt_epi64_mask(powers, zero);
    if (positive != 0) {
        magnitudes = _mm512_mul_pd(magnitudes, Ten_to_the_eight(_mm512_maskz_mov_epi64(positive, powers)));
    }
    const __mmask8 negative = _mm512_cmplt_epi64_mask(powers, zero);
    if (negative != 0) {
        magnitudes = _mm512_div_pd(magnitudes, Ten_to_the_eight(_mm512_maskz_sub_epi64(negative, zero, powers)));
    }
    _mm512_storeu_pd(values, _mm512_castsi512_pd(_mm512_xor_si512(_mm512_castpd_si512(magnitudes), sign_bits)));
    return true;
}

// Lane_shaped_quad for eight words at once, two quads whose shapes are all
// in the cache and usable and whose values need one rounding each: both
// quads' shapes are looked up before either's values are worked out, and
// the values of all eight are worked out side by side. Where the two quads
// are not all that, the first is read by Lane_shaped_quad. Returns how many
// words it converted: 8, 4 or 0; or shapes_to_learn, as Lane_shaped_quad.
WORD_TARGET int Lane_shaped_words(const char* data, std::size_t size, const std::uint32_t* begins,
                                  const std::uint32_t* ends, int available, Shape_cache& cache, double* values,
                                  const Word_shape*& common)
{
    const auto first_quad = [&] { return Lane_shaped_quad(data, size, begins, ends, cache, values, common); };
    if (available < 2 * quad_words || !Sixteen_bytes_each(size, begins, ends) ||
        !Sixteen_bytes_each(size, begins + quad_words, ends + quad_words)) {
        return first_quad();
    }
    const Lane_quad low = Quad_in_lanes(data, begins, ends);
    const Lane_quad high = Quad_in_lanes(data, begins + quad_words, ends + quad_words);
    const Word_shape* shapes[2 * quad_words];
    const Word_shape** const high_shapes = shapes + quad_words;
    // Both quads' look-ups come first; no branch waits between them.
    const bool low_cached = Cached_shapes(low.classes, cache, shapes);
    const bool high_cached = Cached_shapes(high.classes, cache, high_shapes);
    if (!(low_cached && high_cached)) {
        return first_quad();
    }
    // The eight shapes' powers and flags, in the order of the words.
    const __m512i low_terms = Shape_terms(shapes);
    const __m512i high_terms = Shape_terms(high_shapes);
    const __m512i even = _mm512_setr_epi64(0, 2, 4, 6, 8, 10, 12, 14);
    const __m512i odd = _mm512_setr_epi64(1, 3, 5, 7, 9, 11, 13, 15);
    const __m512i flags = _mm512_permutex2var_epi64(low_terms, odd, high_terms);
    if (_mm512_test_epi64_mask(flags, _mm512_set1_epi64(unusable_term)) != 0) {
        return first_quad();
    }
    const __m512i low_numbers = Lane_numbers(low.bytes, Mantissa_gathers(shapes), Exponent_gathers(shapes));
    const __m512i high_numbers = Lane_numbers(high.bytes, Mantissa_gathers(high_shapes), Exponent_gathers(high_shapes));
    if (!Shaped_magnitudes_eight(_mm512_permutex2var_epi64(low_numbers, even, high_numbers),
                                 _mm512_permutex2var_epi64(low_numbers, odd, high_numbers),
                                 _mm512_permutex2var_epi64(low_terms, even, high_terms),
                                 _mm512_sub_epi64(_mm512_setzero_si512(),
                                                  _mm512_and_si512(flags, _mm512_set1_epi64(negative_exponent_term))),
                                 _mm512_and_si512(flags, _mm512_set1_epi64(std::numeric_limits<std::int64_t>::min())),
                                 values)) {
        return first_quad();
    }
    const bool one_shape = shapes[4] == shapes[7] && shapes[5] == shapes[7] && shapes[6] == shapes[7];
    common = one_shape ? shapes[7] : nullptr;
    return 2 * quad_words;
}

// A run of one shape, numbers/generic/shaped_quads.h's Run_reading: the
// pattern of the shape's words and its reading, one word to a lane.
struct Run_reading {
    __m512i expected;
    __m512i largest;
    Lane_reading reading;
};

[[gnu::always_inline]] inline WORD_TARGET Run_reading Run_reading_of(const Word_shape& shape, const char* sample)
{
    const Shape_pattern pattern = Pattern_of(shape, sample);
    return Run_reading{
        _mm512_broadcast_i32x4(pattern.expected), _mm512_broadcast_i32x4(pattern.largest),
        Lane_reading{_mm512_broadcast_i32x4(_mm_load_si128(reinterpret_cast<const __m128i*>(shape.gather))),
                     _mm512_broadcast_i32x4(_mm_load_si128(reinterpret_cast<const __m128i*>(shape.gather + 16))),
                     _mm256_set1_epi64x(shape.quad_power), _mm256_set1_epi64x(shape.exponent_sign),
                     _mm256_set1_epi64x(shape.sign_bit)}};
}

// The 16 bytes of each of four words of a run, one word a lane.
struct Run_words {
    __m512i bytes;
};

[[gnu::always_inline]] inline WORD_TARGET Run_words Load_run_words(const char* data, const std::uint32_t* begins)
{
    return Run_words{Four_lanes(data + begins[0], data + begins[1], data + begins[2], data + begins[3])};
}

[[gnu::always_inline]] inline WORD_TARGET bool Fits_run(const Run_words& words, const Run_reading& run)
{
    return _mm512_cmpgt_epu8_mask(_mm512_xor_si512(words.bytes, run.expected), run.largest) == 0;
}

[[gnu::always_inline]] inline WORD_TARGET bool Run_values(const Run_words& words, const Run_reading& run,
                                                          double* values)
{
    return Lane_shaped_values(words.bytes, run.reading, values);
}
