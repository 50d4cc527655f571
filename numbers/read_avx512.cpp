// The number reader with AVX-512 (F, BW, VL, VBMI, VBMI2, with BMI2), for
// processors where Processor_runs(Kernel_set::avx512): the generic quad
// readers of numbers/generic/ over AVX2's primitives (numbers/quads_avx2.h)
// built for the wider set, with AVX-512's own readers where they are
// faster: mixed short words eight at a time (numbers/mixed_octs_avx512.h),
// shaped quads one word a lane (numbers/lane_shapes_avx512.h) and the spaced
// stretch eight words at a time (numbers/spaced_octs_avx512.h).
#if defined(__x86_64__)

#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <string_view>

#include "numbers/decimal_constants.h"
#include "numbers/library_value.h"
#include "numbers/long_word.h"
#include "numbers/nearest_double.h"
#include "numbers/word_forms.h"
#include "numbers/word_kernels.h"
#include "numbers/word_shape.h"
#include "processor/intrinsics.h"
#include "processor/processor.h"

namespace {

namespace avx512 {

#define WORD_TARGET DENDSUM_AVX512_TARGET

// Ten to the power of each of eight places, 0 to 22, picked from three
// registers of powers rather than gathered from memory, which takes longer.
WORD_TARGET __m512d Ten_to_the_eight(__m512i places)
{
    const __m512d low = _mm512_loadu_pd(exact_powers_of_ten);
    const __m512d middle = _mm512_loadu_pd(exact_powers_of_ten + 8);
    // 1e16 to 1e22, and 1e22 again in the eighth place, from 1e15 to 1e22.
    const __m512d high =
        _mm512_permutexvar_pd(_mm512_setr_epi64(1, 2, 3, 4, 5, 6, 7, 7), _mm512_loadu_pd(exact_powers_of_ten + 15));
    return _mm512_mask_blend_pd(_mm512_cmpge_epu64_mask(places, _mm512_set1_epi64(16)),
                                _mm512_permutex2var_pd(low, places, middle), _mm512_permutexvar_pd(places, high));
}

// The same for four places.
WORD_TARGET __m256d Ten_to_the(__m256i places)
{
    return _mm512_castpd512_pd256(Ten_to_the_eight(_mm512_zextsi256_si512(places)));
}

// The primitives, in this order: each uses those before it.
#include "numbers/quads_avx2.h"

#include "numbers/long_words_avx2.h"

#include "numbers/mixed_octs_avx512.h"

#include "numbers/lane_shapes_avx512.h"

#include "numbers/spaced_octs_avx512.h"

// What the loop of numbers/generic/parse_quads.h takes from this reader: short
// words of mixed forms eight at a time where eight are of that form, and
// shaped quads and runs of one shape one word to a lane.
constexpr int most_mixed_words = oct_words;

[[gnu::always_inline]] inline WORD_TARGET int Mixed_short_words(const char* data, std::size_t size,
                                                                const std::uint32_t* begins, const std::uint32_t* ends,
                                                                int available, double* values)
{
    return Mixed_words(data, size, begins, ends, available, values);
}

[[gnu::always_inline]] inline WORD_TARGET int Shaped_words(const char* data, std::size_t size,
                                                           const std::uint32_t* begins, const std::uint32_t* ends,
                                                           int available, Shape_cache& cache, double* values,
                                                           const Word_shape*& common)
{
    return Lane_shaped_words(data, size, begins, ends, available, cache, values, common);
}

// The generic readers, in this order: each uses those before it.
#include "numbers/generic/word_readers.h"

#include "numbers/generic/shape_cache.h"

#include "numbers/generic/shaped_quads.h"

#include "numbers/generic/form_quads.h"

#include "numbers/generic/parse_quads.h"

#include "numbers/generic/long_words.h"

// The spaced stretch from the word at offset begin, which ends at end: eight
// words at a time, then four at a time as the AVX2 reader reads them.
WORD_TARGET int Parse_spaced_octs(std::string_view line, std::uint32_t begin, std::uint32_t end, int count,
                                  double* values)
{
    const int form = Form_index(line.data(), line.size(), begin, end);
    if (form < 0) {
        return 0;
    }
    const int octs = Spaced_octs(line.data(), line.size(), begin, count, values, form);
    const std::size_t rest = begin + static_cast<std::size_t>(octs) * (end - begin + 1);
    return octs + Spaced_quads_of_form(line.data(), line.size(), rest, count - octs, values + octs, form);
}

#undef WORD_TARGET

}  // namespace avx512

}  // namespace

void Parse_words_avx512(std::string_view line, const std::uint32_t* begins, const std::uint32_t* ends, int count,
                        double* values, Word_scratch& scratch)
{
    avx512::Parse_line_words(line, begins, ends, count, values, scratch);
}

int Parse_spaced_words_avx512(std::string_view line, std::uint32_t begin, std::uint32_t end, int count, double* values)
{
    return avx512::Parse_spaced_octs(line, begin, end, count, values);
}

#endif
