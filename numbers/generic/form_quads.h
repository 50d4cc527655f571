// The readers of short plain decimals of one form, four at a time: the form
// of a word, runs of quads of one form, and quads of one form one space
// apart, the spaced stretch. Included once for each instruction set of the
// quad readers, inside a namespace of its own. The includer includes
// <cstdint>, <cstring>, <string_view>, numbers/decimal_constants.h and
// numbers/word_forms.h, defines WORD_TARGET and, before the inclusion, these
// primitives:
//   Form_reading Form_reading_of(const Word_form& form);
//   bool Four_lengths_are(const std::uint32_t* begins, const std::uint32_t* ends, int length);
//   bool Form_quad(const char* data, const std::uint32_t* begins, const Form_reading& reading, double* values);
//     the values of four words of the form's length from the eight bytes
//     at each (within the line): false, with nothing stored, when a word's
//     bytes do not fit the form;
//   Spaced_reading Spaced_reading_of(int form_index);
//   bool Spaced_quad(const char* first, std::size_t stride, const Spaced_reading& reading,
//                    bool eight_characters, double* values);
//     the values of four words of the form written one space apart from
//     first on (32 bytes within the line, 36 for words of eight
//     characters): false, with nothing stored, when the bytes do not fit
//     numbers/word_forms.h's Quad_layout.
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
        if (!Four_lengths_are(begins + i, ends + i, form.length) || begins[i + 3] + std::size_t{8} > size ||
            !Form_quad(data, begins + i, reading, values + i)) {
            break;
        }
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
        if (!Spaced_quad(data + at, stride, reading, eight_characters, values + i)) {
            break;
        }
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
