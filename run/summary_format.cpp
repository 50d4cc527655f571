#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "run/summary_format.h"

namespace {

const char* const field_separator = " \t\t";
const char* const header_separator = " \t";

// The seven fields of a record's summary line, each appended by append_field.
void Append_fields(std::string& out, double time, const Row_stats& stats, void (*append_field)(std::string&, double))
{
    append_field(out, time);
    for (const float value : {stats.M_cytosol, stats.S_cytosol, stats.S_cytosol1, stats.M_submembrane,
                              stats.S_submembrane, stats.S_submembrane1}) {
        out += field_separator;
        append_field(out, value);
    }
    out += '\n';
}

} // namespace

std::string Summary_header(const std::string& quantity)
{
    std::string header = "#  time";
    for (const char* name : {"M_cytosol", "S_cytosol", "S_cytosol1", "M_submembrane", "S_submembrane",
                             "S_submembrane1"}) {
        header += header_separator;
        header += name;
        header += quantity;
    }
    header += '\n';
    return header;
}

void Append_field(std::string& out, double value)
{
    // Every statistic and every ordinary time fits in the fixed buffer; a huge
    // time is formatted a second time into a buffer of its full length.
    char buffer[100];
    const int length = std::snprintf(buffer, sizeof buffer, "%07.03f", value);
    if (static_cast<std::size_t>(length) < sizeof buffer) {
        out.append(buffer, static_cast<std::size_t>(length));
        return;
    }
    const std::size_t start = out.size();
    out.resize(start + static_cast<std::size_t>(length) + 1);
    std::snprintf(&out[start], static_cast<std::size_t>(length) + 1, "%07.03f", value);
    out.resize(start + static_cast<std::size_t>(length));
}

void Append_record_line(std::string& out, double time, const Row_stats& stats)
{
    Append_fields(out, time, stats, Append_field);
}

namespace {

constexpr std::size_t field_width = 7;

// The magnitude of value in thousandths, rounded to the nearest, a tie to
// even, as printf rounds the exact binary value. False when it is not finite
// or too large for this (2^52 or more).
bool Thousandths(double value, std::uint64_t& thousandths)
{
    std::uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    const int exponent = static_cast<int>((bits >> 52) & 0x7FF);
    if (exponent == 0) {
        // Zero or subnormal: far below half a thousandth.
        thousandths = 0;
        return true;
    }
    // The value is mantissa / 2^shift.
    const int shift = 1075 - exponent;
    if (exponent == 0x7FF || shift <= 0) {
        return false;
    }
    if (shift >= 64) {
        // Below 2^-11, less than half a thousandth.
        thousandths = 0;
        return true;
    }
    const std::uint64_t mantissa = (bits & ((std::uint64_t{1} << 52) - 1)) | (std::uint64_t{1} << 52);
    const std::uint64_t scaled = mantissa * 1000;  // below 2^63
    std::uint64_t rounded = scaled >> shift;
    const std::uint64_t rest = scaled & ((std::uint64_t{1} << shift) - 1);
    const std::uint64_t half = std::uint64_t{1} << (shift - 1);
    if (rest > half || (rest == half && (rounded & 1) != 0)) {
        ++rounded;
    }
    thousandths = rounded;
    return true;
}

// Writes value as "%07.03f" formats it at at and returns the end, for a value
// that Thousandths takes (at most 21 characters); nullptr for any other.
char* Write_field(char* at, double value)
{
    std::uint64_t thousandths;
    if (!Thousandths(value, thousandths)) {
        return nullptr;
    }
    char* const start = at;
    if (std::signbit(value)) {
        *at++ = '-';
    }
    // The whole part has at least enough digits to fill the field's width.
    char whole[20];
    char* const whole_end = whole + sizeof whole;
    char* first = whole_end;
    std::uint64_t rest = thousandths / 1000;
    do {
        *--first = static_cast<char>('0' + rest % 10);
        rest /= 10;
    } while (rest != 0);
    const std::size_t fraction_and_point = 4;
    const std::size_t used = static_cast<std::size_t>(at - start) + static_cast<std::size_t>(whole_end - first) +
                             fraction_and_point;
    for (std::size_t pad = used; pad < field_width; ++pad) {
        *at++ = '0';
    }
    std::memcpy(at, first, static_cast<std::size_t>(whole_end - first));
    at += whole_end - first;
    const unsigned fraction = static_cast<unsigned>(thousandths % 1000);
    at[0] = '.';
    at[1] = static_cast<char>('0' + fraction / 100);
    at[2] = static_cast<char>('0' + fraction / 10 % 10);
    at[3] = static_cast<char>('0' + fraction % 10);
    return at + fraction_and_point;
}

// Longest field Write_field writes, or snprintf writes for a value that is
// not finite.
constexpr std::size_t longest_short_field = 21;

// Writes a field of the summary line at at: Write_field's, or snprintf's for
// a value that is not finite. nullptr for a value too large for both.
char* Write_any_field(char* at, double value)
{
    if (!std::isfinite(value)) {
        const int length = std::snprintf(at, field_width + 1, "%07.03f", value);
        return length == static_cast<int>(field_width) ? at + field_width : nullptr;
    }
    return Write_field(at, value);
}

} // namespace

void Append_field_fast(std::string& out, double value)
{
    char field[longest_short_field];
    const char* const end = Write_any_field(field, value);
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

void Append_record_line_fast(std::string& out, double time, const Row_stats& stats)
{
    // The whole line is put together here and appended at once.
    const double fields[] = {time, stats.M_cytosol, stats.S_cytosol, stats.S_cytosol1, stats.M_submembrane,
                             stats.S_submembrane, stats.S_submembrane1};
    constexpr std::size_t separator_length = 3;
    char line[7 * (longest_short_field + separator_length)];
    char* at = line;
    for (std::size_t i = 0; i < 7; ++i) {
        if (i > 0) {
            std::memcpy(at, field_separator, separator_length);
            at += separator_length;
        }
        at = Write_any_field(at, fields[i]);
        if (at == nullptr) {
            Append_fields(out, time, stats, Append_field_fast);
            return;
        }
    }
    *at++ = '\n';
    out.append(line, static_cast<std::size_t>(at - line));
}
