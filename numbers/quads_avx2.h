// The AVX2 primitives of the number reader's generic quad readers
// (numbers/generic/shape_cache.h, shaped_quads.h and form_quads.h), built
// by numbers/read_avx2.cpp and, with its own target, numbers/read_avx512.cpp.
// Included inside the kernel's namespace, before the generic headers; the
// includer includes <cstdint>, <cstring>, <limits>, processor/intrinsics.h,
// numbers/decimal_constants.h, numbers/word_forms.h and
// numbers/word_shape.h, and defines WORD_TARGET (a target of at least AVX2
// with BMI and POPCNT) and Ten_to_the(places): the exact powers of ten of
// four places, 0 to 22, in 64-bit places, as doubles. Besides the generic
// headers' primitives it gives the pieces the kernels' own code builds on:
// Fits, Room_from, Load_quad, Quad_mantissas, Quad_reading and
// Shaped_values, Shaped_magnitudes, Shape_pattern and Pattern_of.

// 16 bytes of a line, one word's, in a register.
using Word_bytes = __m128i;

// The eight bytes from each of four words' starts, in the quarters of a register.
using Quad_bytes = __m256i;

[[gnu::always_inline]] inline WORD_TARGET Word_bytes Load_word_bytes(const char* at)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
}

[[gnu::always_inline]] inline WORD_TARGET std::uint64_t Low_eight(Word_bytes bytes)
{
    return static_cast<std::uint64_t>(_mm_cvtsi128_si64(bytes));
}

[[gnu::always_inline]] inline WORD_TARGET std::uint64_t High_eight(Word_bytes bytes)
{
    return static_cast<std::uint64_t>(_mm_extract_epi64(bytes, 1));
}

[[gnu::always_inline]] inline WORD_TARGET bool Same_bytes(Word_bytes bytes, const unsigned char* other)
{
    return _mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_load_si128(reinterpret_cast<const __m128i*>(other)))) == 0xFFFF;
}

[[gnu::always_inline]] inline WORD_TARGET void Store_bytes(unsigned char* to, Word_bytes bytes)
{
    _mm_store_si128(reinterpret_cast<__m128i*>(to), bytes);
}

// The classes of the 16 bytes from a word of length bytes on: a digit is
// 0x30 to 0x39, "+", "-" and "." are 0x2B, 0x2D and 0x2E, "E" and "e" 0x45
// and 0x65; each byte's class is the classes its low nibble allows and its
// high nibble allows.
WORD_TARGET Word_bytes Byte_classes(Word_bytes bytes, int length)
{
    const __m128i by_low = _mm_setr_epi8(1, 1, 1, 1, 1, 1 | 4, 1, 1, 1, 1, 0, 8, 0, 16, 2, 0);
    const __m128i by_high = _mm_setr_epi8(0, 0, 2 | 8 | 16, 1, 4, 0, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    const __m128i nibble = _mm_set1_epi8(0x0F);
    const __m128i low = _mm_shuffle_epi8(by_low, _mm_and_si128(bytes, nibble));
    const __m128i high = _mm_shuffle_epi8(by_high, _mm_and_si128(_mm_srli_epi16(bytes, 4), nibble));
    const __m128i in_word = _mm_cmpgt_epi8(_mm_set1_epi8(static_cast<char>(length)),
                                           _mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15));
    return _mm_blendv_epi8(_mm_set1_epi8(static_cast<char>(past_word_class)), _mm_and_si128(low, high), in_word);
}

// Digits to numbers: pairs of digits, then fours, then eights; each half
// of the result holds its half's two eight-digit numbers in its first two
// 32-bit places.
WORD_TARGET __m256i Eight_digit_numbers(__m256i digits)
{
    const __m256i pairs = _mm256_maddubs_epi16(digits, _mm256_set1_epi16(0x010A));
    const __m256i fours = _mm256_madd_epi16(pairs, _mm256_set1_epi32(0x00010064));
    return _mm256_madd_epi16(_mm256_packus_epi32(fours, fours), _mm256_set1_epi32(0x00012710));
}

// The mantissa of up to 16 digits from its two eight-digit halves.
WORD_TARGET std::uint64_t Mantissa_of(__m128i halves)
{
    return static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm_cvtsi128_si32(halves))) * 100000000 +
           static_cast<std::uint32_t>(_mm_extract_epi32(halves, 1));
}

