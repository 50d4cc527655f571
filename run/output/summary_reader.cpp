#include <charconv>
#include <cstdlib>
#include <string>
#include <string_view>
#include <system_error>
#include <type_traits>

#include "run/output/summary_reader.h"

const char* const summary_statistic_names[summary_statistics] = {"M_cytosol",     "S_cytosol",     "S_cytosol1",
                                                                 "M_submembrane", "S_submembrane", "S_submembrane1"};

namespace {

// A field of a summary line: a double for the time, a float for a
// statistic, from_chars in either case (correctly rounded, whatever the
// locale), taking "nan", "-nan", "inf" and "-inf" too, and one sign, "+" or
// "-", before the number.
template <typename T>
bool Field_value(std::string_view word, T& value)
{
    const char* begin = word.data();
    const char* const end = word.data() + word.size();
    if (begin != end && *begin == '+') {
        ++begin;
        if (begin != end && *begin == '-') {
            return false;
        }
    }
    const std::from_chars_result read = std::from_chars(begin, end, value);
    if (read.ptr != end) {
        return false;
    }
    if (read.ec == std::errc::result_out_of_range) {
        // A decimal too large reads as an infinity, one too small as a
        // subnormal or zero, each with its sign, as strtof and strtod read
        // them.
        const std::string copy(word);
        if constexpr (std::is_same_v<T, float>) {
            value = std::strtof(copy.c_str(), nullptr);
        } else {
            value = std::strtod(copy.c_str(), nullptr);
        }
        return true;
    }
    return read.ec == std::errc();
}

bool Is_separator(char byte)
{
    return byte == ' ' || byte == '\t' || byte == '\r';
}

// The words of a line, split at spaces, tabs and carriage returns: their
// count, or most + 1 when there are more than most.
std::size_t Split_words(std::string_view line, std::string_view* words, std::size_t most)
{
    std::size_t count = 0;
    std::size_t at = 0;
    while (at < line.size()) {
        while (at < line.size() && Is_separator(line[at])) {
            ++at;
        }
        if (at == line.size()) {
            break;
        }
        const std::size_t start = at;
        while (at < line.size() && !Is_separator(line[at])) {
            ++at;
        }
        if (count == most) {
            return most + 1;
        }
        words[count++] = line.substr(start, at - start);
    }
    return count;
}

// The quantity of a summary's header line, or false when it is not one.
bool Header_quantity(std::string_view line, std::string& quantity)
{
    constexpr std::size_t names = 2 + summary_statistics;
    std::string_view words[names + 1];
    if (Split_words(line, words, names) != names || words[0] != "#" || words[1] != "time") {
        return false;
    }
    const std::string_view first = words[2];
    const std::string_view prefix = summary_statistic_names[0];
    if (first.substr(0, prefix.size()) != prefix || first.size() == prefix.size()) {
        return false;
    }
    quantity = std::string(first.substr(prefix.size()));
    for (std::size_t s = 0; s < summary_statistics; ++s) {
        if (words[2 + s] != summary_statistic_names[s] + quantity) {
            return false;
        }
    }
    return true;
}

Summary_line Record_line(std::string_view line, Summary_record& record)
{
    constexpr std::size_t fields = 1 + summary_statistics;
    std::string_view words[fields + 1];
    const std::size_t count = Split_words(line, words, fields);
    if (count == 0) {
        return Summary_line::empty;
    }
    bool good = count == fields && Field_value(words[0], record.time);
    for (std::size_t s = 0; good && s < summary_statistics; ++s) {
        good = Field_value(words[s + 1], record.stats[s]);
    }
    return good ? Summary_line::record : Summary_line::malformed;
}

}  // namespace

Summary_line Read_summary_line(Summary_reading& reading, std::string_view line, Summary_record& record)
{
    if (++reading.line_number == 1) {
        return Header_quantity(line, reading.quantity) ? Summary_line::header : Summary_line::not_a_summary;
    }
    return Record_line(line, record);
}
