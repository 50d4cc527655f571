#include <charconv>
#include <cmath>
#include <cstdio>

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

void Append_field_fast(std::string& out, double value)
{
    if (!std::isfinite(value)) {
        Append_field(out, value);
        return;
    }
    // Fixed notation with three decimals gives the digits snprintf gives; the
    // padding to seven characters goes after the sign. The largest double
    // needs 314 characters.
    char digits[320];
    const std::to_chars_result written =
        std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed, 3);
    const std::size_t length = static_cast<std::size_t>(written.ptr - digits);
    constexpr std::size_t width = 7;
    if (length >= width) {
        out.append(digits, length);
        return;
    }
    const std::size_t sign = digits[0] == '-' ? 1 : 0;
    out.append(digits, sign);
    out.append(width - length, '0');
    out.append(digits + sign, length - sign);
}

void Append_record_line_fast(std::string& out, double time, const Row_stats& stats)
{
    Append_fields(out, time, stats, Append_field_fast);
}
