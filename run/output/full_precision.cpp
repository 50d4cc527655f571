// The summary's fields at full precision: the shortest decimal that reads
// back to the same value, and a number of significant digits.
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "run/output/eight_digits.h"
#include "run/output/summary_format.h"

namespace {

__extension__ typedef unsigned __int128 Wide;

const char* const field_separator = " \t\t";
constexpr std::size_t separator_length = 3;

// Room for any shortest field (a sign, 17 digits, a point, zeros before
// them and an exponent) and the stretch of bytes written past its end.
constexpr std::size_t longest_shortest_field = 48;

// A decimal: digits times ten to the power exponent, digits without a zero
// at its end.
struct Decimal {
    std::uint64_t digits;
    int exponent;
};

// The most digits a decimal may have for Write_decimal.
constexpr int most_written_digits = 11;

// The digits of a decimal below 10^11 as they are written: the top digits
// (up to three, those above the last eight) as one number, and the last
// eight as Eight_digits gives them.
struct Digit_words {
    std::uint64_t top;   // the digits above the last eight, none when 0
    int top_count;       // how many there are
    std::uint64_t last;  // eight digits, a byte each, the first lowest
    int count;           // the digits in all, without zeros in front
};

Digit_words Digits_of(std::uint64_t n)
{
    Digit_words words;
    words.top = n / 100000000;
    words.last = Eight_digits(static_cast<std::uint32_t>(n % 100000000));
    words.top_count = words.top == 0 ? 0 : (words.top < 10 ? 1 : (words.top < 100 ? 2 : 3));
    // The last digit counts even when it is a zero.
    const int leading_zeros = __builtin_ctzll((words.last & 0x0F0F0F0F0F0F0F0FULL) | (std::uint64_t{1} << 56)) / 8;
    words.count = words.top_count > 0 ? words.top_count + 8 : 8 - leading_zeros;
    return words;
}

void Store_word(char* at, std::uint64_t word)
{
    std::memcpy(at, &word, sizeof word);
}

// Writes all the digits at at; up to eight bytes past them may be written.
void Write_digits(char* at, const Digit_words& words)
{
    if (words.top_count == 0) {
        Store_word(at, words.last >> (8 * (8 - words.count)));
        return;
    }
    std::uint64_t top = words.top;
    for (int k = words.top_count - 1; k >= 0; --k) {
        at[k] = static_cast<char>('0' + top % 10);
        top /= 10;
    }
    Store_word(at + words.top_count, words.last);
}

// The last tail digits, tail from 1 to 8, as a word, the first lowest.
std::uint64_t Last_digits(const Digit_words& words, int tail)
{
    return words.last >> (8 * (8 - tail));
}

const std::uint64_t zero_digits = 0x3030303030303030ULL;

// Writes a decimal of at most most_written_digits digits as to_chars writes
// its shortest form, fixed notation or scientific, whichever is shorter,
// fixed on a tie; returns the end, or nullptr, with nothing written that
// counts, for a decimal of more than eight digits after a point that it
// leaves to to_chars. Up to eight bytes past the end may be written.
inline char* Write_decimal(char* at, bool negative, Decimal decimal)
{
    *at = '-';
    at += negative ? 1 : 0;
    const Digit_words words = Digits_of(decimal.digits);
    const int count = words.count;
    // The point goes after point digits, or -point zeros before them.
    const int point = count + decimal.exponent;
    const int fixed_length = decimal.exponent >= 0 ? point : (point > 0 ? count + 1 : 2 - point + count);
    const int scientific_exponent = point - 1;
    const int magnitude = scientific_exponent < 0 ? -scientific_exponent : scientific_exponent;
    const int exponent_digits = magnitude < 100 ? 2 : 3;
    const int scientific_length = count + (count > 1 ? 1 : 0) + 2 + exponent_digits;
    if (fixed_length <= scientific_length) {
        if (decimal.exponent >= 0) {
            // No more than five zeros: fixed notation is the shorter.
            Write_digits(at, words);
            Store_word(at + count, zero_digits);
        } else if (point > 0) {
            if (count - point > 8) {
                return nullptr;
            }
            Write_digits(at, words);
            at[point] = '.';
            Store_word(at + point + 1, Last_digits(words, count - point));
        } else {
            // No more than three zeros after the point.
            Store_word(at, zero_digits);
            at[1] = '.';
            Write_digits(at + 2 - point, words);
        }
        return at + fixed_length;
    }
    Write_digits(at + 1, words);
    at[0] = at[1];
    at[1] = '.';
    at += count > 1 ? count + 1 : 1;
    at[0] = 'e';
    at[1] = scientific_exponent < 0 ? '-' : '+';
    at += 2;
    if (exponent_digits == 3) {
        *at++ = static_cast<char>('0' + magnitude / 100);
    }
    at[0] = static_cast<char>('0' + magnitude / 10 % 10);
    at[1] = static_cast<char>('0' + magnitude % 10);
    return at + 2;
}

// Ten to the power of 0 to 30, all that a float's decimal needs.
constexpr int highest_float_scale = 30;
struct Powers_of_ten {
    Wide powers[highest_float_scale + 1];
    constexpr Powers_of_ten() : powers()
    {
        Wide power = 1;
        for (int k = 0; k <= highest_float_scale; ++k) {
            powers[k] = power;
            power *= 10;
        }
    }
};
constexpr Powers_of_ten powers_of_ten;

// Up to this scale the interval's ends, times 10^scale, fit in 64 bits.
constexpr int highest_narrow_scale = 11;

// A float's value, mantissa * 2^exponent, and the scale at which the reals
// that round to it, an interval 2^exponent wide, span 1 to 10 units.
struct Float_parts {
    std::uint64_t mantissa;
    int exponent;
    int scale;
};

// The shortest decimal of the interval, in exact arithmetic in Number: its
// ends and the value, times 10^scale, as fractions over 2^shift. As the
// interval spans less than 10 units, at most one of its decimals ends in a
// zero, and then it is the shortest; otherwise the shortest are the whole
// units in it, of which the one closest to the value is taken, a tie to the
// even one, as to_chars takes it.
template <typename Number>
inline Decimal Shortest_in_interval(const Float_parts& parts)
{
    const int shift = 2 - parts.exponent;
    const Number power = static_cast<Number>(powers_of_ten.powers[parts.scale]);
    // Over 2^shift the value is 4 * mantissa and the interval half a unit
    // either side of it.
    const Number exact = static_cast<Number>(4 * parts.mantissa) * power;
    const Number low = exact - 2 * power;
    const Number high = exact + 2 * power;
    const Number below_one = (Number{1} << shift) - 1;
    // A decimal on an end reads back as the float of even mantissa.
    const bool ends_included = (parts.mantissa & 1) == 0;
    std::uint64_t least = static_cast<std::uint64_t>(low >> shift);
    least += ((low & below_one) != 0 || !ends_included) ? 1 : 0;
    std::uint64_t most = static_cast<std::uint64_t>(high >> shift);
    most -= ((high & below_one) == 0 && !ends_included) ? 1 : 0;
    const std::uint64_t whole = static_cast<std::uint64_t>(exact >> shift);
    const Number fraction = exact & below_one;
    const Number half = Number{1} << (shift - 1);
    const bool round_up = fraction > half || (fraction == half && (whole & 1) != 0);
    std::uint64_t units = whole + (round_up ? 1 : 0);
    units = units < least ? least : (units > most ? most : units);
    // Whether a decimal ends in a zero is as good as random: no branch.
    const std::uint64_t tens = (least + 9) / 10;
    const bool in_tens = tens <= most / 10;
    Decimal decimal{in_tens ? tens : units, (in_tens ? 1 : 0) - parts.scale};
    for (; decimal.digits % 10 == 0; decimal.digits /= 10) {
        ++decimal.exponent;
    }
    return decimal;
}

// The shortest decimal of a positive float, in exact integer arithmetic.
// False for one out of its range (below about 10^-21, 2^23 and above, or a
// power of two, whose interval reaches less far below it): to_chars writes
// those.
bool Shortest_float_decimal(float value, Decimal& decimal)
{
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    const int biased = static_cast<int>((bits >> 23) & 0xFF);
    if (biased == 0 || biased == 0xFF || (bits & 0x7FFFFF) == 0) {
        return false;
    }
    Float_parts parts;
    parts.mantissa = (bits & 0x7FFFFF) | 0x800000;
    parts.exponent = biased - 150;
    // -floor(log10(2^exponent)): 10^-scale <= 2^exponent < 10^(1 - scale).
    parts.scale = -((parts.exponent * 78913) >> 18);
    if (parts.exponent >= 0 || parts.scale > highest_float_scale) {
        return false;
    }
    decimal = parts.scale <= highest_narrow_scale ? Shortest_in_interval<std::uint64_t>(parts)
                                                  : Shortest_in_interval<Wide>(parts);
    return true;
}

// A double below 2^20 in magnitude whose shortest decimal has at most nine
// decimals and eleven digits, the usual time: with so few decimals no other
// decimal lies as near, and a quotient rounded once reads back as strtod
// reads its text.
bool Short_double_decimal(double value, Decimal& decimal)
{
    const double magnitude = std::fabs(value);
    if (!(magnitude < 1048576.0) || magnitude == 0) {
        return false;
    }
    // Below 2^52, adding and taking away 2^52 rounds to a whole number.
    const double two_to_52 = 4503599627370496.0;
    const double scaled = (magnitude * 1e9 + two_to_52) - two_to_52;
    if (scaled / 1e9 != magnitude) {
        return false;
    }
    std::uint64_t digits = static_cast<std::uint64_t>(scaled);
    decimal.exponent = -9;
    for (; digits % 10000 == 0; digits /= 10000) {
        decimal.exponent += 4;
    }
    for (; digits % 10 == 0; digits /= 10) {
        ++decimal.exponent;
    }
    decimal.digits = digits;
    return digits < powers_of_ten.powers[most_written_digits];
}

char* Write_not_finite(char* at, double value)
{
    if (std::signbit(value)) {
        *at++ = '-';
    }
    const char* const word = std::isnan(value) ? "nan" : "inf";
    at[0] = word[0];
    at[1] = word[1];
    at[2] = word[2];
    return at + 3;
}

char* Write_shortest_double(char* at, double value)
{
    Decimal decimal;
    if (Short_double_decimal(value, decimal)) {
        char* const end = Write_decimal(at, std::signbit(value), decimal);
        if (end != nullptr) {
            return end;
        }
    }
    if (!std::isfinite(value)) {
        return Write_not_finite(at, value);
    }
    return std::to_chars(at, at + longest_shortest_field, value).ptr;
}

char* Write_shortest_float(char* at, float value)
{
    Decimal decimal;
    if (Shortest_float_decimal(std::fabs(value), decimal)) {
        return Write_decimal(at, std::signbit(value), decimal);
    }
    if (!std::isfinite(value)) {
        return Write_not_finite(at, value);
    }
    return std::to_chars(at, at + longest_shortest_field, value).ptr;
}

void Statistics_of(const Row_stats& stats, float (&values)[6])
{
    const float fields[] = {stats.M_cytosol,     stats.S_cytosol,     stats.S_cytosol1,
                            stats.M_submembrane, stats.S_submembrane, stats.S_submembrane1};
    std::memcpy(values, fields, sizeof values);
}

// The to_chars text of a value, NaNs and infinities as "nan", "-nan",
// "inf" and "-inf".
template <typename Number>
void Append_to_chars(std::string& out, Number value)
{
    char field[longest_shortest_field];
    const char* const end = std::isfinite(value) ? std::to_chars(field, field + sizeof field, value).ptr
                                                 : Write_not_finite(field, value);
    out.append(field, static_cast<std::size_t>(end - field));
}

}  // namespace

