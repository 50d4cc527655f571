// The AVX2 primitives of numbers/generic/long_words.h, built by
// numbers/read_avx2.cpp and, with its own target, numbers/read_avx512.cpp.
// Included inside the kernel's namespace after numbers/quads_avx2.h, whose
// Eight_digit_numbers they use; the includer includes processor/intrinsics.h
// and numbers/long_word.h and defines WORD_TARGET (a target of at least AVX2
// with BMI and POPCNT).

// The bytes the long reader compares with, a row each, loaded where they
// are used: the compiler would otherwise make each one again for every word.
struct alignas(32) Long_rows {
    unsigned char rows[8][32];
};

constexpr Long_rows Make_long_rows()
{
    Long_rows table{};
    const unsigned char repeated[] = {'0', 9, 0x20, 'e', '+', '-', '.'};
    for (int row = 0; row < 7; ++row) {
        for (int b = 0; b < 32; ++b) {
            table.rows[row][b] = repeated[row];
        }
    }
    for (int b = 0; b < 32; ++b) {
        table.rows[7][b] = static_cast<unsigned char>(b);
    }
    return table;
}

inline constexpr Long_rows long_rows = Make_long_rows();

enum Long_row { zero_row, nine_row, case_row, e_row, plus_row, minus_row, point_row, places_row };

[[gnu::always_inline]] inline WORD_TARGET __m256i Long_row_of(Long_row row)
{
    return _mm256_load_si256(reinterpret_cast<const __m256i*>(long_rows.rows[row]));
}

[[gnu::always_inline]] inline WORD_TARGET Long_classes Long_classes_of(const char* at)
{
    const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
    const __m256i digit_values = _mm256_sub_epi8(bytes, Long_row_of(zero_row));
    const __m256i digits = _mm256_cmpeq_epi8(_mm256_min_epu8(digit_values, Long_row_of(nine_row)), digit_values);
    const __m256i exponents = _mm256_cmpeq_epi8(_mm256_or_si256(bytes, Long_row_of(case_row)), Long_row_of(e_row));
    const __m256i signs = _mm256_or_si256(_mm256_cmpeq_epi8(bytes, Long_row_of(plus_row)),
                                          _mm256_cmpeq_epi8(bytes, Long_row_of(minus_row)));
    const __m256i points = _mm256_cmpeq_epi8(bytes, Long_row_of(point_row));
    return Long_classes{static_cast<std::uint32_t>(_mm256_movemask_epi8(digits)),
                        static_cast<std::uint32_t>(_mm256_movemask_epi8(points)),
                        static_cast<std::uint32_t>(_mm256_movemask_epi8(exponents)),
                        static_cast<std::uint32_t>(_mm256_movemask_epi8(signs))};
}

// Where the mantissa's digits come from in the 32 bytes that end with its
// last digit (ending) and in the 32 one byte before them (moved), whose
// places up to the point's hold the digits before it where the point's
// removal moves them; and which places hold digits at all.
struct Mantissa_places {
    __m256i from_ending;
    __m256i digits;
};

[[gnu::always_inline]] inline WORD_TARGET Mantissa_places Mantissa_places_of(int mantissa_end, int point)
{
    const __m256i places = Long_row_of(places_row);
    const bool has_point = point != mantissa_end;
    // The point's place in ending; -1 keeps ending's bytes everywhere.
    const int point_place = has_point ? 32 - mantissa_end + point : -1;
    const int before_digits = 31 - mantissa_end + (has_point ? 1 : 0);
    return Mantissa_places{_mm256_cmpgt_epi8(places, _mm256_set1_epi8(static_cast<char>(point_place))),
                           _mm256_cmpgt_epi8(places, _mm256_set1_epi8(static_cast<char>(before_digits)))};
}

[[gnu::always_inline]] inline WORD_TARGET Long_groups Groups_in_places(const char* at, int mantissa_end,
                                                                       const Mantissa_places& places)
{
    const __m256i ending = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + mantissa_end - 32));
    const __m256i moved = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + mantissa_end - 33));
    const __m256i digits = _mm256_blendv_epi8(moved, ending, places.from_ending);
    const __m256i values = _mm256_and_si256(_mm256_sub_epi8(digits, Long_row_of(zero_row)), places.digits);
    const __m256i numbers = Eight_digit_numbers(values);
    return Long_groups{static_cast<std::uint64_t>(_mm_cvtsi128_si64(_mm256_castsi256_si128(numbers))),
                       static_cast<std::uint64_t>(_mm_cvtsi128_si64(_mm256_extracti128_si256(numbers, 1)))};
}

[[gnu::always_inline]] inline WORD_TARGET Long_groups Long_groups_of(const char* at, int mantissa_end, int point)
{
    return Groups_in_places(at, mantissa_end, Mantissa_places_of(mantissa_end, point));
}

// A layout's pattern (numbers/word_shape.h's rule: a byte fits where it
// differs from expected by at most largest) and its mantissa's places.
struct Long_pattern {
    __m256i expected;
    __m256i largest;
    Mantissa_places places;
    int mantissa_end;
};

[[gnu::always_inline]] inline WORD_TARGET Long_pattern Long_pattern_of(const Long_layout& layout)
{
    const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(layout.sample));
    const __m256i places = Long_row_of(places_row);
    const __m256i digit_values = _mm256_sub_epi8(bytes, Long_row_of(zero_row));
    const __m256i in_word = _mm256_cmpgt_epi8(_mm256_set1_epi8(static_cast<char>(layout.size)), places);
    const __m256i digits = _mm256_and_si256(
        in_word, _mm256_cmpeq_epi8(_mm256_min_epu8(digit_values, Long_row_of(nine_row)), digit_values));
    const __m256i any = _mm256_or_si256(_mm256_cmpeq_epi8(places, _mm256_set1_epi8(static_cast<char>(layout.sign_at))),
                                        _mm256_cmpeq_epi8(in_word, _mm256_setzero_si256()));
    const __m256i expected = _mm256_blendv_epi8(bytes, Long_row_of(zero_row), digits);
    const __m256i largest = _mm256_or_si256(_mm256_and_si256(digits, Long_row_of(nine_row)), any);
    return Long_pattern{expected, largest, Mantissa_places_of(layout.mantissa_end, layout.point), layout.mantissa_end};
}

[[gnu::always_inline]] inline WORD_TARGET bool Fits_long_pattern(const char* at, const Long_pattern& pattern)
{
    const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
    const __m256i apart = _mm256_max_epu8(_mm256_xor_si256(bytes, pattern.expected), pattern.largest);
    return _mm256_movemask_epi8(_mm256_cmpeq_epi8(apart, pattern.largest)) == -1;
}

[[gnu::always_inline]] inline WORD_TARGET Long_groups Long_groups_by(const char* at, const Long_pattern& pattern)
{
    return Groups_in_places(at, pattern.mantissa_end, pattern.places);
}
