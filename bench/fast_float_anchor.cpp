// An anchor for the speed of number reading: fast_float's from_chars, on one
// core, over the very words dendsum converts in a table (each record's time
// and the QUANTITY's submembrane and cytosol columns, chosen by the header's
// names as dendsum chooses them). The table is read and split into those
// words first; then every pass converts all of them, timed alone. Writes
// "WORDS NANOSECONDS_PER_WORD SUM": the median pass's time per word, and the
// sum of the last pass's values, which keeps the conversions from being
// dropped.
//
//   fast_float_anchor TABLE QUANTITY PASSES
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include <fast_float/fast_float.h>

namespace {

bool Read_file(const char* name, std::string& contents)
{
    std::FILE* const file = std::fopen(name, "rb");
    if (file == nullptr) {
        return false;
    }
    char buffer[1 << 16];
    std::size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
        contents.append(buffer, got);
    }
    const bool read_all = std::ferror(file) == 0;
    return std::fclose(file) == 0 && read_all;
}

bool Contains(std::string_view name, const std::string& word)
{
    return name.find(word) != std::string_view::npos;
}

bool Ends_with(std::string_view name, std::string_view suffix)
{
    return name.size() >= suffix.size() && name.substr(name.size() - suffix.size()) == suffix;
}

// The header's column names, split at single spaces.
std::vector<std::string_view> Split_at_spaces(std::string_view line)
{
    std::vector<std::string_view> names;
    std::size_t start = 0;
    for (;;) {
        const std::size_t space = line.find(' ', start);
        names.push_back(line.substr(start, space - start));
        if (space == std::string_view::npos) {
            return names;
        }
        start = space + 1;
    }
}

// The positions of the words converted in every record: the time, then the
// columns of each kind, in header order; a column of both kinds counts twice.
std::vector<std::size_t> Converted_positions(const std::vector<std::string_view>& names, const std::string& quantity)
{
    std::vector<std::size_t> positions{0};
    for (const char* kind : {"submembrane", "cytosol"}) {
        for (std::size_t i = 0; i < names.size(); ++i) {
            if (Contains(names[i], "_" + quantity) && Contains(names[i], std::string("_") + kind) &&
                Ends_with(names[i], quantity)) {
                positions.push_back(i);
            }
        }
    }
    std::sort(positions.begin(), positions.end());
    return positions;
}

bool Is_blank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

// Appends a record's words at the given positions; false if it has too few.
bool Add_words(std::string_view record, const std::vector<std::size_t>& positions, std::vector<std::string_view>& words)
{
    std::size_t next = 0;
    std::size_t word = 0;
    std::size_t i = 0;
    while (next < positions.size()) {
        while (i < record.size() && Is_blank(record[i])) {
            ++i;
        }
        if (i == record.size()) {
            return false;
        }
        const std::size_t start = i;
        while (i < record.size() && !Is_blank(record[i])) {
            ++i;
        }
        while (next < positions.size() && positions[next] == word) {
            words.push_back(record.substr(start, i - start));
            ++next;
        }
        ++word;
    }
    return true;
}

// Converts every word; false, with the word, if one is not a whole number.
bool Convert_all(const std::vector<std::string_view>& words, double& sum, std::string_view& bad)
{
    double total = 0;
    for (const std::string_view word : words) {
        double value = 0;
        const auto parsed = fast_float::from_chars(word.data(), word.data() + word.size(), value);
        if (parsed.ec != std::errc() || parsed.ptr != word.data() + word.size()) {
            bad = word;
            return false;
        }
        total += value;
    }
    sum = total;
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    long passes = 0;
    if (argc != 4 || std::sscanf(argv[3], "%ld", &passes) != 1 || passes < 1) {
        std::fprintf(stderr, "usage: fast_float_anchor TABLE QUANTITY PASSES (PASSES >= 1)\n");
        return 2;
    }
    const char* const name = argv[1];
    const std::string quantity = argv[2];
    std::string table;
    if (!Read_file(name, table) || table.empty()) {
        std::fprintf(stderr, "fast_float_anchor: cannot read %s, or it is empty\n", name);
        return 1;
    }
    const std::string_view text(table);
    std::size_t line_end = text.find('\n');
    const std::vector<std::size_t> positions = Converted_positions(Split_at_spaces(text.substr(0, line_end)), quantity);
    std::vector<std::string_view> words;
    long record = 0;
    while (line_end != std::string_view::npos && line_end + 1 < text.size()) {
        const std::size_t start = line_end + 1;
        line_end = text.find('\n', start);
        ++record;
        if (!Add_words(text.substr(start, line_end - start), positions, words)) {
            std::fprintf(stderr, "fast_float_anchor: %s: record %ld has fewer words than the header\n", name, record);
            return 1;
        }
    }
    std::vector<double> seconds;
    double sum = 0;
    for (long pass = 0; pass < passes; ++pass) {
        std::string_view bad;
        const auto started = std::chrono::steady_clock::now();
        const bool converted = Convert_all(words, sum, bad);
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - started;
        if (!converted) {
            std::fprintf(stderr, "fast_float_anchor: %s: \"%.*s\" is not wholly a number\n", name,
                         static_cast<int>(bad.size()), bad.data());
            return 1;
        }
        seconds.push_back(elapsed.count());
    }
    std::sort(seconds.begin(), seconds.end());
    const double median = seconds[seconds.size() / 2];
    const double per_word = words.empty() ? 0.0 : median * 1e9 / static_cast<double>(words.size());
    std::printf("%zu %.3f %.17g\n", words.size(), per_word, sum);
    return 0;
}
