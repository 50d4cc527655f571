// Random tables for the tests: headers and records full of odd words and
// white space, the same for a seed on every processor and with every
// compiler.
#ifndef DENDSUM_TESTS_RANDOM_RECORDS_H
#define DENDSUM_TESTS_RANDOM_RECORDS_H

#include <cstddef>
#include <cstdint>
#include <string>

// Builds table text from one 64-bit state: Below draws through Next, and the builders above it
// choose digits, words, separators and column names with those draws. Header joins the names of
// one line, and Record joins tokens that mostly follow one Format drawn for that line. Each draw
// moves the shared state on, so adding, removing or reordering a draw changes all the text that
// comes after it for the same seed.
struct Random {
    std::uint64_t state;
};

// The state only steps by a constant, wrapping at 64 bits; the mixing works on a copy. A seed of
// zero therefore serves as well as another.
inline std::uint64_t Next(Random& random)
{
    // splitmix64
    std::uint64_t z = (random.state += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
}

// Gives 0 to bound - 1. The bound must be positive: zero would divide by zero, and a negative one
// would turn into a huge unsigned number.
inline int Below(Random& random, int bound)
{
    return static_cast<int>(Next(random) % static_cast<std::uint64_t>(bound));
}

template <std::size_t N>
inline const char* Pick(Random& random, const char* const (&choices)[N])
{
    return choices[Below(random, static_cast<int>(N))];
}

inline std::string Digits(Random& random, int count)
{
    std::string digits;
    for (int i = 0; i < count; ++i) {
        digits += static_cast<char>('0' + Below(random, 10));
    }
    return digits;
}

// No entry holds a space, so each stays one token. Among them are values past the range of a
// double (1e400, 1e-400), one between two doubles (9007199254740993 is 2^53 + 1), and words that
// are numbers only in part, such as 12abc.
inline const char* const odd_words[] = {
    "+.5", "0x1p-3", "1e400", "1e-400", "4.9e-324", "-0", "inf", "-Infinity", "nan(123)", "nan", "-nan",
    "12abc", "abc", "1e", ".", "-", "+", "-.", "5.", ".5e1", "1E+2", "0x", "0X1.8P1", "INF", "infinity",
    "2.0625", "0.0005", "-0.0004", "1e300", "-1e308", "123456789.123456789", "0.1000000000000000055511151231257827",
    "9007199254740993", "18446744073709551616", "1.7976931348623157e308", "2.2250738585072014e-308",
    "00000000000000000000000001.5", "1_0", "1,5", "\xff\xfe", "e5", "--1", "+-1", "1..2", "0.000000000000000000000001",
};

inline std::string Number(Random& random)
{
    switch (Below(random, 6)) {
    case 0:
        return Digits(random, 1) + "." + Digits(random, 6);
    case 1:
        return (Below(random, 2) ? "-" : "") + Digits(random, 1 + Below(random, 4)) + "." +
               Digits(random, Below(random, 8));
    case 2:
        return Digits(random, 1 + Below(random, 25)) + "." + Digits(random, Below(random, 25));
    case 3:
        return Digits(random, 1 + Below(random, 3)) + "e" + (Below(random, 2) ? "-" : "") +
               std::to_string(Below(random, 400));
    case 4:
        return Pick(random, odd_words);
    default: {
        std::string word = Pick(random, odd_words);
        // A word of n characters has n + 1 places for the NUL, its two ends included: "abc" has
        // four.
        word.insert(static_cast<std::size_t>(Below(random, static_cast<int>(word.size()) + 1)), 1, '\0');
        return word;
    }
    }
}

inline const char* const quantities[] = {"Ca", "CaB", "", "a"};

inline std::string Header_name(Random& random, const std::string& quantity)
{
    // Drawn even for names that do not use it, so every call takes exactly two draws.
    const std::string compartment = std::to_string(Below(random, 50));
    switch (Below(random, 8)) {
    case 0:
        return "time";
    case 1:
        return "cell_soma_" + quantity;
    case 2:
        return "cell_soma_cytosol_" + quantity;
    case 3:
        return "cell_dendrite_" + compartment + "_cytosol_" + quantity + "B";
    case 4:
    case 5:
        return "cell_dendrite_" + compartment + "_submembrane_" + quantity;
    default:
        return "cell_dendrite_" + compartment + "_cytosol_" + quantity;
    }
}

// Never empty, because Header and Record rely on it to keep neighbouring words apart.
inline std::string Spaces(Random& random)
{
    return std::string(Below(random, 8) == 0 ? 1 + Below(random, 3) : 1, ' ');
}

inline std::string Header(Random& random, const std::string& quantity, int names)
{
    std::string header = Below(random, 4) == 0 ? Spaces(random) : "";
    for (int i = 0; i < names; ++i) {
        header += Header_name(random, quantity);
        header += i + 1 < names ? Spaces(random) : (Below(random, 4) == 0 ? Spaces(random) : "");
    }
    return header;
}

// One token at spaces: usually a number; sometimes numbers joined by other
// white space, or white space alone.
inline std::string Space_token(Random& random)
{
    static const char* const joiners[] = {"\t", "\r", "\v", "\f", "\t\t", "\r\t"};
    switch (Below(random, 20)) {
    case 0:
        return Number(random) + Pick(random, joiners) + Number(random);
    case 1:
        return Pick(random, joiners);
    case 2:
        return Number(random) + Pick(random, joiners);
    default:
        return Number(random);
    }
}

// Tables are usually written in one fixed format, such as six decimals: the
// words then come in runs of the same length and shape, which the parser
// converts several at a time.
struct Format {
    bool fixed;
    int whole_digits;
    int decimals;
};

// With three whole digits, decimals of -1 give "123", 0 gives "123." and 2 gives "123.45". About
// one word in forty leaves the format and so breaks the run.
inline std::string Formatted_number(Random& random, const Format& format)
{
    if (!format.fixed || Below(random, 40) == 0) {
        return Number(random);
    }
    const std::string whole = Digits(random, format.whole_digits);
    return format.decimals < 0 ? whole : whole + "." + Digits(random, format.decimals);
}

inline std::string Record(Random& random, int names)
{
    int tokens = names;
    if (Below(random, 10) == 0) {
        // Shifts the count by -2 to 2. A result of zero or less is harmless: the loop below then
        // adds no token.
        tokens += Below(random, 5) - 2;
    }
    // A point with no digits before or after it is allowed; with neither it is no number.
    const int whole_digits = Below(random, 9);
    // With whole digits, decimals run from -1 to 8; without them from 0 to 9, so a formatted word
    // always has at least a point.
    const Format format{Below(random, 2) == 0, whole_digits, Below(random, 10) - (whole_digits == 0 ? 0 : 1)};
    std::string line = Below(random, 8) == 0 ? Spaces(random) : "";
    for (int i = 0; i < tokens; ++i) {
        line += Below(random, 20) == 0 ? Space_token(random) : Formatted_number(random, format);
        line += i + 1 < tokens ? Spaces(random) : (Below(random, 8) == 0 ? Spaces(random) : "");
    }
    if (Below(random, 20) == 0) {
        line += "\r";
    }
    return line;
}

#endif
