// The vector readers' long words: decimals of 17 to 32 characters after an
// optional sign, as "%.17g" and "%.18e" write doubles, found out by the
// classes of their bytes and their mantissa's digits converted side by
// side, read once; and the choice, a line at a time, between its loop and
// Parse_quads. Included once for each instruction set of the vector
// readers, inside a namespace of its own, after
// numbers/generic/parse_quads.h and the headers it comes after, whose
// Decimal_value, Scalar_or_library_value, Shapes, Parse_shaped_pairs and
// Parse_quads it uses. The includer includes
// numbers/long_word.h, defines WORD_TARGET and, before the inclusion, these
// primitives:
//   Long_classes Long_classes_of(const char* at);
//     the classes of the 32 bytes from at;
//   Long_groups Long_groups_of(const char* at, int mantissa_end, int point);
//     the digits of the mantissa that ends at byte mantissa_end of the
//     word at at, without its point at byte point (or none, where point is
//     mantissa_end), right-aligned: zeros before them. Reads the 33 bytes
//     before at + mantissa_end;
//   Long_pattern Long_pattern_of(const Long_layout& layout);
//     what the words of the sample's layout are checked against and read by;
//   bool Fits_long_pattern(const char* at, const Long_pattern& pattern);
//     the 32 bytes from at are a word of the sample's layout: a digit where
//     the sample has one, the sample's byte elsewhere in the word, anything
//     at the exponent's sign and past the word;
//   Long_groups Long_groups_by(const char* at, const Long_pattern& pattern);
//     Long_groups_of's for a word that fits.
// It gives Long_layout_of, Long_decimal, Long_or_library_value, Long_run,
// Long_quads, Parse_long_quads and Parse_line_words.

// The value of the exponent digits that end the word at end, count of them
// (one to four), read as one four-byte integer from end - 4 on.
[[gnu::always_inline]] inline WORD_TARGET int Exponent_digits_value(const char* end, int count)
{
    std::uint32_t chunk;
    std::memcpy(&chunk, end - 4, 4);
    // The bytes before the digits become leading zeros.
    chunk &= 0x0F0F0F0FU << (8 * (4 - count));
    chunk = (chunk * 10 + (chunk >> 8)) & 0x00FF00FF;
    return static_cast<int>((chunk & 0xFF) * 100 + (chunk >> 16));
}

// The mantissa of groups whose first eight places hold no digit and the
// next eight at most three.
[[gnu::always_inline]] inline WORD_TARGET std::uint64_t Mantissa_of_groups(const Long_groups& groups)
{
    return ((groups.first >> 32) * 100000000 + (groups.last & 0xFFFFFFFF)) * 100000000 + (groups.last >> 32);
}

