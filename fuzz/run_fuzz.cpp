// The whole run on arbitrary bytes as the table file, through the entry point
// the executable uses. Whatever the bytes, the exit status is one of the
// three, the console is whole lines, and the summary file holds exactly the
// header line and the lines the reference record path gives up to the stop.
// Bytes that start as a stream of a format of the format table
// (run/compression/format_table.h) are decompressed at once by the format's
// library first, apart from the reader's code; a stream the library cannot
// decompress must give a read error after whole summary lines. A gzip table
// is run with both inflaters, ISA-L's and zlib's, which must give the same
// console, status and summary.
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <string_view>

#include <lzma.h>
#include <unistd.h>
#include <zlib.h>
#include <zstd.h>
#include <zstd_errors.h>

#include "fuzz/fuzz_input.h"
#include "run/compression/compression.h"
#include "run/compression/format_table.h"
#include "run/output/summary_format.h"
#include "run/pass/record.h"
#include "run/run.h"

namespace {

std::string directory;

void Remove_directory()
{
    rmdir(directory.c_str());
}

// One temporary directory per process, removed when the process ends.
const std::string& Work_directory()
{
    if (directory.empty()) {
        const char* tmp = std::getenv("TMPDIR");
        std::string name = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/dendsum_fuzz_XXXXXX";
        Require(mkdtemp(&name[0]) != nullptr, "mkdtemp");
        directory = name;
        std::atexit(Remove_directory);
    }
    return directory;
}

void Write_file(const std::string& path, std::string_view bytes)
{
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    file.close();
    Require(!file.fail(), "writing the table file");
}

bool Read_file(const std::string& path, std::string& bytes)
{
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        return false;
    }
    std::ostringstream all;
    all << file.rdbuf();
    bytes = all.str();
    return true;
}

bool Ends_with(const std::string& text, std::string_view end)
{
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

struct Reference_summary {
    std::string summary;
    bool incomplete = false;
};

// The summary the table must give, from the reader's line rules (a last line
// without a newline is a line) and the reference record path.
Reference_summary Summarise_by_reference(std::string_view table, const std::string& quantity)
{
    Reference_summary expected;
    expected.summary = Summary_header(quantity);
    std::size_t next = 0;
    const auto take_line = [&](std::string_view& line) {
        if (next >= table.size()) {
            return false;
        }
        const std::size_t newline = table.find('\n', next);
        const std::size_t end = newline == std::string_view::npos ? table.size() : newline;
        line = table.substr(next, end - next);
        next = end + 1;
        return true;
    };
    std::string_view header;
    const Column_plan plan = Plan_columns(take_line(header) ? std::string(header) : std::string(), quantity);
    Token_list words;
    std::string_view line;
    while (take_line(line)) {
        double time = 0.0;
        Row_stats stats;
        const Record_verdict verdict = Reference_record(line, plan, words, time, stats);
        if (verdict == Record_verdict::empty) {
            break;
        }
        if (verdict == Record_verdict::incomplete) {
            expected.incomplete = true;
            break;
        }
        Append_record_line(expected.summary, time, stats);
    }
    return expected;
}

// A field as "%07.03f" writes it: a number with three decimals and at least
// seven characters, or a NaN or an infinity padded to seven with spaces.
bool Is_field(std::string_view field)
{
    for (const std::string_view special : {"   -nan", "    nan", "   -inf", "    inf"}) {
        if (field == special) {
            return true;
        }
    }
    std::size_t at = !field.empty() && field[0] == '-' ? 1 : 0;
    const std::size_t digits_start = at;
    while (at < field.size() && field[at] >= '0' && field[at] <= '9') {
        ++at;
    }
    if (at == digits_start || at + 4 != field.size() || field[at] != '.') {
        return false;
    }
    for (std::size_t i = at + 1; i < field.size(); ++i) {
        if (field[i] < '0' || field[i] > '9') {
            return false;
        }
    }
    return field.size() >= 7;
}

// Every line after the header line: seven fields joined by " \t\t", newline-terminated.
void Check_record_lines(std::string_view lines)
{
    while (!lines.empty()) {
        const std::size_t newline = lines.find('\n');
        Require(newline != std::string_view::npos, "a summary line ends with a newline");
        std::string_view line = lines.substr(0, newline);
        lines.remove_prefix(newline + 1);
        for (int field = 0; field < 7; ++field) {
            const std::size_t separator = line.find(" \t\t");
            Require((separator == std::string_view::npos) == (field == 6), "seven fields on a summary line");
            Require(Is_field(line.substr(0, separator)), "a field formatted as %07.03f");
            line.remove_prefix(separator == std::string_view::npos ? line.size() : separator + 3);
        }
    }
}

// Decompressed output beyond this is not compared: the run's time would go
// to one repeated line.
constexpr std::size_t decoded_limit = 1u << 22;

enum class Decoded { whole, damaged, too_large };

// gzip members one after the other, each inflated in one call, and any zero
// padding after them.
Decoded Inflate_members(std::string_view packed, std::string& plain)
{
    std::string out(decoded_limit, '\0');
    std::size_t made = 0;
    while (!packed.empty()) {
        z_stream z = {};
        Require(inflateInit2(&z, 16 + MAX_WBITS) == Z_OK, "inflateInit2");
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.data()));
        z.avail_in = static_cast<uInt>(packed.size());
        z.next_out = reinterpret_cast<Bytef*>(&out[made]);
        z.avail_out = static_cast<uInt>(out.size() - made);
        const int result = inflate(&z, Z_FINISH);
        made = out.size() - z.avail_out;
        packed.remove_prefix(packed.size() - z.avail_in);
        inflateEnd(&z);
        if (result != Z_STREAM_END) {
            return result == Z_BUF_ERROR && made == out.size() ? Decoded::too_large : Decoded::damaged;
        }
        // Zero bytes after a member, and nothing else, are padding, as gzip -t has it.
        if (packed.find_first_not_of('\0') == std::string_view::npos) {
            break;
        }
    }
    plain = out.substr(0, made);
    return Decoded::whole;
}

