/*
 * Checks the two rules for cutting a line into words: at a given set of delimiters (NTokens and
 * Tokenizer) and at any white space (Token_matrix). Small tables of lines pin down each rule. The
 * last test then takes those functions as its reference for both forms of the record scan, so look
 * at failures in the earlier tests first.
 */
#include <cstdint>
#include <sstream>
#include <vector>

#include <gtest/gtest.h>

#include "text/text.h"

namespace {

struct Split_case {
    std::string line;
    Token_list tokens;
};

TEST(NTokensAndTokenizer, SplitOnlyAtSpaces)
{
    // Runs of spaces and spaces at either end make no empty token, while a tab or carriage return
    // stays inside its token. The line with a NUL is given its length because a plain literal
    // would end there.
    const Split_case cases[] = {
        {"", {}},
        {"   ", {}},
        {"a", {"a"}},
        {"  a  b ", {"a", "b"}},
        {"a\tb c", {"a\tb", "c"}},
        {"time a_Ca b_Ca\r", {"time", "a_Ca", "b_Ca\r"}},
        {std::string("x\0y z", 5), {std::string("x\0y", 3), "z"}},
        {"\v\f", {"\v\f"}},
    };
    for (const Split_case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(NTokens(c.line, " "), static_cast<int>(c.tokens.size()));
        Token_list tokens;
        Tokenizer(c.line, tokens, " ");
        EXPECT_EQ(tokens, c.tokens);
    }
}

TEST(NTokensAndTokenizer, EveryCharacterOfTheSetDelimits)
{
    EXPECT_EQ(NTokens("a,b;c", ",;"), 3);
    Token_list tokens;
    Tokenizer("a,b;;c", tokens, ",;");
    EXPECT_EQ(tokens, (Token_list{"a", "b", "c"}));
}

TEST(Tokenizer, AppendsWithoutClearing)
{
    Token_list tokens{"kept"};
    Tokenizer("a b", tokens, " ");
    EXPECT_EQ(tokens, (Token_list{"kept", "a", "b"}));
}

struct Matrix_case {
    std::string line;
    int count;
    Token_list words;
};

TEST(Token_matrix, TakesCountWordsAtAnyWhiteSpace)
{
    // Past the end of the line the last word repeats: "x y" with count 4 gives x, y, y, y. A line
    // without words gives empty strings, and a count of zero or less gives no entries.
    const Matrix_case cases[] = {
        {"a\tb c", 2, {"a", "b"}},
        {"a\tb c", 3, {"a", "b", "c"}},
        {"x y", 4, {"x", "y", "y", "y"}},
        {"  ", 2, {"", ""}},
        {"", 1, {""}},
        {"a b c", 0, {}},
        {"a b c", -3, {}},
        {"1 2\r", 2, {"1", "2"}},
        {"\t", 2, {"", ""}},
        {"1\v2\f3\r4\n5", 5, {"1", "2", "3", "4", "5"}},
        {std::string("1\0 2", 4), 2, {std::string("1\0", 2), "2"}},
    };
    for (const Matrix_case& c : cases) {
        SCOPED_TRACE(c.line);
        // Old entries must be gone afterwards, whereas Tokenizer keeps them.
        Token_list words{"old", "entries"};
        EXPECT_EQ(Token_matrix(words, c.line, c.count), 0);
        EXPECT_EQ(words, c.words);
    }
}

} // namespace

namespace {

// The fast scan agrees with NTokens and Token_matrix on lines that end at,
// just before and just after a 64-byte block boundary, with and without
// white space other than spaces.
TEST(Scan_record, CountsAndWordsMatchTheTwoSplittingRules)
{
    std::vector<std::string> lines;
    for (const std::size_t length : {1u, 63u, 64u, 65u, 127u, 128u, 129u, 200u}) {
        for (const char* filler : {"1.5 ", "a\tb ", "  x", "\r\v\f "}) {
            std::string line;
            while (line.size() < length) {
                line += filler;
            }
            line.resize(length);
            if (line.back() == ' ') {
                line.back() = 'z';
            }
            lines.push_back(line);
            lines.push_back(line.substr(0, length - 1) + " ");
        }
    }
    for (const std::string& line : lines) {
        SCOPED_TRACE(line);
        Token_list words;
        Token_matrix(words, line, 1000);
        for (const auto scan_with : {Scan_record, Scan_record_portable}) {
            for (const int wanted : {1, 5, 40, 200}) {
                std::vector<std::uint32_t> begins(wanted + scan_room);
                std::vector<std::uint32_t> ends(wanted + scan_room);
                const Record_scan scan = scan_with(line, wanted, begins.data(), ends.data());
                EXPECT_EQ(scan.space_tokens, NTokens(line, " "));
                for (int i = 0; i < scan.words && i < wanted; ++i) {
                    EXPECT_EQ(line.substr(begins[i], ends[i] - begins[i]), words[i]) << "word " << i;
                }
                // Token_matrix pads its list to 1000 entries, so its size can't tell how many
                // words the line has; the stream counts them instead.
                std::istringstream stream(line);
                int total = 0;
                for (std::string word; stream >> word;) {
                    ++total;
                }
                // The count must be exact only when the line has fewer words than wanted;
                // otherwise this compares scan.words with itself and the next check asks for at
                // least wanted. The 200-byte line of "1.5 " has 50 words: with wanted 200 the scan
                // must report 50, with wanted 5 any count from 5 up passes.
                EXPECT_EQ(scan.words, total < wanted ? total : scan.words);
                EXPECT_GE(scan.words, total < wanted ? total : wanted);
            }
        }
    }
}

} // namespace
