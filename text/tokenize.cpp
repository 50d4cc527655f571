/*
 * Splits lines into words under two different rules and looks for control bytes. NTokens and
 * Tokenizer share Walk_tokens, which reports each token to a callback, so the count always matches
 * the number of tokens appended for the same arguments. Token_matrix instead relies on stream
 * extraction.
 */
#include <array>
#include <sstream>

#include "text/text.h"

namespace {

// Calls on_token(first, length) for every token of the line, in order. The
// delimiters are looked up in a table of bytes: find_first_of would search
// the set once for every byte of a header of thousands of names.
template <typename On_token>
void Walk_tokens(const std::string& line, const std::string& delimiters, On_token on_token)
{
    // With no delimiters the table stays false and a nonempty line is one token.
    std::array<bool, 256> delimits{};
    for (const char delimiter : delimiters) {
        // Where char is signed, bytes from 0x80 up would be negative indexes without the cast.
        delimits[static_cast<unsigned char>(delimiter)] = true;
    }
    const auto is_delimiter = [&](std::string::size_type at) { return delimits[static_cast<unsigned char>(line[at])]; };
    const std::string::size_type size = line.size();
    std::string::size_type at = 0;
    for (;;) {
        while (at < size && is_delimiter(at)) {
            ++at;
        }
        // Tested after the skip, so trailing delimiters yield no empty token: "a  b " split at
        // spaces gives (0, 1) and (3, 1).
        if (at == size) {
            return;
        }
        const std::string::size_type start = at;
        while (at < size && !is_delimiter(at)) {
            ++at;
        }
        on_token(start, at - start);
    }
}

}  // namespace

int NTokens(const std::string& line, const std::string& delimiters)
{
    int count = 0;
    Walk_tokens(line, delimiters, [&count](std::string::size_type, std::string::size_type) { ++count; });
    return count;
}

void Tokenizer(const std::string& line, Token_list& tokens, const std::string& delimiters)
{
    Walk_tokens(line, delimiters, [&](std::string::size_type start, std::string::size_type length) {
        tokens.push_back(line.substr(start, length));
    });
}

int Token_matrix(Token_list& words, const std::string& line, int count)
{
    words.clear();
    std::istringstream stream(line);
    std::string word;
    for (int i = 0; i < count; ++i) {
        // At the end of the stream the extraction fails before touching word, so its old value is
        // pushed again: "a b" with count 4 gives a, b, b, b.
        stream >> word;
        words.push_back(word);
    }
    return 0;
}

std::size_t First_control_byte(std::string_view line)
{
    for (std::size_t at = 0; at < line.size(); ++at) {
        const unsigned char byte = static_cast<unsigned char>(line[at]);
        // The unsigned byte keeps values from 0x80 up, as in UTF-8 text, from comparing below
        // 0x20.
        if ((byte < 0x20 && byte != '\t' && byte != '\r') || byte == 0x7F) {
            return at;
        }
    }
    return std::string_view::npos;
}
