// The summary's header line, and the reference formatter of its record
// lines: every field by snprintf, the twin the fast formatter is tested
// against.
#include <cstdio>

#include "run/output/line_fields.h"
#include "run/output/summary_format.h"

namespace {

const char* const header_separator = " \t";

}  // namespace

std::string Summary_header(const std::string& quantity)
{
    std::string header = "#  time";
    for (const char* name :
         {"M_cytosol", "S_cytosol", "S_cytosol1", "M_submembrane", "S_submembrane", "S_submembrane1"}) {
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
