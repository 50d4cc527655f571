// The loop of the quad readers over a line's words. Included once for each
// instruction set of the quad readers, inside a namespace of its own, after
// numbers/generic/word_readers.h, shape_cache.h, shaped_quads.h and
// form_quads.h, whose readers it drives. The includer defines WORD_TARGET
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
// It gives Parse_quads.

// The values of count words, four at a time where they allow: a quad takes
// its form from its first word, and the quads after it that share that form
// are converted in one run; short decimals of several forms are converted
// with each word's own form; longer words by their shapes, and after a quad
// of one shape in a run of that shape.
[[gnu::always_inline]] inline WORD_TARGET void Parse_quads(std::string_view line, const std::uint32_t* begins,
                                                           const std::uint32_t* ends, int count, double* values,
                                                           Word_scratch& scratch)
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
