// Line tokenizing: counting and splitting a line into words.
#ifndef DENDSUM_TEXT_TEXT_H
#define DENDSUM_TEXT_TEXT_H

#include <string>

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

#endif