// zstd's streaming decoder, as the reader uses it: the one-call decoder
// does not keep a window, so it never refuses one as too large.
Decoded Decompress_zstd(std::string_view packed, std::string& plain)
{
    std::string out(decoded_limit, '\0');
    ZSTD_DCtx* context = ZSTD_createDCtx();
    ZSTD_DCtx_setParameter(context, ZSTD_d_windowLogMax, zstd_window_log_max);
    ZSTD_inBuffer in{packed.data(), packed.size(), 0};
    ZSTD_outBuffer made{&out[0], out.size(), 0};
    Decoded decoded = Decoded::whole;
    for (;;) {
        const std::size_t in_before = in.pos;
        const std::size_t made_before = made.pos;
        const std::size_t result = ZSTD_decompressStream(context, &made, &in);
        if (ZSTD_isError(result) != 0) {
            decoded = ZSTD_getErrorCode(result) == ZSTD_error_frameParameter_windowTooLarge ? Decoded::too_large
                                                                                            : Decoded::damaged;
            break;
        }
        if (made.pos == made.size && result != 0) {
            decoded = Decoded::too_large;
            break;
        }
        if (in.pos == in.size && result == 0) {
            break;
        }
        if (in.pos == in_before && made.pos == made_before) {
            // No input left for a frame that is not finished.
            decoded = Decoded::damaged;
            break;
        }
    }
    ZSTD_freeDCtx(context);
    if (decoded == Decoded::whole) {
        plain = out.substr(0, made.pos);
    }
    return decoded;
}

// liblzma's one-call decoder, with the reader's limit on its memory.
Decoded Decompress_xz(std::string_view packed, std::string& plain)
{
    std::string out(decoded_limit, '\0');
    std::uint64_t limit = xz_memory_limit;
    std::size_t in_pos = 0;
    std::size_t made = 0;
    const lzma_ret result = lzma_stream_buffer_decode(
        &limit, LZMA_CONCATENATED, nullptr, reinterpret_cast<const std::uint8_t*>(packed.data()), &in_pos,
        packed.size(), reinterpret_cast<std::uint8_t*>(&out[0]), &made, out.size());
    if (result == LZMA_OK) {
        plain = out.substr(0, made);
        return Decoded::whole;
    }
    // The output is counted only on success: a buffer error is output beyond the limit.
    return result == LZMA_MEMLIMIT_ERROR || result == LZMA_BUF_ERROR ? Decoded::too_large : Decoded::damaged;
}

// The library's decoder of each format of the format table, in its order.
struct Library_decoder {
    Compression compression;
    Decoded (*decompress)(std::string_view packed, std::string& plain);
};
constexpr Library_decoder library_decoders[] = {
    {Compression::gzip, Inflate_members},
    {Compression::zstd, Decompress_zstd},
    {Compression::xz, Decompress_xz},
};

constexpr bool Every_format_has_a_library_decoder()
{
    if (std::size(library_decoders) != std::size(compression_formats)) {
        return false;
    }
    for (std::size_t i = 0; i < std::size(compression_formats); ++i) {
        if (library_decoders[i].compression != compression_formats[i].compression) {
            return false;
        }
    }
    return true;
}
static_assert(Every_format_has_a_library_decoder(), "a library decoder for each row of the format table");