// A shape's mantissa gather and exponent gather.
struct Shape_gathers {
    __m128i mantissa;
    __m128i exponent;
};

[[gnu::always_inline]] inline WORD_TARGET Shape_gathers Gathers_of(const Word_shape& shape)
{
    return Shape_gathers{_mm_load_si128(reinterpret_cast<const __m128i*>(shape.gather)),
                         _mm_load_si128(reinterpret_cast<const __m128i*>(shape.gather + 16))};
}

// The two words side by side in the halves of a register, converted eight
// digits at a time.
[[gnu::always_inline]] inline WORD_TARGET Pair_numbers Pair_numbers_of(Word_bytes first, Word_bytes second,
                                                                       Shape_gathers first_gathers,
                                                                       Shape_gathers second_gathers)
{
    const __m256i digit_values = _mm256_sub_epi8(_mm256_set_m128i(second, first), _mm256_set1_epi8('0'));
    const __m256i mantissas = Eight_digit_numbers(
        _mm256_shuffle_epi8(digit_values, _mm256_set_m128i(second_gathers.mantissa, first_gathers.mantissa)));
    const __m256i exponents = Eight_digit_numbers(
        _mm256_shuffle_epi8(digit_values, _mm256_set_m128i(second_gathers.exponent, first_gathers.exponent)));
    return Pair_numbers{
        {Mantissa_of(_mm256_castsi256_si128(mantissas)), Mantissa_of(_mm256_extracti128_si256(mantissas, 1))},
        {_mm256_extract_epi32(exponents, 1), _mm256_extract_epi32(exponents, 5)}};
}

WORD_TARGET __m256i Broadcast(const unsigned char* bytes)
{
    return _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(bytes)));
}

// Bitwise, every byte of bytes ^ expected is at most the byte of largest.
WORD_TARGET bool Fits(__m256i bytes, __m256i expected, __m256i largest)
{
    const __m256i differences = _mm256_xor_si256(bytes, expected);
    return _mm256_movemask_epi8(_mm256_cmpeq_epi8(_mm256_max_epu8(differences, largest), largest)) == -1;
}

// The 64-bit places 0 and 2 of each of two registers, as four 64-bit places.
WORD_TARGET __m256i Even_places(__m256i first, __m256i second)
{
    return _mm256_blend_epi32(_mm256_permute4x64_epi64(first, 0x08), _mm256_permute4x64_epi64(second, 0x80), 0xF0);
}

// Each pair of eight-digit halves of Eight_digit_numbers as one number, in
// 64-bit places 0 and 2.
WORD_TARGET __m256i Whole_numbers(__m256i halves)
{
    return _mm256_add_epi64(_mm256_mul_epu32(halves, _mm256_set1_epi64x(100000000)), _mm256_srli_epi64(halves, 32));
}

// How to read four words of the forms Learn_shape describes, two to a
// register, in 64-bit places for the powers and signs.
struct Quad_reading {
    __m256i low_mantissa_gather;  // the first two words'
    __m256i high_mantissa_gather;
    __m256i low_exponent_gather;
    __m256i high_exponent_gather;
    __m256i powers;          // minus the digits after each point
    __m256i exponent_signs;  // -1 for a negative exponent, else 0
    __m256i sign_bits;
};

