#include <algorithm>
#include <cerrno>
#include <new>

#include <fcntl.h>
#include <unistd.h>

#include "common/common.h"
#include "run/output/summary_file.h"

namespace {

// The records whose statistics are packed into Row_stats at a time, for the
// line formatters: few enough that their lines fit in the room the pending
// lines keep beyond a batch.
constexpr std::size_t lines_a_group = 16;

bool Fail(Summary_file_problem& problem, Summary_file_fault fault, int error)
{
    problem.fault = fault;
    problem.error = error;
    return false;
}

// Starts writing to the file just created, writes the header line alone
// and closes the file, which writer then no longer holds; memory that runs
// out closes it too.
bool Write_header(int created, const std::string& quantity, Summary_writer& writer, Summary_file_problem& problem)
{
    bool written = false;
    int write_error = 0;
    try {
        Start_summary(writer, created, 0);
        // Appended, not assigned: a string moved in would take the place of
        // the room Start_summary has reserved for the lines, and where memory
        // is short that room might not be had again.
        Pending_lines(writer) += Summary_header(quantity);
        errno = 0;
        written = Write_pending_flushed(writer);
        write_error = errno;
    } catch (const std::bad_alloc&) {
        close(created);
        writer.fd = -1;
        throw;
    }
    const int closed = close(created);
    const int close_error = errno;
    writer.fd = -1;
    if (!written) {
        return Fail(problem, Summary_file_fault::cant_write, write_error);
    }
    return closed == 0 || Fail(problem, Summary_file_fault::cant_write, close_error);
}

Row_stats Row_of(const Summary_columns& records, std::size_t record)
{
    return Row_stats{records.stats[0][record], records.stats[1][record], records.stats[2][record],
                     records.stats[3][record], records.stats[4][record], records.stats[5][record]};
}

// Appends the records' lines to the pending lines a group at a time, writes
// them each time a batch has gathered, then the rest with a compressed
// summary's end. False, with errno as the failed write left it, when a
// write fails.
bool Write_lines(Summary_writer& writer, const Summary_columns& records, const Field_precision& precision)
{
    Row_stats rows[lines_a_group];
    const std::size_t batch_bytes = Summary_batch_bytes(writer);
    for (std::size_t first = 0; first < records.count; first += lines_a_group) {
        const std::size_t count = std::min(lines_a_group, records.count - first);
        for (std::size_t k = 0; k < count; ++k) {
            rows[k] = Row_of(records, first + k);
        }
        Append_record_lines_in(Pending_lines(writer), records.time + first, rows, static_cast<int>(count), precision);
        if (Pending_lines(writer).size() >= batch_bytes && !Write_pending(writer)) {
            return false;
        }
    }
    return Write_pending(writer) && Finish_summary(writer);
}

}  // namespace

bool Create_summary_file(const std::string& path, const std::string& quantity, Summary_writer& writer,
                         Summary_file_problem& problem)
{
    problem.compression = Compression_of_name(path);
    if (!Compression_built_in(problem.compression)) {
        return Fail(problem, Summary_file_fault::format_not_in_build, 0);
    }
    const int created = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (created < 0) {
        return Fail(problem, Summary_file_fault::cant_create, errno);
    }
    errno = 0;
    if (!Start_compressing(writer, problem.compression)) {
        const int error = errno;
        close(created);
        return Fail(problem, Summary_file_fault::cant_write, error);
    }
    if (!Write_header(created, quantity, writer, problem)) {
        return false;
    }
    // Opened again for appending, so that every later write goes to the
    // file's end.
    const int appending = open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (appending < 0) {
        return Fail(problem, Summary_file_fault::cant_create, errno);
    }
    Start_summary(writer, appending, Summary_length(writer));
    return true;
}

Summary_file_problem Write_summary_file(const std::string& path, const std::string& quantity,
                                        const Summary_columns& records, const Field_precision& precision)
{
    Summary_file_problem problem;
    Summary_writer writer;
    try {
        if (Create_summary_file(path, quantity, writer, problem)) {
            errno = 0;
            if (!Write_lines(writer, records, precision)) {
                Fail(problem, Summary_file_fault::cant_write, errno);
            }
        }
    } catch (const std::bad_alloc&) {
        Fail(problem, Summary_file_fault::out_of_memory, ENOMEM);
    }
    if (writer.fd >= 0) {
        errno = 0;
        if (!Close_summary(writer) && problem.fault == Summary_file_fault::none) {
            Fail(problem, Summary_file_fault::cant_write, errno);
        }
    }
    return problem;
}
