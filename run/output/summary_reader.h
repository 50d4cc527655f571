// The inverse of the summary's format: a summary file's lines read back, its
// header line's quantity and each record line's time and six statistics, in
// the fixed "%07.03f" fields or at full precision ("1.2345e-05", "nan",
// "-nan", "inf"). Words may stand apart by any spaces, tabs and carriage
// returns.
#ifndef DENDSUM_RUN_OUTPUT_SUMMARY_READER_H
#define DENDSUM_RUN_OUTPUT_SUMMARY_READER_H

#include <cstddef>
#include <string>
#include <string_view>

// The statistics' names, in the summary's column order; the header appends
// the quantity to each.
constexpr std::size_t summary_statistics = 6;
extern const char* const summary_statistic_names[summary_statistics];

// A record line's fields: the time as a double, the statistics as floats,
// each correctly rounded from its decimal.
struct Summary_record {
    double time = 0.0;
    float stats[summary_statistics] = {};
};

// What a line of a summary is, read in the file's order.
enum class Summary_line {
    header,         // the first line, naming the quantity
    not_a_summary,  // the first line, which is not a summary's header
    record,         // a time and six statistics
    empty,          // no word at all: it holds no record and ends nothing
    malformed,      // a later line that is not a record line
};

// Where a reading of a summary's lines has got to.
struct Summary_reading {
    std::size_t line_number = 0;  // of the line read last, the header's is 1
    std::string quantity;         // the header's, once it has been read
};

// Reads the next line of a summary (without its newline); for a record line
// sets record.
Summary_line Read_summary_line(Summary_reading& reading, std::string_view line, Summary_record& record);

#endif
