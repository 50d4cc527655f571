// The shaped readers of words of up to 16 characters: two at a time, four
// at a time, and after a quad of one shape in a run of that shape. Included
// once for each instruction set of the shaped readers, inside a namespace of
// its own, after numbers/generic/word_readers.h and
// numbers/generic/shape_cache.h, whose Exact_value, Scalar_or_library_value
// and Shape_of it uses. The includer includes <string>, <string_view>,
// numbers/word_forms.h and numbers/word_shape.h, defines WORD_TARGET and,
// before the inclusion, besides shape_cache.h's, these primitives:
//   Word_bytes Load_word_bytes(const char* at);  // the 16 bytes from at
//   Shape_gathers Gathers_of(const Word_shape& shape);
//     the shape's gathers, kept while its slot may be taken by another;
//   Pair_numbers Pair_numbers_of(Word_bytes first, Word_bytes second,
//                                Shape_gathers first_gathers, Shape_gathers second_gathers);
//     each word's mantissa and exponent digits gathered right-aligned and
//     converted to numbers;
//   bool Sixteen_bytes_each(size, begins, ends);
//     each of four words one to 16 characters, with 16 bytes of the line
//     from its start;
//   bool Four_of_length(size, begins, ends, int length);
//     that, and each of the four length characters long;
//   bool Shaped_quad_values(const Word_bytes bytes[4], const Word_shape* const shapes[4], double* values);
//     the values of four words of usable shapes: false, with nothing
//     stored, when one needs more than one rounding;
//   Run_reading Run_reading_of(const Word_shape& shape, const char* sample);
//   Run_words Load_run_words(const char* data, const std::uint32_t* begins);
//     the 16 bytes of each of four words;
//   bool Fits_run(const Run_words& words, const Run_reading& run);
//     each word's bytes fit the shape: a digit where the sample has one,
//     the sample's byte elsewhere; without a branch;
//   bool Run_values(const Run_words& words, const Run_reading& run, double* values);
//     the values of four words that fit: false, with nothing stored, as
//     Shaped_quad_values.
// The run's exits are branches here, none in a primitive: the compiler
// weighs a primitive's branches before it is inlined, without the loop, and
// would take them for likely ways out.
// It gives Shaped_pair, Parse_shaped_pairs, Shaped_quad and Shape_run.

// Two decimals of at most 16 characters each, of the form Learn_shape
// describes, read side by side from the 16 bytes that start at each: each
// word's shape found in the cache (or learnt), and the mantissas' and the
// exponents' digits gathered by Pair_numbers_of. False, with nothing stored,
// when the line does not hold 16 bytes from a word on, when a word has
// another form, or when a value needs more than one rounding.
[[gnu::always_inline]] inline WORD_TARGET bool Shaped_pair(const char* first, const char* first_end, const char* second,
                                                           const char* second_end, const char* limit,
                                                           Shape_cache& cache, double* values)
{
    const std::ptrdiff_t first_length = first_end - first;
    const std::ptrdiff_t second_length = second_end - second;
    if (first_length < 1 || first_length > 16 || second_length < 1 || second_length > 16 || limit - first < 16 ||
        limit - second < 16) {
        return false;
    }
    const Word_bytes first_bytes = Load_word_bytes(first);
    const Word_bytes second_bytes = Load_word_bytes(second);
    // The second word's shape may take the first one's slot: what the first
    // needs is taken out before the second is looked up.
    const Word_shape& first_shape = Shape_of(first_bytes, static_cast<int>(first_length), cache);
    if (!first_shape.usable) {
        return false;
    }
    const Shape_gathers first_gathers = Gathers_of(first_shape);
    const int first_power = first_shape.power;
    const bool first_negative = first_shape.negative;
    const bool first_negative_exponent = first_shape.negative_exponent;
    const Word_shape& second_shape = Shape_of(second_bytes, static_cast<int>(second_length), cache);
    if (!second_shape.usable) {
        return false;
    }
    const Pair_numbers numbers = Pair_numbers_of(first_bytes, second_bytes, first_gathers, Gathers_of(second_shape));
    const int first_exponent = numbers.exponents[0];
    const int second_exponent = numbers.exponents[1];
    double first_value;
    double second_value;
    if (!Exact_value(numbers.mantissas[0], first_power + (first_negative_exponent ? -first_exponent : first_exponent),
                     first_negative, first_value) ||
        !Exact_value(numbers.mantissas[1],
                     second_shape.power + (second_shape.negative_exponent ? -second_exponent : second_exponent),
                     second_shape.negative, second_value)) {
        return false;
    }
    values[0] = first_value;
    values[1] = second_value;
    return true;
}

