// Row statistics: mean and two standard deviations of the cytosol and the
// submembrane values of one record.
#ifndef DENDSUM_STATS_STATS_H
#define DENDSUM_STATS_STATS_H

#include <string>

#include "common/common.h"

// The value of a word: strtod in the "C" locale; a word with no number is 0.
double Word_value(const std::string& word);

// The same value for the word from begin to end, faster: a plain decimal is
// converted directly, other words as strtod converts a copy of them in spare.
double Word_value(const char* begin, const char* end, std::string& spare);

// The statistics of one record from its words (nmembers of them), each
// value parsed with Word_value where it is used.
Row_stats Compute_stats(const Token_list& words, const Column_plan& plan);

// The same statistics from values already parsed: range_values[i] is the
// value of column d0 + i, d0 being the first dendrite column. Only the
// entries of submembrane and cytosol columns are read.
Row_stats Compute_stats_of_range(const double* range_values, const Column_plan& plan);

#endif
