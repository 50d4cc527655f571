#include <cstdint>
#include <random>
#include <sstream>
#include <string>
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

}  // namespace

namespace {

using Scan_function = Record_scan (*)(std::string_view, int, std::uint32_t*, std::uint32_t*);

// The plain scan and every vector version of it.
std::vector<Scan_version> Every_scan()
{
    std::vector<Scan_version> versions{{"plain", Scan_record_plain}};
    for (const Scan_version& version : Vector_scans()) {
        versions.push_back(version);
    }
    return versions;
}

// The scan agrees with NTokens and Token_matrix on the line.
void Expect_splitting_rules(Scan_function scan_with, const std::string& line, int wanted)
{
    Token_list words;
    Token_matrix(words, line, wanted + scan_room);
    std::istringstream stream(line);
    int total = 0;
    for (std::string word; stream >> word;) {
        ++total;
    }
    std::vector<std::uint32_t> begins(wanted + scan_room);
    std::vector<std::uint32_t> ends(wanted + scan_room);
    const Record_scan scan = scan_with(line, wanted, begins.data(), ends.data());
    EXPECT_EQ(scan.space_tokens, NTokens(line, " "));
    for (int i = 0; i < scan.words && i < wanted; ++i) {
        EXPECT_EQ(line.substr(begins[i], ends[i] - begins[i]), words[i]) << "word " << i;
    }
    EXPECT_EQ(scan.words, total < wanted ? total : scan.words);
    EXPECT_GE(scan.words, total < wanted ? total : wanted);
}

// The fast scan agrees with NTokens and Token_matrix on lines that end at,
// just before and just after a 64-byte block boundary, with and without
// white space other than spaces.
TEST(First_control_byte, FindsBytesNoTextTableHas)
{
    struct Control_case {
        std::string line;
        std::size_t at;
    } const cases[] = {
        {"time a_dendrite_cytosol_Ca", std::string::npos},
        {"time\ta b\r", std::string::npos},
        {"caf\xc3\xa9 \x80\xff", std::string::npos},
        {std::string("ti\0me", 5), 2},
        {"\x1f\x8b\x08", 0},
        {"a\x7f", 1},
        {"a\x0b", 1},
        {"", std::string::npos},
    };
    for (const Control_case& c : cases) {
        EXPECT_EQ(First_control_byte(c.line), c.at) << c.line;
    }
}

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
        for (const Scan_version& version : Every_scan()) {
            SCOPED_TRACE(version.name);
            for (const int wanted : {1, 5, 40, 200}) {
                Expect_splitting_rules(version.scan, line, wanted);
            }
        }
    }
}

// Every byte value at every place of a line that spans two whole blocks and
// part of a third: the plain scan agrees with the splitting rules, and every
// vector version finds what the plain scan finds, whether it keeps the words
// of a block (many wanted) or only counts its space tokens (one wanted).
TEST(Scan_record, VectorVersionsEqualThePlainOneForEveryByte)
{
    constexpr std::size_t length = 2 * 64 + 5;
    constexpr int most_wanted = 100;
    const std::vector<Scan_version> versions = Vector_scans();
    std::uint32_t begins[2][most_wanted + scan_room];
    std::uint32_t ends[2][most_wanted + scan_room];
    for (const char* filler : {"1.5 ", "a\tb\r "}) {
        std::string background;
        while (background.size() < length) {
            background += filler;
        }
        background.resize(length);
        for (int value = 0; value < 256; ++value) {
            for (std::size_t at = 0; at < length; ++at) {
                std::string line = background;
                line[at] = static_cast<char>(value);
                SCOPED_TRACE(testing::Message() << "byte " << value << " at " << at << " of \"" << filler << "\"");
                Expect_splitting_rules(Scan_record_plain, line, most_wanted);
                for (const int wanted : {1, most_wanted}) {
                    const Record_scan plain = Scan_record_plain(line, wanted, begins[0], ends[0]);
                    for (const Scan_version& version : versions) {
                        const Record_scan scan = version.scan(line, wanted, begins[1], ends[1]);
                        ASSERT_EQ(scan.space_tokens, plain.space_tokens) << version.name;
                        ASSERT_EQ(scan.words, plain.words) << version.name;
                        for (int i = 0; i < plain.words; ++i) {
                            ASSERT_EQ(begins[1][i], begins[0][i]) << version.name << ", word " << i;
                            ASSERT_EQ(ends[1][i], ends[0][i]) << version.name << ", word " << i;
                        }
                    }
                }
            }
        }
    }
}

// The plain scan agrees with the splitting rules, and every vector version
// finds what the plain scan finds, on long lines of many blocks, in buffers
// of just the room the scan may use: words of one to a dozen bytes between
// runs of any white space, so that a block holds from a few to 32 word
// starts, and wanted cuts the words short in any block, or lies past them.
TEST(Scan_record, VectorVersionsEqualThePlainOneOnLongLines)
{
    std::mt19937 random(20261225);
    const char white_space[] = {' ', ' ', ' ', '\t', '\r', '\v', '\f', '\n'};
    for (int line_number = 0; line_number < 40; ++line_number) {
        const int longest_word = 1 + line_number % 12;
        const int count = 200 + static_cast<int>(random() % 3000);
        std::string line;
        for (int word = 0; word < count; ++word) {
            // White space before the first word on every third line, after
            // the last on every other one.
            if (word > 0 || line_number % 3 == 0) {
                for (int run = 1 + static_cast<int>(random() % 3); run > 0; --run) {
                    line += white_space[random() % sizeof white_space];
                }
            }
            line.append(1 + random() % longest_word, static_cast<char>('0' + random() % 10));
        }
        if (line_number % 2 == 0) {
            line += white_space[random() % sizeof white_space];
        }
        SCOPED_TRACE(testing::Message() << "line " << line_number << " of " << line.size() << " bytes");
        Expect_splitting_rules(Scan_record_plain, line, count);
        for (const int wanted : {1, 16, 17, 33, 1 + static_cast<int>(random() % count), count - 1, count, count + 40}) {
            std::vector<std::uint32_t> plain_begins(wanted + scan_room);
            std::vector<std::uint32_t> plain_ends(wanted + scan_room);
            const Record_scan plain = Scan_record_plain(line, wanted, plain_begins.data(), plain_ends.data());
            for (const Scan_version& version : Vector_scans()) {
                std::vector<std::uint32_t> begins(wanted + scan_room);
                std::vector<std::uint32_t> ends(wanted + scan_room);
                const Record_scan scan = version.scan(line, wanted, begins.data(), ends.data());
                ASSERT_EQ(scan.space_tokens, plain.space_tokens) << version.name << ", wanted " << wanted;
                ASSERT_EQ(scan.words, plain.words) << version.name << ", wanted " << wanted;
                for (int i = 0; i < plain.words; ++i) {
                    ASSERT_EQ(begins[i], plain_begins[i]) << version.name << ", wanted " << wanted << ", word " << i;
                    ASSERT_EQ(ends[i], plain_ends[i]) << version.name << ", wanted " << wanted << ", word " << i;
                }
            }
        }
    }
}

// A processor with vector instructions scans with them.
TEST(Scan_record, UsesAVectorVersionWhereOneApplies)
{
#if defined(__x86_64__) || defined(__aarch64__)
    EXPECT_FALSE(Vector_scans().empty());
#else
    EXPECT_TRUE(Vector_scans().empty());
#endif
}

}  // namespace
