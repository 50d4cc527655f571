// Line tokenizing: counting and splitting a line into words.
#ifndef DENDSUM_TEXT_TEXT_H
#define DENDSUM_TEXT_TEXT_H

#include <string>
#include <string_view>

#include "common/common.h"

// Number of tokens of the line: maximal runs of bytes that are not in
// delimiters. Only the bytes of delimiters separate; a tab does not when the
// set is " ".
int NTokens(const std::string& line, const std::string& delimiters);

// Appends the tokens of the line, in order, to the end of tokens.
void Tokenizer(const std::string& line, Token_list& tokens, const std::string& delimiters);

// Replaces words by exactly count words taken from the line at any white
// space, as formatted stream extraction takes them; a missing word repeats
// the last word taken (an empty string when none was). Returns 0.
int Token_matrix(Token_list& words, const std::string& line, int count);

// A word of a record line: the bytes from begin up to, not including, end.
struct Word_span {
    const char* begin = nullptr;
    const char* end = nullptr;
};

struct Record_scan {
    int space_tokens;  // tokens at single spaces, as NTokens(line, " ") counts them
    int words;         // white-space words seen, counted at least up to the last wanted one
};

// One pass over a record line that serves both splitting rules: counts its
// tokens at spaces, and keeps the white-space words (as Token_matrix takes
// them) numbered first to last - 1 in range_words[0 ...], and word 0 in
// word0. A wanted word that the line does not have is left untouched.
Record_scan Scan_record(std::string_view line, int first, int last, Word_span* range_words, Word_span& word0);

// The last white-space word of the line (empty when it has none).
Word_span Last_word(std::string_view line);

#endif
