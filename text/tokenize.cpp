#include <sstream>

#include "text/text.h"

namespace {

// Calls on_token(first, length) for every token of the line, in order.
template <typename On_token>
void Walk_tokens(const std::string& line, const std::string& delimiters, On_token on_token)
{
    std::string::size_type start = line.find_first_not_of(delimiters);
    while (start != std::string::npos) {
        const std::string::size_type end = line.find_first_of(delimiters, start);
        const std::string::size_type length = end == std::string::npos ? line.size() - start : end - start;
        on_token(start, length);
        start = end == std::string::npos ? end : line.find_first_not_of(delimiters, end);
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
        stream >> word;
        words.push_back(word);
    }
    return 0;
}

std::size_t First_control_byte(std::string_view line)
{
    for (std::size_t at = 0; at < line.size(); ++at) {
        const unsigned char byte = static_cast<unsigned char>(line[at]);
        if ((byte < 0x20 && byte != '\t' && byte != '\r') || byte == 0x7F) {
            return at;
        }
    }
    return std::string_view::npos;
}