// The library's decoder of the format, with the reader's limits on memory.
Decoded Decompress(Compression compression, std::string_view packed, std::string& plain)
{
    for (const Library_decoder& decoder : library_decoders) {
        if (decoder.compression == compression) {
            return decoder.decompress(packed, plain);
        }
    }
    return Decoded::damaged;
}

// What one run leaves: its console, its exit status and its summary.
struct Run_result {
    std::string report;
    int status = 0;
    std::string summary;
    bool summary_exists = false;
};

Run_result Run_on(const Fuzz_input& input, const std::string& table, const std::string& summary_name)
{
    Write_file(table, input.rest);
    std::ostringstream console;
    std::ostringstream hints;
    const char* const argv[] = {"dendsum", table.c_str(), input.quantity.c_str(), nullptr};
    Run_result result;
    result.status = Run_dendsum(3, argv, console, hints);
    result.report = console.str();
    result.summary_exists = summary_name != table && Read_file(summary_name, result.summary);
    unlink(table.c_str());
    if (summary_name != table) {
        unlink(summary_name.c_str());
    }
    return result;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const Fuzz_input input = Split_fuzz_input(data, size);
    const std::string table = Work_directory() + "/t.txt";
    std::string summary_name;
    Output_name(table, input.quantity, summary_name);
    const Run_result run = Run_on(input, table, summary_name);
    if (Detect_compression(input.rest) == Compression::gzip && Gzip_inflater_built_in(Gzip_inflater::isal)) {
        // The run just made inflated with ISA-L; zlib's inflater must give the same run.
        setenv("DENDSUM_GZIP_INFLATER", "zlib", 1);
        const Run_result by_zlib = Run_on(input, table, summary_name);
        unsetenv("DENDSUM_GZIP_INFLATER");
        Require(by_zlib.report == run.report, "the same console with either gzip inflater");
        Require(by_zlib.status == run.status, "the same exit status with either gzip inflater");
        Require(by_zlib.summary_exists == run.summary_exists && by_zlib.summary == run.summary,
                "the same summary with either gzip inflater");
    }
    const std::string& report = run.report;
    const int status = run.status;
    const std::string& summary = run.summary;
    const bool summary_exists = run.summary_exists;

    Require(!report.empty() && report.back() == '\n', "the console ends with a newline");
    std::string plain(input.rest);
    const Compression compression = Detect_compression(input.rest);
    const Decoded decoded = compression == Compression::none ? Decoded::whole
                                                             : Decompress(compression, input.rest, plain);
    if (decoded == Decoded::too_large) {
        return 0;
    }
    // Damage before the header line ends the run before the quantity is looked
    // at. A stream both damaged and with too large a window may be either.
    const std::size_t last_line = report.rfind('\n', report.size() - 2) + 1;
    if (decoded == Decoded::damaged && report.compare(last_line, 17, "*****  Can't read") == 0 &&
        Ends_with(report, ": " + table + "\n")) {
        Require(status == exit_file_error, "a damaged stream is a read error");
        if (summary_exists) {
            const std::string header = Summary_header(input.quantity);
            Require(summary.compare(0, header.size(), header) == 0, "the summary starts with its header line");
            Check_record_lines(std::string_view(summary).substr(header.size()));
        }
        return 0;
    }
    if (input.quantity.empty()) {
        Require(status == exit_usage_error, "an empty quantity is a usage error");
        Require(Ends_with(report, "*****  Output would replace the input: " + table + "\n"), "replace message");
        return 0;
    }
    if (input.quantity.find('/') != std::string::npos) {
        // The summary would go into a folder that does not exist.
        Require(status == exit_file_error, "a summary in a missing folder is a file error");
        Require(Ends_with(report, "*****  Can't create: " + summary_name + "\n"), "create message");
        Require(!summary_exists, "no summary in a missing folder");
        return 0;
    }
    Require(decoded != Decoded::damaged, "a damaged stream is a read error");
    Require(status == exit_success, "a readable table gives status 0");
    Require(summary_exists, "the summary file exists");
    const Reference_summary expected = Summarise_by_reference(plain, input.quantity);
    const std::string header = Summary_header(input.quantity);
    Require(summary.compare(0, header.size(), header) == 0, "the summary starts with its header line");
    Check_record_lines(std::string_view(summary).substr(header.size()));
    Require(summary == expected.summary, "the summary equals the reference path's");
    Require((report.find("*****  Incomplete line \n") != std::string::npos) == expected.incomplete,
            "an incomplete record is reported");
    return 0;
}
