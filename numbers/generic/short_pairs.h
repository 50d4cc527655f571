// The readers of words of one short form two at a time, the others one at a
// time. Included once for each instruction set of the pair readers, inside a
// namespace of its own, after numbers/generic/word_readers.h, whose
// Word_value_of it uses. The includer includes <string>, <string_view> and
// <cstdint>, defines WORD_TARGET and, before the inclusion, this primitive:
//   bool Pair_of_short_decimals(data, size, begins, ends, values);
//     two words of the same length with the point at the same place (or
//     none), each a plain decimal of at most eight characters without a
//     sign: false, with nothing stored, when the pair does not have that form.
// It gives Parse_pairs.

// The values of count words, two at a time where they allow.
WORD_TARGET void Parse_pairs(std::string_view line, const std::uint32_t* begins, const std::uint32_t* ends, int count,
                             double* values, std::string& spare)
{
    const char* const data = line.data();
    const char* const limit = data + line.size();
    int i = 0;
    for (; i + 1 < count; i += 2) {
        if (!Pair_of_short_decimals(data, line.size(), begins + i, ends + i, values + i)) {
            values[i] = Word_value_of(data + begins[i], data + ends[i], limit, spare);
            values[i + 1] = Word_value_of(data + begins[i + 1], data + ends[i + 1], limit, spare);
        }
    }
    if (i < count) {
        values[i] = Word_value_of(data + begins[i], data + ends[i], limit, spare);
    }
}
