// The fast formatter of the summary's "%07.03f" lines: the usual lines by
// the version Run_usual_lines chooses, any other line field by field in
// integer arithmetic, to_chars or snprintf.
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "run/output/eight_digits.h"
#include "run/output/generic/field_digits.h"
#include "run/output/line_fields.h"
#include "run/output/summary_format.h"
#include "run/output/usual_line.h"

namespace {

// "00" to "99".
struct Digit_pairs {
    char pairs[200];
    constexpr Digit_pairs() : pairs()
    {
        for (std::size_t i = 0; i < 100; ++i) {
            pairs[2 * i] = static_cast<char>('0' + i / 10);
            pairs[2 * i + 1] = static_cast<char>('0' + i % 10);
        }
    }
};
constexpr Digit_pairs digit_pairs;

// Writes the count lowest decimal digits of n, zeros in front, ending just
// before end.
void Write_digits(char* end, std::uint64_t n, int count)
{
    for (; count >= 2; count -= 2) {
        end -= 2;
        std::memcpy(end, digit_pairs.pairs + 2 * (n % 100), 2);
        n /= 100;
    }
    if (count > 0) {
        end[-1] = static_cast<char>('0' + n % 10);
    }
}

int Decimal_digits(std::uint64_t n)
{
    int digits = 1;
    for (; n >= 10; n /= 10) {
        ++digits;
    }
    return digits;
}

// Writes a field of the given sign and magnitude in thousandths as
// "%07.03f" writes it at at and returns the end (at most 21 characters). Up
// to eight bytes past the end may be written.
char* Write_thousandths(char* at, bool negative, std::uint64_t thousandths)
{
    if (negative) {
        *at++ = '-';
    }
    const int least_digits = Least_whole_digits(negative);
    if (thousandths < below_eight_digits) {
        return Place_digits(at, least_digits, Eight_digits(static_cast<std::uint32_t>(thousandths)));
    }
    const std::uint64_t whole = thousandths / 1000;
    const int whole_digits = Decimal_digits(whole);
    const int digits = whole_digits > least_digits ? whole_digits : least_digits;
    at += digits;
    Write_digits(at, whole, digits);
    const unsigned fraction = static_cast<unsigned>(thousandths % 1000);
    at[0] = '.';
    at[1] = static_cast<char>('0' + fraction / 100);
    std::memcpy(at + 2, digit_pairs.pairs + std::size_t{2} * (fraction % 100), 2);
    return at + 4;
}

// Room for the longest field Write_field writes and the bytes it may write
// past it, or for what snprintf writes for a value that is not finite.
constexpr std::size_t longest_short_field = 21 + 8;

// Writes value as "%07.03f" formats it at at and returns the end: in integer
// arithmetic, or with snprintf for a value that is not finite. nullptr for a
// value too large for both.
char* Write_field(char* at, double value)
{
    std::uint64_t thousandths;
    if (Thousandths(value, thousandths)) {
        return Write_thousandths(at, std::signbit(value), thousandths);
    }
    if (!std::isfinite(value)) {
        const int length = std::snprintf(at, field_width + 1, "%07.03f", value);
        return length == field_width ? at + field_width : nullptr;
    }
    return nullptr;
}

char* Write_float_field(char* at, float value)
{
    std::uint64_t thousandths;
    return Float_thousandths(value, thousandths) ? Write_thousandths(at, std::signbit(value), thousandths)
                                                 : Write_field(at, value);
}

}  // namespace

void Append_field_fast(std::string& out, double value)
{
    char field[longest_short_field];
    const char* const end = Write_field(field, value);
    if (end == nullptr) {
        // A huge value: fixed notation with three decimals gives the digits
        // snprintf gives; the largest double needs 314 characters.
        char digits[320];
        const std::to_chars_result written =
            std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed, 3);
        out.append(digits, static_cast<std::size_t>(written.ptr - digits));
        return;
    }
    out.append(field, static_cast<std::size_t>(end - field));
}

namespace {

// The line of a record that is not usual, put together here and appended at
// once.
void Append_other_line(std::string& out, double time, const Row_stats& stats)
{
    const float fields[] = {stats.M_cytosol,     stats.S_cytosol,     stats.S_cytosol1,
                            stats.M_submembrane, stats.S_submembrane, stats.S_submembrane1};
    char line[line_fields * (longest_short_field + separator_length)];
    char* at = Write_field(line, time);
    for (const float value : fields) {
        if (at == nullptr) {
            break;
        }
        std::memcpy(at, field_separator, separator_length);
        at = Write_float_field(at + separator_length, value);
    }
    if (at == nullptr) {
        Append_fields(out, time, stats, Append_field_fast);
        return;
    }
    *at++ = '\n';
    out.append(line, static_cast<std::size_t>(at - line));
}

// The usual lines are written this many at a time into a buffer on the
// stack, which is appended once.
constexpr int lines_at_once = 8;

}  // namespace

void Append_record_lines_fast(std::string& out, const double* times, const Row_stats* stats, int count)
{
    static const Usual_lines_writer write_usual_lines = Run_usual_lines();
    char lines[lines_at_once * longest_usual_line + usual_line_slack];
    int done = 0;
    while (done < count) {
        const int wanted = count - done < lines_at_once ? count - done : lines_at_once;
        int written;
        const char* const end = write_usual_lines(lines, times + done, stats + done, wanted, written);
        out.append(lines, static_cast<std::size_t>(end - lines));
        done += written;
        if (written < wanted) {
            Append_other_line(out, times[done], stats[done]);
            ++done;
        }
    }
}

void Append_record_line_fast(std::string& out, double time, const Row_stats& stats)
{
    Append_record_lines_fast(out, &time, &stats, 1);
}
