// The number reader's one dispatch point: the version of Parse_words and of
// Parse_spaced_words for the run's kernels, the versions the tests compare,
// and the reference Word_value.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "numbers/numbers.h"
#include "numbers/word_kernels.h"
#include "processor/processor.h"

namespace {

using Parse_function = void (*)(std::string_view, const std::uint32_t*, const std::uint32_t*, int, double*,
                                Word_scratch&);

// The version of Parse_words for the run's kernels.
Parse_function Run_parse()
{
    switch (Run_kernels()) {
#if defined(__x86_64__)
    case Kernel_set::avx512:
        return Parse_words_avx512;
    case Kernel_set::avx2:
        return Parse_words_avx2;
    case Kernel_set::sse2:
        return Parse_words_sse2;
#endif
    // Also the only case left where the x86-64 ones are compiled out, so every build has a parser
    // to return.
    default:
        return Parse_words_plain;
    }
}

using Spaced_function = int (*)(std::string_view, std::uint32_t, std::uint32_t, int, double*);

// The version of Parse_spaced_words for the run's kernels, none below AVX2.
Spaced_function Run_spaced_parse()
{
    switch (Run_kernels()) {
#if defined(__x86_64__)
    case Kernel_set::avx512:
        return Parse_spaced_words_avx512;
    case Kernel_set::avx2:
        return Parse_spaced_words_avx2;
#endif
    // Kernel_set::sse2 lands here too; the null result is what Parse_spaced_words tests before
    // calling.
    default:
        return nullptr;
    }
}

}  // namespace

double Word_value(const std::string& word)
{
    // With a null end pointer, nothing tells the caller where strtod stopped: "12x" gives 12, and
    // text with no number at its start gives 0. The decimal point is that of the C locale in
    // force.
    return std::strtod(word.c_str(), nullptr);
}

void Parse_words(std::string_view line, const std::uint32_t* begins, const std::uint32_t* ends, int count,
                 double* values, Word_scratch& scratch)
{
    // Chosen on the first call and kept for the rest of the process, so a later change in what
    // Run_kernels returns has no effect here.
    static const Parse_function parse = Run_parse();
    parse(line, begins, ends, count, values, scratch);
}

std::vector<Parse_version> Vector_parsers()
{
    std::vector<Parse_version> versions;
#if defined(__x86_64__)
    // Needs no Processor_runs test, since SSE2 is part of x86-64 itself. The wider sets are listed
    // only where the processor can execute them.
    versions.push_back({Kernel_set_name(Kernel_set::sse2), Parse_words_sse2});
    if (Processor_runs(Kernel_set::avx2)) {
        versions.push_back({Kernel_set_name(Kernel_set::avx2), Parse_words_avx2});
    }
    if (Processor_runs(Kernel_set::avx512)) {
        versions.push_back({Kernel_set_name(Kernel_set::avx512), Parse_words_avx512});
    }
#endif
    return versions;
}

// Empty when the processor has neither set, so callers must accept a list with no versions.
std::vector<Spaced_version> Vector_spaced_parsers()
{
    std::vector<Spaced_version> versions;
#if defined(__x86_64__)
    if (Processor_runs(Kernel_set::avx2)) {
        versions.push_back({Kernel_set_name(Kernel_set::avx2), Parse_spaced_words_avx2});
    }
    if (Processor_runs(Kernel_set::avx512)) {
        versions.push_back({Kernel_set_name(Kernel_set::avx512), Parse_spaced_words_avx512});
    }
#endif
    return versions;
}

int Parse_spaced_words(std::string_view line, std::uint32_t begin, std::uint32_t end, int count, double* values)
{
    static const Spaced_function parse = Run_spaced_parse();
    // Zero means no word was converted, also when there is no spaced reader; the result can be
    // below count, and the caller must then read the remaining words another way.
    return parse != nullptr ? parse(line, begin, end, count, values) : 0;
}
