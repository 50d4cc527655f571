// Number reading: the value of a word of a record, as strtod in the "C"
// locale gives it, and the fast readers that give the same double, bit for
// bit, for every word.
#ifndef DENDSUM_NUMBERS_NUMBERS_H
#define DENDSUM_NUMBERS_NUMBERS_H

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// The value of a word: strtod in the "C" locale; a word with no number is 0.
double Word_value(const std::string& word);

// The same value for the word from begin to end, faster: a plain decimal is
// converted directly, other words as strtod converts a copy of them in spare.
// Bytes past end up to limit may be read, never beyond it.
double Fast_word_value(const char* begin, const char* end, const char* limit, std::string& spare);

// What the readers of many words keep from one call to the next, one for
// each thread: the room a word is copied into for strtod, and the shapes of
// long words a vector reader has learnt (made by the first call that needs
// them; storage of the thread's own would be made where a thread cannot
// survive it when memory runs out).
struct Word_scratch {
    std::string spare;
    std::shared_ptr<void> shapes;
    const void* shapes_of = nullptr;  // the reader that made them
};

// The values of count words of a line, word i running from line[begins[i]]
// up to, not including, line[ends[i]], each as Fast_word_value gives it.
// Plain decimals are converted several at a time on x86-64, with AVX2 or
// AVX-512 where the processor has it; with DENDSUM_KERNELS=plain, as
// Parse_words_plain converts them.
void Parse_words(std::string_view line, const std::uint32_t* begins, const std::uint32_t* ends, int count,
                 double* values, Word_scratch& scratch);

// The same values in plain C++, one word at a time: what the vector versions
// must equal, and Parse_words where none applies.
void Parse_words_plain(std::string_view line, const std::uint32_t* begins, const std::uint32_t* ends, int count,
                       double* values, Word_scratch& scratch);

// A version of Parse_words for one set of vector instructions.
struct Parse_version {
    const char* name;
    void (*parse)(std::string_view line, const std::uint32_t* begins, const std::uint32_t* ends, int count,
                  double* values, Word_scratch& scratch);
};

// The vector versions of Parse_words that this processor runs, whatever the
// DENDSUM_KERNELS setting: SSE2 pairs, AVX2 quads and AVX-512 octs on
// x86-64; none elsewhere. For the tests, which compare each with
// Parse_words_plain.
std::vector<Parse_version> Vector_parsers();

// The values of the words of a line from the word at offset begin, which
// ends at end, as Parse_words gives them, for as long as they are plain
// decimals of one form (the first word's: its length, at most eight
// characters, and the place of its point) without a sign, each followed by a
// single space. Converts at most count words, four at a time with AVX2 (eight
// with AVX-512) where the processor has it (none elsewhere, nor with
// DENDSUM_KERNELS=plain), and returns how many it converted; the word after
// them starts that many times (end - begin + 1) bytes after begin.
int Parse_spaced_words(std::string_view line, std::uint32_t begin, std::uint32_t end, int count, double* values);

// A version of Parse_spaced_words for one set of vector instructions.
struct Spaced_version {
    const char* name;
    int (*parse)(std::string_view line, std::uint32_t begin, std::uint32_t end, int count, double* values);
};

// The vector versions of Parse_spaced_words that this processor runs,
// whatever the DENDSUM_KERNELS setting: AVX2 and AVX-512 on x86-64 where it
// has them. For the tests, which compare each with strtod.
std::vector<Spaced_version> Vector_spaced_parsers();

#endif