// The values of four words from their mantissas and their exponents' digits
// as numbers, in 64-bit places, with each word's power (minus the digits
// after its point), exponent sign (-1 for a negative exponent) and sign bit:
// each magnitude its mantissa times ten to its power's positive part,
// divided by ten to its negative part, one of the two by 1 and so exact: the
// one rounding of Exact_value. False, with nothing stored, when a mantissa
// is 2^52 or more (where an integer no longer becomes a double by taking it
// as the mantissa of 2^52) or a nonzero one's power is not within 22 of 0.
[[gnu::always_inline]] inline WORD_TARGET bool Shaped_magnitudes(__m256i mantissas, __m256i exponents,
                                                                 __m256i word_powers, __m256i exponent_signs,
                                                                 __m256i sign_bits, double* values)
{
    const __m256i signed_exponents = _mm256_sub_epi64(_mm256_xor_si256(exponents, exponent_signs), exponent_signs);
    const __m256i zero = _mm256_setzero_si256();
    // Any power of a zero mantissa is 0.
    const __m256i powers =
        _mm256_andnot_si256(_mm256_cmpeq_epi64(mantissas, zero), _mm256_add_epi64(word_powers, signed_exponents));
    const __m256i out_of_reach =
        _mm256_or_si256(_mm256_cmpgt_epi64(mantissas, _mm256_set1_epi64x((std::int64_t{1} << 52) - 1)),
                        _mm256_or_si256(_mm256_cmpgt_epi64(powers, _mm256_set1_epi64x(22)),
                                        _mm256_cmpgt_epi64(_mm256_set1_epi64x(-22), powers)));
    if (_mm256_testz_si256(out_of_reach, out_of_reach) == 0) {
        return false;
    }
    const __m256d two_to_52 = _mm256_set1_pd(4503599627370496.0);
    __m256d magnitudes =
        _mm256_sub_pd(_mm256_castsi256_pd(_mm256_or_si256(mantissas, _mm256_castpd_si256(two_to_52))), two_to_52);
    const __m256i positive = _mm256_cmpgt_epi64(powers, zero);
    if (_mm256_testz_si256(positive, positive) == 0) {
        magnitudes = _mm256_mul_pd(magnitudes, Ten_to_the(_mm256_and_si256(powers, positive)));
    }
    const __m256i negative = _mm256_cmpgt_epi64(zero, powers);
    if (_mm256_testz_si256(negative, negative) == 0) {
        const __m256i places = _mm256_and_si256(_mm256_sub_epi64(zero, powers), negative);
        magnitudes = _mm256_div_pd(magnitudes, Ten_to_the(places));
    }
    _mm256_storeu_pd(values, _mm256_xor_pd(magnitudes, _mm256_castsi256_pd(sign_bits)));
    return true;
}

// The values of four words from their 16 bytes each, two words to a
// register: the mantissas' and the exponents' digits gathered right-aligned
// by one shuffle per two words and converted eight at a time; then as
// Shaped_magnitudes.
[[gnu::always_inline]] inline WORD_TARGET bool Shaped_values(__m256i low, __m256i high, const Quad_reading& reading,
                                                             double* values)
{
    const __m256i low_digits = _mm256_sub_epi8(low, _mm256_set1_epi8('0'));
    const __m256i high_digits = _mm256_sub_epi8(high, _mm256_set1_epi8('0'));
    const __m256i mantissas =
        Even_places(Whole_numbers(Eight_digit_numbers(_mm256_shuffle_epi8(low_digits, reading.low_mantissa_gather))),
                    Whole_numbers(Eight_digit_numbers(_mm256_shuffle_epi8(high_digits, reading.high_mantissa_gather))));
    const __m256i exponents = Even_places(
        _mm256_srli_epi64(Eight_digit_numbers(_mm256_shuffle_epi8(low_digits, reading.low_exponent_gather)), 32),
        _mm256_srli_epi64(Eight_digit_numbers(_mm256_shuffle_epi8(high_digits, reading.high_exponent_gather)), 32));
    return Shaped_magnitudes(mantissas, exponents, reading.powers, reading.exponent_signs, reading.sign_bits, values);
}

// All ones in each 32-bit place of starts that leaves at least bytes bytes
// of the line from it, in one comparison for the four starts; a start is
// below 2^32.
WORD_TARGET __m128i Room_from(__m128i starts, std::size_t size, std::size_t bytes)
{
    if (size < bytes) {
        return _mm_setzero_si128();
    }
    const std::size_t last = size - bytes;
    const __m128i reach = _mm_set1_epi32(static_cast<int>(last > 0xFFFFFFFFu ? 0xFFFFFFFFu : last));
    return _mm_cmpeq_epi32(_mm_max_epu32(starts, reach), reach);
}

// Whether each of the four words from begins on has a length within one to
// 16 and 16 bytes within the line from its start.
WORD_TARGET bool Sixteen_bytes_each(std::size_t size, const std::uint32_t* begins, const std::uint32_t* ends)
{
    const __m128i starts = _mm_loadu_si128(reinterpret_cast<const __m128i*>(begins));
    const __m128i below_length = _mm_sub_epi32(
        _mm_sub_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(ends)), starts), _mm_set1_epi32(1));
    const __m128i up_to_16 = _mm_cmpeq_epi32(_mm_max_epu32(below_length, _mm_set1_epi32(15)), _mm_set1_epi32(15));
    return _mm_movemask_epi8(_mm_and_si128(up_to_16, Room_from(starts, size, 16))) == 0xFFFF;
}