// Where the parts of a word of shortest_long_word to longest_long_word
// characters after its sign are, in layout, when it has Scalar_decimal's
// form and the line (from data up to limit) holds the 32 bytes from its
// first digit on, the 33 before its exponent and the 4 before its end.
// False otherwise.
[[gnu::always_inline]] inline WORD_TARGET bool Long_layout_of(const char* begin, const char* end, const char* data,
                                                              const char* limit, Long_layout& layout)
{
    const char* const at = begin + (*begin == '-' || *begin == '+' ? 1 : 0);
    const std::ptrdiff_t length = end - at;
    if (length < shortest_long_word || length > longest_long_word || limit - at < longest_long_word ||
        at - data < longest_long_word + 1) {
        return false;
    }
    const int size = static_cast<int>(length);
    const Long_classes classes = Long_classes_of(at);
    // The mantissa: digits up to the exponent's "e" (or the end), one point at most among them.
    const auto below = [](int bytes)
                           WORD_TARGET { return static_cast<std::uint32_t>((std::uint64_t{1} << bytes) - 1); };
    const std::uint32_t in_word = below(size);
    const std::uint32_t exponents = classes.exponents & in_word;
    const std::uint32_t points = classes.points & in_word;
    const int mantissa_end = __builtin_ctzll(exponents | (std::uint64_t{1} << size));
    const std::uint32_t mantissa_bytes = below(mantissa_end);
    if (((exponents & (exponents - 1)) | (points & (points - 1)) | (points & ~mantissa_bytes) |
         (((classes.digits | points) & mantissa_bytes) ^ mantissa_bytes)) != 0) {
        return false;
    }
    const int point = points != 0 ? __builtin_ctz(points) : mantissa_end;
    int sign_at = -1;
    int exponent_digits = 0;
    if (mantissa_end != size) {
        // "e", an optional sign, and one to four digits to the end.
        const bool exponent_sign = ((std::uint64_t{classes.signs} >> (mantissa_end + 1)) & 1) != 0;
        const int exponent_at = mantissa_end + 1 + (exponent_sign ? 1 : 0);
        exponent_digits = size - exponent_at;
        const std::uint32_t digit_bytes = in_word & ~below(exponent_at);
        if (static_cast<unsigned>(exponent_digits - 1) > 3 || (classes.digits & digit_bytes) != digit_bytes) {
            return false;
        }
        sign_at = exponent_sign ? mantissa_end + 1 : -1;
    }
    layout = Long_layout{
        at, size, mantissa_end, point, sign_at, exponent_digits, points != 0 ? point + 1 - mantissa_end : 0};
    return true;
}

// Scalar_decimal's value of a word Long_layout_of takes. False, with nothing
// stored, where Long_layout_of is, where the word has more than 19 digits
// from the first that is not zero on, or where Decimal_value gives no value.
[[gnu::always_inline]] inline WORD_TARGET bool Long_decimal(const char* begin, const char* end, const char* data,
                                                            const char* limit, double& value)
{
    Long_layout layout;
    if (!Long_layout_of(begin, end, data, limit, layout)) {
        return false;
    }
    int power = layout.power;
    if (layout.exponent_digits != 0) {
        const int exponent = Exponent_digits_value(end, layout.exponent_digits);
        power += layout.sample[layout.mantissa_end + 1] == '-' ? -exponent : exponent;
    }
    const Long_groups groups = Long_groups_of(layout.sample, layout.mantissa_end, layout.point);
    // Below 10^19 the mantissa fits in 64 bits: no digit in the first eight
    // places, at most three in the next eight.
    if (static_cast<std::uint32_t>(groups.first) != 0 || (groups.first >> 32) >= 1000) {
        return false;
    }
    return Decimal_value(Mantissa_of_groups(groups), power, *begin == '-', value);
}

// A word's value: Long_decimal's for a long word where it gives one, else
// Scalar_or_library_value's.
[[gnu::always_inline]] inline WORD_TARGET double
Long_or_library_value(const char* begin, const char* end, const char* data, const char* limit, std::string& spare)
{
    double value;
    if (end - begin >= shortest_long_word && Long_decimal(begin, end, data, limit, value)) {
        return value;
    }
    return Scalar_or_library_value(begin, end, spare);
}

// Converts words from the first on for as long as each has the layout of
// the layout's sample, a long word, as the words "%.18e" writes do: a
// word's bytes are checked against a pattern made from the sample's instead
// of being classified, and all take its layout's reading. The layout has at
// most 19 digits. Returns how many words it converted.
WORD_TARGET int Long_run(const char* data, std::size_t size, const std::uint32_t* begins, const std::uint32_t* ends,
                         int count, double* values, const Long_layout& layout)
{
    const Long_pattern pattern = Long_pattern_of(layout);
    const char* const limit = data + size;
    int i = 0;
    for (; i < count; ++i) {
        const char* const begin = data + begins[i];
        const bool negative = *begin == '-';
        const char* const at = begin + (negative || *begin == '+' ? 1 : 0);
        if (data + ends[i] - at != layout.size || limit - at < longest_long_word || at - data < longest_long_word + 1 ||
            !Fits_long_pattern(at, pattern)) {
            break;
        }
        int power = layout.power;
        if (layout.exponent_digits != 0) {
            const int exponent = Exponent_digits_value(data + ends[i], layout.exponent_digits);
            const char sign = layout.sign_at >= 0 ? at[layout.sign_at] : '+';
            if (sign != '+' && sign != '-') {
                break;
            }
            power += sign == '-' ? -exponent : exponent;
        }
        if (!Decimal_value(Mantissa_of_groups(Long_groups_by(at, pattern)), power, negative, values[i])) {
            break;
        }
    }
    return i;
}

