// Random tables for the tests: headers and records full of odd words and
// white space, the same for a seed on every processor and with every
// compiler.
#ifndef DENDSUM_TESTS_SUPPORT_RANDOM_RECORDS_H
#define DENDSUM_TESTS_SUPPORT_RANDOM_RECORDS_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

struct Random {
    std::uint64_t state;
};

inline std::uint64_t Next(Random& random)
{
    // splitmix64
    std::uint64_t z = (random.state += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
}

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

// clang-format off
inline const char* const odd_words[] = {
    "+.5", "0x1p-3", "1e400", "1e-400", "4.9e-324", "-0", "inf", "-Infinity", "nan(123)", "nan", "-nan",
    "12abc", "abc", "1e", ".", "-", "+", "-.", "5.", ".5e1", "1E+2", "0x", "0X1.8P1", "INF", "infinity",
    "2.0625", "0.0005", "-0.0004", "1e300", "-1e308", "123456789.123456789", "0.1000000000000000055511151231257827",
    "9007199254740993", "18446744073709551616", "1.7976931348623157e308", "2.2250738585072014e-308",
    "00000000000000000000000001.5", "1_0", "1,5", "\xff\xfe", "e5", "--1", "+-1", "1..2", "0.000000000000000000000001",
};
// clang-format on

// Each piece of a word or token is drawn in a statement of its own: the
// operands of + are evaluated in whatever order the compiler picks.
inline std::string Number(Random& random)
{
    std::string word;
    switch (Below(random, 6)) {
    case 0:
        word = Digits(random, 1);
        word += '.';
        word += Digits(random, 6);
        return word;
    case 1:
        word = Below(random, 2) != 0 ? "-" : "";
        word += Digits(random, 1 + Below(random, 4));
        word += '.';
        word += Digits(random, Below(random, 8));
        return word;
    case 2:
        word = Digits(random, 1 + Below(random, 25));
        word += '.';
        word += Digits(random, Below(random, 25));
        return word;
    case 3:
        word = Digits(random, 1 + Below(random, 3));
        word += Below(random, 2) != 0 ? "e-" : "e";
        word += std::to_string(Below(random, Below(random, 4) == 0 ? 100000 : 400));
        return word;
    case 4:
        return Pick(random, odd_words);
    default:
        word = Pick(random, odd_words);
        word.insert(static_cast<std::size_t>(Below(random, static_cast<int>(word.size()) + 1)), 1, '\0');
        return word;
    }
}

// Words as simulators write them: a sign or none ("+" now and then), an
// exponent of "e" or "E" from -30 to 30, zero-padded or not, and one to
// twenty significant digits, with leading and trailing zeros.
inline std::string Sign(Random& random)
{
    const int pick = Below(random, 8);
    return pick < 3 ? "-" : pick == 3 ? "+" : "";
}

inline std::string Exponent(Random& random, int power)
{
    std::string exponent = Below(random, 2) == 0 ? "e" : "E";
    if (power < 0) {
        exponent += '-';
    } else if (Below(random, 2) == 0) {
        exponent += '+';
    }
    std::string digits = std::to_string(power < 0 ? -power : power);
    const std::size_t width = Below(random, 3) == 0 ? static_cast<std::size_t>(2 + Below(random, 4)) : 0;
    if (digits.size() < width) {
        digits.insert(0, width - digits.size(), '0');
    }
    return exponent + digits;
}

// A double of any magnitude, subnormals and the largest included, of
// random bits (none a NaN or an infinity).
inline double Any_double(Random& random)
{
    std::uint64_t bits = Next(random);
    if ((bits >> 52 & 0x7FF) == 0x7FF) {
        bits ^= std::uint64_t{1} << 62;
    }
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// An integer halfway between two doubles of 2^53 to 2^64 (or next to such a
// midpoint), its point moved by an exponent at times: 16 to 20 digits.
inline std::string Halfway_decimal(Random& random)
{
    const int bits = 53 + Below(random, 11);
    const int step = bits - 52;
    const std::uint64_t top = (std::uint64_t{1} << bits) | (Next(random) & ((std::uint64_t{1} << bits) - 1));
    const std::uint64_t midpoint = (top >> step << step) | (std::uint64_t{1} << (step - 1));
    const std::string digits = std::to_string(midpoint + static_cast<std::uint64_t>(Below(random, 3)) - 1);
    if (Below(random, 2) == 0) {
        return Sign(random) + digits;
    }
    return Sign(random) + digits.substr(0, 1) + "." + digits.substr(1) + "e+" + std::to_string(digits.size() - 1);
}

// A decimal put together digit by digit, the point anywhere or nowhere;
// sometimes digits next to 2^53 or 2^64.
inline std::string Built_decimal(Random& random)
{
    std::string digits(static_cast<std::size_t>(Below(random, 4) == 0 ? Below(random, 21) : Below(random, 2)), '0');
    const int kind = Below(random, 32);
    if (kind == 31) {
        return Halfway_decimal(random);
    }
    if (kind < 2) {
        digits += std::to_string((std::uint64_t{1} << 53) + static_cast<std::uint64_t>(Below(random, 7)) - 3);
    } else if (kind == 2) {
        // Twenty digits next to 2^64, where 64 bits wrap around.
        digits += "18446744073709551" + std::to_string(500 + Below(random, 256));
    } else {
        digits += static_cast<char>('1' + Below(random, 9));
        digits += Digits(random, Below(random, 20));
    }
    digits.append(static_cast<std::size_t>(Below(random, 3) == 0 ? Below(random, 8) : 0), '0');
    const int point = Below(random, static_cast<int>(digits.size()) + 2) - 1;
    if (point >= 0) {
        digits.insert(static_cast<std::size_t>(point), 1, '.');
    }
    std::string word = Sign(random) + digits;
    if (Below(random, 2) == 0) {
        word += Exponent(random, Below(random, 61) - 30);
    }
    return word;
}

// A value of either sign whose magnitude is spread over ten to the -30 to
// 30, the same on every processor: only correctly rounded operations.
inline double Spread_value(Random& random)
{
    const double power = std::strtod(("1e" + std::to_string(Below(random, 61) - 30)).c_str(), nullptr);
    const double value = static_cast<double>(Next(random) >> 11) / 9007199254740992.0 * 10.0 * power;
    return Below(random, 2) == 0 ? -value : value;
}

constexpr int printed_formats = 10;

// A value written by printf in a format simulators use, with the values
// such a column holds.
inline std::string Printed_number(Random& random, int format)
{
    char text[64];
    switch (format) {
    case 0:  // membrane voltages
        std::snprintf(text, sizeof text, "%.4f", static_cast<double>(Next(random) % 1500000) / 10000.0 - 90.0);
        break;
    case 1:  // concentrations
        std::snprintf(text, sizeof text, "%g", Spread_value(random));
        break;
    case 2:
        std::snprintf(text, sizeof text, "%.8e", Spread_value(random));
        break;
    case 3:
        std::snprintf(text, sizeof text, "%.17g", Spread_value(random));
        break;
    case 4: {
        // Six decimals with the trailing zeros, and a bare point, stripped.
        const double millionths = static_cast<double>(Next(random) % 100000000) / 1e6;
        const double value = millionths / (1 << Below(random, 8));
        std::snprintf(text, sizeof text, "%.6f", value);
        std::string stripped = text;
        stripped.erase(stripped.find_last_not_of('0') + 1);
        if (stripped.back() == '.') {
            stripped.pop_back();
        }
        return stripped;
    }
    case 5: {
        // Counts and indices, of one to seven digits.
        int bound = 10;
        for (int digits = Below(random, 7); digits > 0; --digits) {
            bound *= 10;
        }
        std::snprintf(text, sizeof text, "%d", Below(random, 2 * bound - 1) - bound + 1);
        break;
    }
    case 6:
        std::snprintf(text, sizeof text, "%E", Spread_value(random));
        break;
    case 8:  // numpy's own format, and round-trip doubles of any magnitude
        std::snprintf(text, sizeof text, "%.18e", Below(random, 2) == 0 ? Spread_value(random) : Any_double(random));
        break;
    case 9:
        std::snprintf(text, sizeof text, "%.17g", Any_double(random));
        break;
    default:
        std::snprintf(text, sizeof text, "%+.3e", Spread_value(random));
        break;
    }
    return text;
}

// A word of any of the forms above.
inline std::string Simulator_word(Random& random)
{
    return Below(random, 3) == 0 ? Built_decimal(random) : Printed_number(random, Below(random, printed_formats));
}

inline const char* const quantities[] = {"Ca", "CaB", "", "a"};

inline std::string Header_name(Random& random, const std::string& quantity)
{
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
    std::string token;
    switch (Below(random, 20)) {
    case 0:
        token = Number(random);
        token += Pick(random, joiners);
        token += Number(random);
        return token;
    case 1:
        return Pick(random, joiners);
    case 2:
        token = Number(random);
        token += Pick(random, joiners);
        return token;
    default:
        return Number(random);
    }
}

// Tables are usually written in one format, such as six decimals: the
// words then come in runs of the same length and shape, which the parser
// converts several at a time. Others mix forms within a record.
enum class Style { fixed, printed, mixed, odd };

struct Format {
    Style style;
    int whole_digits;
    int decimals;
    int printed;
};

inline std::string Formatted_number(Random& random, const Format& format)
{
    if (format.style == Style::odd || Below(random, 40) == 0) {
        return Number(random);
    }
    if (format.style == Style::printed) {
        return Printed_number(random, format.printed);
    }
    if (format.style == Style::mixed) {
        return Simulator_word(random);
    }
    const std::string whole = Digits(random, format.whole_digits);
    return format.decimals < 0 ? whole : whole + "." + Digits(random, format.decimals);
}

inline Format Random_format(Random& random)
{
    // A point with no digits before or after it is allowed; with neither it is no number.
    const int whole_digits = Below(random, 9);
    return Format{static_cast<Style>(Below(random, 4)), whole_digits, Below(random, 10) - (whole_digits == 0 ? 0 : 1),
                  Below(random, printed_formats)};
}

inline std::string Record(Random& random, int names)
{
    int tokens = names;
    if (Below(random, 10) == 0) {
        tokens += Below(random, 5) - 2;
    }
    const Format format = Random_format(random);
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