// The values of count words, two at a time where Shaped_pair reads them;
// the words of a pair it does not read go to Scalar_decimal or the library.
WORD_TARGET void Parse_shaped_pairs(std::string_view line, const std::uint32_t* begins, const std::uint32_t* ends,
                                    int count, double* values, Shape_cache& cache, std::string& spare)
{
    const char* const data = line.data();
    const char* const limit = data + line.size();
    int i = 0;
    for (; i + 1 < count; i += 2) {
        if (!Shaped_pair(data + begins[i], data + ends[i], data + begins[i + 1], data + ends[i + 1], limit, cache,
                         values + i)) {
            values[i] = Scalar_or_library_value(data + begins[i], data + ends[i], spare);
            values[i + 1] = Scalar_or_library_value(data + begins[i + 1], data + ends[i + 1], spare);
        }
    }
    if (i < count) {
        values[i] = Scalar_or_library_value(data + begins[i], data + ends[i], spare);
    }
}

// Four decimals of at most 16 characters each, of the form Learn_shape
// describes, read side by side by Shaped_quad_values, each with its shape
// from the cache. common is the shape when all four words have the one
// shape, else nullptr. False, with nothing stored, when the line does not
// hold 16 bytes from each word on, when a word has another form, when a
// shape had to be learnt (it may have taken the slot of another word's), or
// where Shaped_quad_values is.
WORD_TARGET bool Shaped_quad(const char* data, std::size_t size, const std::uint32_t* begins, const std::uint32_t* ends,
                             Shape_cache& cache, double* values, const Word_shape*& common)
{
    if (!Sixteen_bytes_each(size, begins, ends)) {
        return false;
    }
    const unsigned learnt = cache.learnt;
    Word_bytes bytes[quad_words];
    const Word_shape* shapes[quad_words];
    for (int k = 0; k < quad_words; ++k) {
        bytes[k] = Load_word_bytes(data + begins[k]);
        shapes[k] = &Shape_of(bytes[k], static_cast<int>(ends[k] - begins[k]), cache);
    }
    if (cache.learnt != learnt || !(shapes[0]->usable && shapes[1]->usable && shapes[2]->usable && shapes[3]->usable)) {
        return false;
    }
    if (!Shaped_quad_values(bytes, shapes, values)) {
        return false;
    }
    const bool one_shape = shapes[0] == shapes[3] && shapes[1] == shapes[3] && shapes[2] == shapes[3];
    common = one_shape ? shapes[3] : nullptr;
    return true;
}

// Converts words four at a time from the first on for as long as each has
// the shape of the sample, a word of length characters just read with it, as
// the words "%.8e" writes do: a word's bytes are checked against a pattern
// made from the sample's instead of being classified and looked up, and all
// take the shape's reading. Returns how many words it converted, a multiple
// of four, as Shaped_quad would have.
WORD_TARGET int Shape_run(const char* data, std::size_t size, const std::uint32_t* begins, const std::uint32_t* ends,
                          int count, double* values, const Word_shape& shape, const char* sample, int length)
{
    const Run_reading run = Run_reading_of(shape, sample);
    int i = 0;
    for (; i + 3 < count; i += 4) {
        if (!Four_of_length(size, begins + i, ends + i, length)) {
            break;
        }
        const Run_words words = Load_run_words(data, begins + i);
        if (!Fits_run(words, run) || !Run_values(words, run, values + i)) {
            break;
        }
    }
    return i;
}