void Append_shortest_double(std::string& out, double value)
{
    Append_to_chars(out, value);
}

void Append_shortest_float(std::string& out, float value)
{
    Append_to_chars(out, value);
}

void Append_shortest_double_fast(std::string& out, double value)
{
    char field[longest_shortest_field];
    out.append(field, static_cast<std::size_t>(Write_shortest_double(field, value) - field));
}

void Append_shortest_float_fast(std::string& out, float value)
{
    char field[longest_shortest_field];
    out.append(field, static_cast<std::size_t>(Write_shortest_float(field, value) - field));
}

void Append_record_line_shortest(std::string& out, double time, const Row_stats& stats)
{
    float values[6];
    Append_shortest_double(out, time);
    Statistics_of(stats, values);
    for (const float value : values) {
        out += field_separator;
        Append_shortest_float(out, value);
    }
    out += '\n';
}

namespace {

constexpr std::size_t longest_shortest_line = 7 * (longest_shortest_field + separator_length);

// Writes the line of a record at full precision at at and returns its end.
char* Write_shortest_line(char* at, double time, const Row_stats& stats)
{
    float values[6];
    Statistics_of(stats, values);
    at = Write_shortest_double(at, time);
    for (const float value : values) {
        std::memcpy(at, field_separator, separator_length);
        at = Write_shortest_float(at + separator_length, value);
    }
    *at++ = '\n';
    return at;
}

// The lines are written this many at a time into a buffer on the stack,
// which is appended once.
constexpr int shortest_lines_at_once = 8;

}  // namespace

void Append_record_lines_shortest_fast(std::string& out, const double* times, const Row_stats* stats, int count)
{
    char lines[shortest_lines_at_once * longest_shortest_line];
    for (int first = 0; first < count; first += shortest_lines_at_once) {
        const int last = count - first < shortest_lines_at_once ? count : first + shortest_lines_at_once;
        char* at = lines;
        for (int k = first; k < last; ++k) {
            at = Write_shortest_line(at, times[k], stats[k]);
        }
        out.append(lines, static_cast<std::size_t>(at - lines));
    }
}

void Append_record_line_digits(std::string& out, double time, const Row_stats& stats, int digits)
{
    float values[6];
    Statistics_of(stats, values);
    char field[longest_shortest_field];
    out.append(field, static_cast<std::size_t>(std::snprintf(field, sizeof field, "%.*g", digits, time)));
    for (const float value : values) {
        out += field_separator;
        out.append(field, static_cast<std::size_t>(
                              std::snprintf(field, sizeof field, "%.*g", digits, static_cast<double>(value))));
    }
    out += '\n';
}
