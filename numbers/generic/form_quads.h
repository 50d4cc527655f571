// The readers of short plain decimals of one form, four at a time: the form
// of a word, runs of quads of one form, and quads of one form one space
// apart, the spaced stretch. Included once for each instruction set of the
// quad readers, inside a namespace of its own. The includer includes
// <cstdint>, <cstring>, <string_view>, numbers/decimal_constants.h and
// numbers/word_forms.h, defines WORD_TARGET and, before the inclusion, these
// primitives:
//   Quad_bytes            the eight bytes from each of four words' starts
//   Quad_bytes Load_quad(const char* first, second, third, fourth);
//   Form_reading Form_reading_of(const Word_form& form);
//   bool Four_lengths_are(const std::uint32_t* begins, const std::uint32_t* ends, int length);
//   bool Fits_form(Quad_bytes words, const Form_reading& reading);
//     each word's bytes those of the form (digits where it has them);
//   void Store_form_values(Quad_bytes words, const Form_reading& reading, double* values);
//     the values of four words that fit the form;
//   Spaced_reading Spaced_reading_of(int form_index);  // with a member form, a Form_reading
//   bool Fits_layout(const char* first, const Spaced_reading& reading, int half);
//     the 32 bytes from first + 4 * half fit that half of
//     numbers/word_forms.h's Quad_layout of four words of the form written
//     one space apart from first on (half 1 only for words of eight
//     characters).
// The loops' exits are branches here, none in a primitive: the compiler
// weighs a primitive's branches before it is inlined, without the loop, and
// would take them for likely ways out.
// It gives Form_index, Quads_of_form and Spaced_quads_of_form.

// Which form the word from begin to end has if it may be a short plain
// decimal: one to eight characters, read as eight bytes within the line;
// -1 if it may not.
WORD_TARGET int Form_index(const char* data, std::size_t size, std::uint32_t begin, std::uint32_t end)
{
    const std::uint32_t length = end - begin;
    if (length - 1 >= longest_short_word || begin + std::size_t{8} > size) {
        return -1;
    }
    std::uint64_t word;
    std::memcpy(&word, data + begin, 8);
    const std::uint64_t word_bytes = Repeated_byte(0x80) >> (8 * (8 - length));
    const std::uint64_t points = Lowest_byte_equal(word, '.') & word_bytes;
    const unsigned point = points != 0 ? static_cast<unsigned>(__builtin_ctzll(points)) >> 3 : 8;
    const int index = static_cast<int>((length - 1) * point_places + point);
    return word_forms.forms[index].usable ? index : -1;
}

// Converts words four at a time from the first on for as long as all four
// are plain decimals without a sign of the given form. Returns how many
// words it converted, a multiple of four.
WORD_TARGET int Quads_of_form(const char* data, std::size_t size, const std::uint32_t* begins,
                              const std::uint32_t* ends, int count, double* values, int form_index)
{
    const Word_form& form = word_forms.forms[form_index];
    const Form_reading reading = Form_reading_of(form);
    int i = 0;
    for (; i + 3 < count; i += 4) {
        if (!Four_lengths_are(begins + i, ends + i, form.length) || begins[i + 3] + std::size_t{8} > size) {
            break;
        }
        const Quad_bytes words =
            Load_quad(data + begins[i], data + begins[i + 1], data + begins[i + 2], data + begins[i + 3]);
        if (!Fits_form(words, reading)) {
            break;
        }
        Store_form_values(words, reading, values + i);
    }
    return i;
}

// Converts words four at a time from the word at offset begin on, for as long
// as the words are plain decimals of the given form without a sign, each
// followed by a single space. Returns how many words it converted, a
// multiple of four; the next word starts that many strides after begin.
template <bool eight_characters>
WORD_TARGET int Spaced_quads(const char* data, std::size_t size, std::size_t begin, int count, double* values,
                             int form_index)
{
    const Spaced_reading reading = Spaced_reading_of(form_index);
    const std::size_t stride = static_cast<std::size_t>(word_forms.forms[form_index].length) + 1;
    // Eight-character words take 36 bytes, checked as 32 from the first and 32 from the fifth.
    const std::size_t span = eight_characters ? 36 : 32;
    int i = 0;
    std::size_t at = begin;
    for (; i + 3 < count && at + span <= size; i += 4, at += quad_words * stride) {
        const char* const first = data + at;
        if (!Fits_layout(first, reading, 0) || (eight_characters && !Fits_layout(first, reading, 1))) {
            break;
        }
        Store_form_values(Load_quad(first, first + stride, first + 2 * stride, first + 3 * stride), reading.form,
                          values + i);
    }
    return i;
}

// Spaced_quads for words of the given form.
WORD_TARGET int Spaced_quads_of_form(const char* data, std::size_t size, std::size_t begin, int count, double* values,
                                     int form_index)
{
    return word_forms.forms[form_index].length == longest_short_word
               ? Spaced_quads<true>(data, size, begin, count, values, form_index)
               : Spaced_quads<false>(data, size, begin, count, values, form_index);
}
