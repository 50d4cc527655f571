// Writes a deterministic benchmark table: a header naming the time and, for
// the quantities Ca and CaB, one soma column and a submembrane and a cytosol
// column per dendrite compartment; then one record per line, the time with
// four decimals and every value between 0.05 and 5 with six decimals.
//
//   make_table COMPARTMENTS RECORDS [OUTPUT]    (no OUTPUT, or "-": stdout)
#include <charconv>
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
constexpr std::uint64_t time_step = 250;  // 0.0250 in units of 0.0001
constexpr std::uint32_t lowest_value = 50000;    // 0.05 in units of 0.000001
constexpr std::uint32_t highest_value = 5000000; // 5 in units of 0.000001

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

char* Put_record(char* out, long record, long values, std::uint64_t& state)
{
    out = Put_fixed(out, static_cast<std::uint64_t>(record) * time_step, 10000, 4);
    constexpr std::uint64_t span = highest_value - lowest_value + 1;
    for (long i = 0; i < values; ++i) {
        *out++ = ' ';
        out = Put_fixed(out, lowest_value + Next_random(state) % span, 1000000, 6);
    }
    *out++ = '\n';
    return out;
}

bool Write_block(std::FILE* file, const char* data, std::size_t size)
{
    return std::fwrite(data, 1, size, file) == size;
}

bool Write_table(std::FILE* file, long compartments, long records)
{
    const std::string header = Header_line(compartments);
    if (!Write_block(file, header.data(), header.size())) {
        return false;
    }
    const long values = 2 * (1 + 2 * compartments);
    // Time (at most 20 digits, point, 4 decimals), then a space and 8 bytes per value, then the newline.
    const std::size_t longest_line = 26 + 9 * static_cast<std::size_t>(values) + 1;
    std::vector<char> block(flush_size + longest_line);
    char* const start = block.data();
    char* end = start;
    std::uint64_t state = seed;
    for (long record = 0; record < records; ++record) {
        end = Put_record(end, record, values, state);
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

} // namespace

int main(int argc, char** argv)
{
    long compartments = 0;
    long records = 0;
    if (argc < 3 || argc > 4 || !Parse_count(argv[1], 1, compartments) || !Parse_count(argv[2], 0, records)) {
        std::fprintf(stderr, "usage: make_table COMPARTMENTS RECORDS [OUTPUT]\n"
                             "  COMPARTMENTS >= 1, RECORDS >= 0; no OUTPUT or \"-\" writes to standard output\n");
        return 2;
    }
    const bool to_stdout = argc == 3 || std::strcmp(argv[3], "-") == 0;
    std::FILE* const file = to_stdout ? stdout : std::fopen(argv[3], "wb");
    if (file == nullptr) {
        std::fprintf(stderr, "make_table: cannot create %s\n", argv[3]);
        return 1;
    }
    const bool written = Write_table(file, compartments, records);
    if (std::fclose(file) != 0 || !written) {
        std::fprintf(stderr, "make_table: cannot write %s\n", to_stdout ? "standard output" : argv[3]);
        return 1;
    }
    return 0;
}