// Whether each of the four words from begins on is length characters long
// and has 16 bytes within the line from its start: the next step of a run of
// one shape.
WORD_TARGET bool Four_of_length(std::size_t size, const std::uint32_t* begins, const std::uint32_t* ends, int length)
{
    const __m128i lengths = _mm_sub_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(ends)),
                                          _mm_loadu_si128(reinterpret_cast<const __m128i*>(begins)));
    return _mm_movemask_epi8(_mm_cmpeq_epi32(lengths, _mm_set1_epi32(length))) == 0xFFFF &&
           Sixteen_bytes_each(size, begins, ends);
}

// What the 16 bytes of each word of a run of one shape are checked against,
// by the rule of Fits, made from the shape and a sample, a word of that
// shape: any digit where the shape has a digit, the sample's byte elsewhere,
// anything past the word.
struct Shape_pattern {
    __m128i expected;
    __m128i largest;
};

WORD_TARGET Shape_pattern Pattern_of(const Word_shape& shape, const char* sample)
{
    const __m128i classes = _mm_load_si128(reinterpret_cast<const __m128i*>(shape.classes));
    const __m128i digit_places = _mm_cmpeq_epi8(classes, _mm_set1_epi8(digit_class));
    const __m128i past_word = _mm_cmpeq_epi8(classes, _mm_set1_epi8(static_cast<char>(past_word_class)));
    const __m128i sample_bytes = _mm_andnot_si128(past_word, _mm_loadu_si128(reinterpret_cast<const __m128i*>(sample)));
    return Shape_pattern{_mm_blendv_epi8(sample_bytes, _mm_set1_epi8('0'), digit_places),
                         _mm_or_si128(past_word, _mm_and_si128(digit_places, _mm_set1_epi8(9)))};
}

// The mantissa gathers (offset 0) or the exponent gathers (16) of two
// shapes, in the halves of a register.
WORD_TARGET __m256i Two_gathers(const Word_shape& first, const Word_shape& second, int offset)
{
    return _mm256_loadu2_m128i(reinterpret_cast<const __m128i*>(second.gather + offset),
                               reinterpret_cast<const __m128i*>(first.gather + offset));
}

// The values of four words of usable shapes, two words to a register.
[[gnu::always_inline]] inline WORD_TARGET bool
Shaped_quad_values(const Word_bytes bytes[quad_words], const Word_shape* const shapes[quad_words], double* values)
{
    const Quad_reading reading{
        Two_gathers(*shapes[0], *shapes[1], 0),
        Two_gathers(*shapes[2], *shapes[3], 0),
        Two_gathers(*shapes[0], *shapes[1], 16),
        Two_gathers(*shapes[2], *shapes[3], 16),
        _mm256_setr_epi64x(shapes[0]->quad_power, shapes[1]->quad_power, shapes[2]->quad_power, shapes[3]->quad_power),
        _mm256_setr_epi64x(shapes[0]->exponent_sign, shapes[1]->exponent_sign, shapes[2]->exponent_sign,
                           shapes[3]->exponent_sign),
        _mm256_setr_epi64x(shapes[0]->sign_bit, shapes[1]->sign_bit, shapes[2]->sign_bit, shapes[3]->sign_bit)};
    return Shaped_values(_mm256_set_m128i(bytes[1], bytes[0]), _mm256_set_m128i(bytes[3], bytes[2]), reading, values);
}

// The eight bytes at each of four words, in the four quarters of a register.
[[gnu::always_inline]] inline WORD_TARGET Quad_bytes Load_quad(const char* first, const char* second, const char* third,
                                                               const char* fourth)
{
    long long chunks[4];
    std::memcpy(&chunks[0], first, 8);
    std::memcpy(&chunks[1], second, 8);
    std::memcpy(&chunks[2], third, 8);
    std::memcpy(&chunks[3], fourth, 8);
    return _mm256_set_epi64x(chunks[3], chunks[2], chunks[1], chunks[0]);
}

