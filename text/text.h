// Line tokenizing: counting and splitting a line into words. The header's
// names and the reference record path use NTokens, Tokenizer and
// Token_matrix; the fast record path makes one Scan_record pass that serves
// both of their splitting rules, in a version for each instruction set.
#ifndef DENDSUM_TEXT_TEXT_H
#define DENDSUM_TEXT_TEXT_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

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

// Where the line holds its first byte that no text table has: a NUL or a
// control character other than tab and carriage return. npos for none.
std::size_t First_control_byte(std::string_view line);

struct Record_scan {
    int space_tokens;  // tokens at single spaces, as NTokens(line, " ") counts them
    int words;         // white-space words kept: all of them, or at least the wanted ones
};

// Room that Scan_record needs in begins and ends past the wanted words.
constexpr int scan_room = 64;

// Largest line Scan_record takes: offsets into it are 32-bit.
constexpr std::size_t scan_line_limit = 0xFFFFFFFFu;

// One pass over a record line that serves both splitting rules: counts its
// tokens at spaces, and keeps the offsets of the first wanted white-space
// words (as Token_matrix takes them): word i runs from begins[i] up to, not
// including, ends[i]. begins and ends need room for wanted + scan_room.
// It uses the widest vector instructions of the processor that it has a
// version for: AVX-512, AVX2 or SSE2 on x86-64, NEON on 64-bit ARM.
Record_scan Scan_record(std::string_view line, int wanted, std::uint32_t* begins, std::uint32_t* ends);

// The same scan in plain C++, without vector instructions: the one used
// where no vector version applies, and what every vector version must equal.
Record_scan Scan_record_plain(std::string_view line, int wanted, std::uint32_t* begins, std::uint32_t* ends);

// A version of the scan for one set of vector instructions.
struct Scan_version {
    const char* name;
    Record_scan (*scan)(std::string_view line, int wanted, std::uint32_t* begins, std::uint32_t* ends);
};

// The vector versions of the scan that this processor runs, Scan_record's
// among them; none where no vector version applies.
std::vector<Scan_version> Vector_scans();

#endif
