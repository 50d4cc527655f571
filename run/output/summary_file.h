// A summary file as a whole: created (or truncated) with its header line the
// way every summary is, and, for records whose statistics are already worked
// out (the Python module's), written whole with their lines, the same bytes
// as the pass writes for the same records.
#ifndef DENDSUM_RUN_OUTPUT_SUMMARY_FILE_H
#define DENDSUM_RUN_OUTPUT_SUMMARY_FILE_H

#include <cstddef>
#include <string>

#include "run/compression/compression.h"
#include "run/output/summary_format.h"
#include "run/output/summary_writer.h"

// What went wrong with a summary file.
enum class Summary_file_fault {
    none,
    format_not_in_build,  // its name asks for a format this build does not write
    cant_create,          // it could not be created, or opened again for appending
    cant_write,           // a write, the compressor's start or the close failed
    out_of_memory,        // no memory for its lines or its compressor
};
struct Summary_file_problem {
    Summary_file_fault fault = Summary_file_fault::none;
    int error = 0;                                // errno of the call that failed; 0 when none says why
    Compression compression = Compression::none;  // the format the name asks for
};

// Creates the file at path (mode 0666 before the umask), or truncates it, in
// the format its name asks for, writes the header line for quantity, flushed
// alone, and closes it; then opens it again for appending, which writer
// holds once true is returned, for the lines and Close_summary. False, with
// the problem, when any of that fails; writer then holds no file. Memory
// that runs out is left to the caller (std::bad_alloc).
bool Create_summary_file(const std::string& path, const std::string& quantity, Summary_writer& writer,
                         Summary_file_problem& problem);

// The records of a summary as columns: count times, and count values of
// each statistic, in the order of the Row_stats fields (M_cytosol,
// S_cytosol, S_cytosol1, M_submembrane, S_submembrane, S_submembrane1).
struct Summary_columns {
    const double* time = nullptr;
    const float* stats[6] = {};
    std::size_t count = 0;
};

// Writes the summary file at path whole, the bytes the command line writes
// for a table in a regular file whose records have these statistics: the
// header line for quantity, then each record's line in the precision,
// compressed as the name asks (".gz", ".zst", ".xz"). A write that fails
// leaves the file cut back to whole lines (a compressed one to the end of
// its last whole flush). Runs on the caller's thread (and a compressed
// summary's thread) and touches nothing but the file and the records.
Summary_file_problem Write_summary_file(const std::string& path, const std::string& quantity,
                                        const Summary_columns& records, const Field_precision& precision);

#endif