// The values of a quad of words from the first, a long word, on, each as
// Long_or_library_value gives it; then, where the last is a long decimal
// and run_skips (the quads before runs are tried again) allows it, those of
// the run of its layout after them. Returns how many words it converted.
WORD_TARGET int Long_quads(const char* data, std::size_t size, const std::uint32_t* begins, const std::uint32_t* ends,
                           int count, double* values, int& run_skips, std::string& spare)
{
    // Where a run fails or stops within a few quads, words of other layouts
    // are likely to follow: runs are tried again only some quads later.
    constexpr int quads_before_retry = 16;
    constexpr int quads_worth_a_run = 4;
    const char* const limit = data + size;
    for (int k = 0; k < quad_words; ++k) {
        values[k] = Long_or_library_value(data + begins[k], data + ends[k], data, limit, spare);
    }
    const int last = quad_words - 1;
    Long_layout layout;
    if (run_skips > 0) {
        --run_skips;
    } else if (Long_layout_of(data + begins[last], data + ends[last], data, limit, layout) &&
               layout.mantissa_end - (layout.point != layout.mantissa_end ? 1 : 0) <= 19) {
        const int converted = Long_run(data, size, begins + quad_words, ends + quad_words, count - quad_words,
                                       values + quad_words, layout);
        run_skips = converted >= quad_words * quads_worth_a_run ? 0 : quads_before_retry;
        return quad_words + converted;
    } else {
        run_skips = quads_before_retry;
    }
    return quad_words;
}

// The values of count words of a line whose first word is long, as "%.17g"
// and "%.18e" write them: quads that start with a long word by the long
// reader (and runs of one layout after them), any other by the shaped
// pairs. A line of long words is read here rather than in Parse_quads,
// whose loop over short words stays as short as they need it.
[[gnu::noinline]] WORD_TARGET void Parse_long_quads(std::string_view line, const std::uint32_t* begins,
                                                    const std::uint32_t* ends, int count, double* values,
                                                    Word_scratch& scratch)
{
    const char* const data = line.data();
    const std::size_t size = line.size();
    Shape_cache& cache = Shapes(scratch);
    std::string& spare = scratch.spare;
    int run_skips = 0;
    int i = 0;
    while (i + 3 < count) {
        if (ends[i] - begins[i] >= shortest_long_word) {
            i += Long_quads(data, size, begins + i, ends + i, count - i, values + i, run_skips, spare);
        } else {
            Parse_shaped_pairs(line, begins + i, ends + i, quad_words, values + i, cache, spare);
            i += quad_words;
        }
    }
    for (; i < count; ++i) {
        values[i] = Long_or_library_value(data + begins[i], data + ends[i], data, data + size, spare);
    }
}

// The values of count words of a line: by Parse_long_quads where its first
// or its last word is long, else by Parse_quads. Each keeps to the words it
// is made for; a long word among short ones is read by the scalar reader,
// a short one among long ones by the shaped pairs.
WORD_TARGET void Parse_line_words(std::string_view line, const std::uint32_t* begins, const std::uint32_t* ends,
                                  int count, double* values, Word_scratch& scratch)
{
    if (count > 0 &&
        (ends[0] - begins[0] >= shortest_long_word || ends[count - 1] - begins[count - 1] >= shortest_long_word)) {
        Parse_long_quads(line, begins, ends, count, values, scratch);
    } else {
        Parse_quads(line, begins, ends, count, values, scratch);
    }
}
