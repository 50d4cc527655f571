#include <gtest/gtest.h>

#include "text/text.h"

namespace {

struct Split_case {
    std::string line;
    Token_list tokens;
};

TEST(NTokensAndTokenizer, SplitOnlyAtSpaces)
{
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
        Token_list words{"old", "entries"};
        EXPECT_EQ(Token_matrix(words, c.line, c.count), 0);
        EXPECT_EQ(words, c.words);
    }
}

} // namespace
