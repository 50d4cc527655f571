// Row statistics: mean and two standard deviations of the cytosol and the
// submembrane values of one record.
#ifndef DENDSUM_STATS_STATS_H
#define DENDSUM_STATS_STATS_H

#include <cstdint>
#include <string>
#include <string_view>

#include "common/common.h"

// The value of a word: strtod in the "C" locale; a word with no number is 0.
double Word_value(const std::string& word);

// The same value for the word from begin to end, faster: a plain decimal is
// converted directly, other words as strtod converts a copy of them in spare.
// Bytes past end up to limit may be read, never beyond it.
double Word_value(const char* begin, const char* end, const char* limit, std::string& spare);

// The statistics of one record from its words (nmembers of them), each
// value parsed with Word_value where it is used.
Row_stats Compute_stats(const Token_list& words, const Column_plan& plan);

// The members of the scan range, in the order the statistics meet them, as
// offsets from the first dendrite column d0: the columns the walk over the
// range matches in the submembrane and in the cytosol list.
struct Range_members {
    Index_list submembrane;
    Index_list cytosol;
};

Range_members Members_of_range(const Column_plan& plan);

// The values of count words of a line, word i running from line[begins[i]]
// up to, not including, line[ends[i]], each as the fast Word_value gives it.
// Plain decimals are converted several at a time, with AVX2 where the
// processor has it.
void Parse_words(std::string_view line, const std::uint32_t* begins, const std::uint32_t* ends, int count,
                 double* values, std::string& spare);

// The same values with the baseline instruction set only.
void Parse_words_portable(std::string_view line, const std::uint32_t* begins, const std::uint32_t* ends, int count,
                          double* values, std::string& spare);

// The values of the words of a line from the word at offset begin, which
// ends at end, as Parse_words gives them, for as long as they are plain
// decimals of one form (the first word's: its length, at most eight
// characters, and the place of its point) without a sign, each followed by a
// single space. Converts at most count words, four at a time, with AVX2 where
// the processor has it, and returns how many it converted; the word after
// them starts that many times (end - begin + 1) bytes after begin.
int Parse_spaced_words(std::string_view line, std::uint32_t begin, std::uint32_t end, int count, double* values);

// The statistics of a record from the values of its scan range: values[i] is
// the value of column d0 + i.
Row_stats Stats_of_values(const double* values, const Column_plan& plan, const Range_members& members);

// The same statistics as Compute_stats from the words of the scan range of
// a record line: the word of column d0 + i runs from line[begins[i]] up to,
// not including, line[ends[i]]. Each word of the range is parsed once, as the
// fast Word_value parses it, into values (room for ncomps of them).
Row_stats Compute_stats_of_words(std::string_view line, const std::uint32_t* begins, const std::uint32_t* ends,
                                 const Column_plan& plan, const Range_members& members, double* values,
                                 std::string& spare);

#endif
