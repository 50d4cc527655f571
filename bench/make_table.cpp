// Writes a deterministic benchmark table: a header naming the time and, for
// the quantities Ca and CaB, one soma column and a submembrane and a cytosol
// column per dendrite compartment; then one record per line, the time with
// four decimals and every value in one of the number formats simulators
// write:
//
//   fixed     "%.6f" of values between 0.05 and 5            2.345678
//   signed    "%.4f" of membrane voltages, -90 to +40          -58.0184
//   g         "%g" of concentrations, 1e-7 to 1e-2             0.000295363 4.66628e-05
//   e8        "%.8e" of the same concentrations                2.95363123e-04
//   stripped  "%.6f" with trailing zeros (and point) removed   2.3 1.25 0.000125 3
//   int       "%d" of counts, 0 to 99999                       4213
//   e18       "%.18e" of full-precision doubles                -7.047794761334644420e+01
//   g17       "%.17g" of the same doubles                      -70.477947613346444 4.5977808317575734e-06
//
// The doubles of e18 and g17, as a simulation's float64 arrays hold them,
// take turns at random among the magnitudes and signs of the other formats:
// values between 0.05 and 5, membrane voltages and concentrations.
//
//   make_table FORMAT COMPARTMENTS RECORDS [OUTPUT]    (no OUTPUT, or "-": stdout)
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace {

const char* const quantities[] = {"Ca", "CaB"};

constexpr std::uint64_t seed = 0x64656e6473756d31u;
constexpr std::size_t flush_size = 8u << 20;
constexpr std::uint64_t time_step = 250;          // 0.0250 in units of 0.0001
constexpr std::uint32_t lowest_value = 50000;     // 0.05 in units of 0.000001
constexpr std::uint32_t highest_value = 5000000;  // 5 in units of 0.000001

// splitmix64: the same sequence with every compiler and standard library.
std::uint64_t Next_random(std::uint64_t& state)
{
    state += 0x9e3779b97f4a7c15u;
    std::uint64_t mixed = state;
    mixed = (mixed ^ (mixed >> 30)) * 0xbf58476d1ce4e5b9u;
    mixed = (mixed ^ (mixed >> 27)) * 0x94d049bb133111ebu;
    return mixed ^ (mixed >> 31);
}

std::string Header_line(long compartments)
{
    std::string header = "time";
    for (const char* quantity : quantities) {
        header += std::string(" cell_soma_") + quantity;
        for (long i = 0; i < compartments; ++i) {
            const std::string index = std::to_string(i);
            header += " cell_dendrite_" + index + "_submembrane_" + quantity;
            header += " cell_dendrite_" + index + "_cytosol_" + quantity;
        }
    }
    header += '\n';
    return header;
}

// Writes the low `digits` decimal digits of number, zero-padded.
char* Put_digits(char* out, std::uint64_t number, int digits)
{
    for (int i = digits - 1; i >= 0; --i) {
        out[i] = static_cast<char>('0' + number % 10);
        number /= 10;
    }
    return out + digits;
}

// A number given in units of 10^-decimals, as "integer.fraction".
char* Put_fixed(char* out, std::uint64_t units, std::uint64_t scale, int decimals)
{
    out = std::to_chars(out, out + 20, units / scale).ptr;
    *out++ = '.';
    return Put_digits(out, units % scale, decimals);
}

enum class Format { fixed, signed_fixed, general, exponent, stripped, integer, exponent18, general17 };

struct Format_name {
    const char* name;
    Format format;
};

const Format_name format_names[] = {
    {"fixed", Format::fixed},    {"signed", Format::signed_fixed}, {"g", Format::general},
    {"e8", Format::exponent},    {"stripped", Format::stripped},   {"int", Format::integer},
    {"e18", Format::exponent18}, {"g17", Format::general17},
};

// A uniform double in [0, 1) from the top 53 bits.
double Unit(std::uint64_t& state)
{
    return static_cast<double>(Next_random(state) >> 11) * 0x1p-53;
}

// A concentration, spread evenly over the decades from 1e-7 to 1e-2.
double Concentration(std::uint64_t& state)
{
    return std::pow(10.0, -7.0 + 5.0 * Unit(state));
}

// A double with all its mantissa bits random: between 0.05 and 5, a
// membrane voltage or a concentration, a third of the values each.
double Full_double(std::uint64_t& state)
{
    switch (Next_random(state) % 3) {
    case 0:
        return 0.05 + 4.95 * Unit(state);
    case 1:
        return -90.0 + 130.0 * Unit(state);
    default:
        return Concentration(state);
    }
}

char* Put_printf(char* out, const char* format, double value)
{
    return out + std::snprintf(out, 32, format, value);
}

// "%.6f" of a value between 0.05 and 5 rounded to a random number of
// decimals, without the trailing zeros, and without the point if none is left.
char* Put_stripped(char* out, std::uint64_t& state)
{
    constexpr std::uint64_t span = highest_value - lowest_value + 1;
    std::uint64_t units = lowest_value + Next_random(state) % span;
    std::uint64_t scale = 1;
    for (std::uint64_t drop = Next_random(state) % 7; drop > 0; --drop) {
        scale *= 10;
    }
    units = units / scale * scale;
    char* end = Put_fixed(out, units, 1000000, 6);
    while (end[-1] == '0') {
        --end;
    }
    if (end[-1] == '.') {
        --end;
    }
    return end;
}

char* Put_value(char* out, Format format, std::uint64_t& state)
{
    constexpr std::uint64_t span = highest_value - lowest_value + 1;
    switch (format) {
    case Format::fixed:
        return Put_fixed(out, lowest_value + Next_random(state) % span, 1000000, 6);
    case Format::signed_fixed:
        return Put_printf(out, "%.4f", -90.0 + 130.0 * Unit(state));
    case Format::general:
        return Put_printf(out, "%g", Concentration(state));
    case Format::exponent:
        return Put_printf(out, "%.8e", Concentration(state));
    case Format::stripped:
        return Put_stripped(out, state);
    case Format::integer:
        return std::to_chars(out, out + 20, Next_random(state) % 100000).ptr;
    case Format::exponent18:
        return Put_printf(out, "%.18e", Full_double(state));
    case Format::general17:
        return Put_printf(out, "%.17g", Full_double(state));
    }
    return out;
}

char* Put_record(char* out, Format format, long record, long values, std::uint64_t& state)
{
    out = Put_fixed(out, static_cast<std::uint64_t>(record) * time_step, 10000, 4);
    for (long i = 0; i < values; ++i) {
        *out++ = ' ';
        out = Put_value(out, format, state);
    }
    *out++ = '\n';
    return out;
}

bool Write_block(std::FILE* file, const char* data, std::size_t size)
{
    return std::fwrite(data, 1, size, file) == size;
}

bool Write_table(std::FILE* file, Format format, long compartments, long records)
{
    const std::string header = Header_line(compartments);
    if (!Write_block(file, header.data(), header.size())) {
        return false;
    }
    const long values = 2 * (1 + 2 * compartments);
    // Time (at most 20 digits, point, 4 decimals), then a space and at most 25 bytes per value, then the newline.
    const std::size_t longest_line = 26 + 26 * static_cast<std::size_t>(values) + 1;
    std::vector<char> block(flush_size + longest_line);
    char* const start = block.data();
    char* end = start;
    std::uint64_t state = seed;
    for (long record = 0; record < records; ++record) {
        end = Put_record(end, format, record, values, state);
        if (static_cast<std::size_t>(end - start) >= flush_size) {
            if (!Write_block(file, start, static_cast<std::size_t>(end - start))) {
                return false;
            }
            end = start;
        }
    }
    return Write_block(file, start, static_cast<std::size_t>(end - start));
}

bool Parse_count(const char* text, long lowest, long& count)
{
    const std::string_view view(text);
    const auto parsed = std::from_chars(view.data(), view.data() + view.size(), count);
    return parsed.ec == std::errc() && parsed.ptr == view.data() + view.size() && count >= lowest;
}

bool Parse_format(const char* text, Format& format)
{
    for (const Format_name& entry : format_names) {
        if (std::strcmp(text, entry.name) == 0) {
            format = entry.format;
            return true;
        }
    }
    return false;
}

}  // namespace

int main(int argc, char** argv)
{
    Format format = Format::fixed;
    long compartments = 0;
    long records = 0;
    if (argc < 4 || argc > 5 || !Parse_format(argv[1], format) || !Parse_count(argv[2], 1, compartments) ||
        !Parse_count(argv[3], 0, records)) {
        std::fprintf(stderr,
                     "usage: make_table FORMAT COMPARTMENTS RECORDS [OUTPUT]\n"
                     "  FORMAT fixed, signed, g, e8, stripped, int, e18 or g17; COMPARTMENTS >= 1, RECORDS >= 0;\n"
                     "  no OUTPUT or \"-\" writes to standard output\n");
        return 2;
    }
    const char* const output = argc == 5 ? argv[4] : "-";
    const bool to_stdout = std::strcmp(output, "-") == 0;
    std::FILE* const file = to_stdout ? stdout : std::fopen(output, "wb");
    if (file == nullptr) {
        std::fprintf(stderr, "make_table: cannot create %s\n", output);
        return 1;
    }
    const bool written = Write_table(file, format, compartments, records);
    if (std::fclose(file) != 0 || !written) {
        std::fprintf(stderr, "make_table: cannot write %s\n", to_stdout ? "standard output" : output);
        return 1;
    }
    return 0;
}