// The integers of the digits of four words from their eight bytes (each
// byte less the form's expected byte), with the form's shuffle.
WORD_TARGET __m256d Quad_mantissas(__m256i digit_values, __m256i digit_from)
{
    const __m256i digits = _mm256_shuffle_epi8(digit_values, digit_from);
    // Digits to numbers: pairs of digits, then fours, then eights.
    const __m256i pairs = _mm256_maddubs_epi16(digits, _mm256_set1_epi16(0x010A));
    const __m256i fours = _mm256_madd_epi16(pairs, _mm256_set1_epi32(0x00010064));
    const __m256i eights =
        _mm256_add_epi64(_mm256_mul_epu32(fours, _mm256_set1_epi32(10000)), _mm256_srli_epi64(fours, 32));
    // Below 2^52, an integer becomes a double by taking it as the mantissa of 2^52.
    const __m256d two_to_52 = _mm256_set1_pd(4503599627370496.0);
    return _mm256_sub_pd(_mm256_castsi256_pd(_mm256_or_si256(eights, _mm256_castpd_si256(two_to_52))), two_to_52);
}

// The values of four words of one form, with the form's shuffle and divisor.
WORD_TARGET __m256d Quad_values(__m256i digit_values, __m256i digit_from, __m256d divisor)
{
    return _mm256_div_pd(Quad_mantissas(digit_values, digit_from), divisor);
}

// How to read four words of one form, in the quarters of a register.
struct Form_reading {
    __m256i expected;
    __m256i largest;
    __m256i digit_from;
    __m256d divisor;
};

[[gnu::always_inline]] inline WORD_TARGET Form_reading Form_reading_of(const Word_form& form)
{
    return Form_reading{Broadcast(form.expected), Broadcast(form.largest), Broadcast(form.digit_from),
                        _mm256_set1_pd(exact_powers_of_ten[form.decimals])};
}

// Whether each of the four words from begins on is length characters long.
[[gnu::always_inline]] inline WORD_TARGET bool Four_lengths_are(const std::uint32_t* begins, const std::uint32_t* ends,
                                                                int length)
{
    const __m128i lengths = _mm_sub_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(ends)),
                                          _mm_loadu_si128(reinterpret_cast<const __m128i*>(begins)));
    return _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(lengths, _mm_set1_epi32(length)))) == 0xF;
}

// Whether the four words' eight bytes each fit the form.
[[gnu::always_inline]] inline WORD_TARGET bool Fits_form(Quad_bytes words, const Form_reading& reading)
{
    return Fits(words, reading.expected, reading.largest);
}

// The values of four words that fit the form.
[[gnu::always_inline]] inline WORD_TARGET void Store_form_values(Quad_bytes words, const Form_reading& reading,
                                                                 double* values)
{
    _mm256_storeu_pd(values,
                     Quad_values(_mm256_xor_si256(words, reading.expected), reading.digit_from, reading.divisor));
}

// How to read four words of one form one space apart: the form's reading,
// and the pattern of the 32 bytes from the first word and from the fifth.
struct Spaced_reading {
    Form_reading form;
    __m256i layout_low;
    __m256i largest_low;
    __m256i layout_high;
    __m256i largest_high;
};

[[gnu::always_inline]] inline WORD_TARGET Spaced_reading Spaced_reading_of(int form_index)
{
    const Quad_layout& layout = quad_layouts.layouts[form_index];
    return Spaced_reading{Form_reading_of(word_forms.forms[form_index]),
                          _mm256_load_si256(reinterpret_cast<const __m256i*>(layout.expected[0])),
                          _mm256_load_si256(reinterpret_cast<const __m256i*>(layout.largest[0])),
                          _mm256_load_si256(reinterpret_cast<const __m256i*>(layout.expected[1])),
                          _mm256_load_si256(reinterpret_cast<const __m256i*>(layout.largest[1]))};
}

// Whether the 32 bytes from first + 4 * half fit that half of the pattern.
[[gnu::always_inline]] inline WORD_TARGET bool Fits_layout(const char* first, const Spaced_reading& reading, int half)
{
    return half == 0 ? Fits(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(first)), reading.layout_low,
                            reading.largest_low)
                     : Fits(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(first + 4)), reading.layout_high,
                            reading.largest_high);
}
