// The loop of the quad readers over a line's words. Included once for each
// instruction set of the quad readers, inside a namespace of its own, after
// numbers/generic/word_readers.h, long_words.h, shape_cache.h,
// shaped_quads.h and form_quads.h, whose readers it drives. The includer defines WORD_TARGET
// and, before the inclusions, besides theirs:
//   constexpr int most_mixed_words;  // at least quad_words, a multiple of it
//   int Mixed_short_words(data, size, begins, ends, available, values);
//     short words of mixed forms (an optional sign, digits with at most one
//     point, at least one digit) from the first on, at least four of them
//     available: how many it converted, a multiple of four (0 for none, with
//     nothing stored), at most most_mixed_words;
//   int Shaped_words(data, size, begins, ends, available, cache, values, common);
//     Shaped_quad's contract for a quad or more from the first word on whose
//     shapes are all in the cache, at least four of them available: how many
//     it converted, a multiple of four (0 for none, with nothing stored),
//     common the shape of the last four when they share it; or
//     shapes_to_learn, for Shaped_quad to read the first four.
// It gives Parse_long_quads, Parse_quads and Parse_line_words.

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

// The values of count words, four at a time where they allow: a quad takes
// its form from its first word, and the quads after it that share that form
// are converted in one run; short decimals of several forms are converted
// with each word's own form; longer words by their shapes, and after a quad
// of one shape in a run of that shape.
WORD_TARGET void Parse_quads(std::string_view line, const std::uint32_t* begins, const std::uint32_t* ends, int count,
                             double* values, Word_scratch& scratch)
{
    const char* const data = line.data();
    const std::size_t size = line.size();
    Shape_cache& cache = Shapes(scratch);
    std::string& spare = scratch.spare;
    // Where a run of one form fails or stops within a few quads, words of
    // mixed forms are likely to follow, and a short run's mispredicted end
    // costs more than it saves: runs are tried again only some quads later.
    constexpr int quads_before_retry = 16;
    constexpr int quads_worth_a_run = 4;
    int run_skips = 0;
    // The same for runs of one shape, after a quad of one shape.
    int shape_run_skips = 0;
    int i = 0;
    while (i + 3 < count) {
        if (run_skips == 0) {
            const int form = Form_index(data, size, begins[i], ends[i]);
            const int converted =
                form >= 0 ? Quads_of_form(data, size, begins + i, ends + i, count - i, values + i, form) : 0;
            i += converted;
            if (converted >= quad_words * quads_worth_a_run) {
                continue;
            }
            run_skips = quads_before_retry;
            if (i + 3 >= count) {
                break;
            }
        }
        const int mixed = Mixed_short_words(data, size, begins + i, ends + i, count - i, values + i);
        // run_skips is at least 1 here: it was, or it has just been set.
        if (most_mixed_words > quad_words && mixed > quad_words) {
            run_skips = run_skips > mixed / quad_words ? run_skips - mixed / quad_words : 0;
        } else {
            --run_skips;
        }
        if (mixed > 0) {
            i += mixed;
            continue;
        }
        const Word_shape* common = nullptr;
        int shaped = Shaped_words(data, size, begins + i, ends + i, count - i, cache, values + i, common);
        if (shaped == shapes_to_learn) {
            shaped = Shaped_quad(data, size, begins + i, ends + i, cache, values + i, common) ? quad_words : 0;
        }
        if (shaped > 0) {
            i += shaped;
            // The skips count quads; one was counted above.
            const int quads = shaped / quad_words;
            run_skips = run_skips > quads - 1 ? run_skips - (quads - 1) : 0;
            if (common != nullptr && shape_run_skips == 0) {
                const int converted = Shape_run(data, size, begins + i, ends + i, count - i, values + i, *common,
                                                data + begins[i - 1], static_cast<int>(ends[i - 1] - begins[i - 1]));
                i += converted;
                shape_run_skips = converted >= quad_words * quads_worth_a_run ? 0 : quads_before_retry;
            } else {
                shape_run_skips = shape_run_skips > quads ? shape_run_skips - quads : 0;
            }
        } else {
            Parse_shaped_pairs(line, begins + i, ends + i, quad_words, values + i, cache, spare);
            i += quad_words;
        }
    }
    Parse_shaped_pairs(line, begins + i, ends + i, count - i, values + i, cache, spare);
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
