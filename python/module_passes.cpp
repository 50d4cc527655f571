/*
 * Reads tables and summary files into plain structs, leaving open errors, read problems and
 * interruptions in their fields for the caller to turn into exceptions. The four entry points each
 * hand a lambda to Read_opened, which opens the file, runs the lambda on a Line_reader and stops
 * the reader afterwards. Table passes take the header first, since the column plans come from it,
 * then collect rows through a callback that stores a block and asks keep_going whether to go on.
 * Callers must look at the failure fields before the columns, which may be partly filled.
 */
#include <cerrno>
#include <functional>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "python/column_buffers.h"
#include "python/module_passes.h"
#include "run/input/line_reader.h"
#include "run/output/summary_reader.h"
#include "run/pass/pass.h"
#include "run/pass/record_values.h"
#include "run/run.h"

namespace {

// Opens a table or summary for reading; -1 with errno set when it cannot
// be, a directory included.
int Open_file(const std::string& path)
{
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return -1;
    }
    // open() with O_RDONLY succeeds on a directory, so the descriptor is examined here to fail at
    // once with EISDIR rather than at the first read.
    struct stat info;
    if (fstat(fd, &info) != 0 || S_ISDIR(info.st_mode)) {
        const int error = S_ISDIR(info.st_mode) ? EISDIR : errno;
        close(fd);
        // Set after close(), which may itself change errno; Read_opened takes the reason from
        // there.
        errno = error;
        return -1;
    }
    return fd;
}

// Opens path and reads it with read(reader), a compressed file decoded on up
// to decoding_threads threads, reading's errno in open_error
// and the file's format in compression. False when memory ran out on this
// thread, which ends the read; the file is closed either way.
template <typename Read>
bool Read_opened(const std::string& path, int decoding_threads, int& open_error, Compression& compression, Read read)
{
    const int fd = Open_file(path);
    if (fd < 0) {
        open_error = errno;
        // True although nothing was read: false is kept for memory that ran out, and open_error
        // already tells of this failure.
        return true;
    }
    Line_reader reader;
    bool memory_left = true;
    try {
        Start_reading(reader, fd, decoding_threads);
        read(reader);
    } catch (const std::bad_alloc&) {
        // Caught here rather than in the callers, so that control still reaches Stop_reading
        // below.
        memory_left = false;
    }
    // Known once the first bytes are read, and forgotten when reading stops.
    compression = reader.compression;
    Stop_reading(reader);
    return memory_left;
}

// The header line, or an empty one for a table with no line; false, with
// the header's problem set, when it could not be read.
bool Read_header(Line_reader& reader, Read_problem& header_problem, std::string& header_line)
{
    std::string_view header;
    const Read_status read = Read_line(reader, header);
    if (read == Read_status::error) {
        header_problem = Reading_problem(reader);
        return false;
    }
    // Copied because a string_view owns no text, and the header line is still needed after the
    // reader has stopped.
    header_line = read == Read_status::line ? std::string(header) : std::string();
    return true;
}

// On a header that cannot be read it returns with plans and columns empty, so header_problem must
// be checked before plans is indexed by quantity.
void Read_table(Line_reader& reader, const std::vector<std::string>& quantities, int threads,
                const std::function<bool()>& keep_going, Table_pass& pass)
{
    if (!Read_header(reader, pass.header_problem, pass.header_line)) {
        return;
    }
    for (const std::string& quantity : quantities) {
        pass.plans.push_back(Plan_columns(pass.header_line, quantity));
    }
    // One flat list, six columns to a quantity: statistic s of quantity q is at q * 6 + s, so with
    // two quantities there are 12 columns and the second's start at 6.
    pass.columns.stats.resize(quantities.size() * summary_statistics);
    const Rows_taker take = [&pass, &quantities, &keep_going](const std::string& rows) {
        if (!Add_rows(pass.columns, quantities.size(), rows)) {
            return false;
        }
        // Asked after the block is stored; interrupted tells this stop apart from one where the
        // rows could not be added.
        if (!keep_going()) {
            pass.interrupted = true;
            return false;
        }
        return true;
    };
    pass.end = Collect_rows(reader, pass.plans, threads, take);
    if (pass.end == Rows_end::read_error) {
        pass.problem = Reading_problem(reader);
    }
}

void Read_values(Line_reader& reader, const std::string& quantity, const std::string& kind, int threads,
                 const std::function<bool()>& keep_going, Values_pass& pass)
{
    if (!Read_header(reader, pass.header_problem, pass.header_line)) {
        return;
    }
    pass.plan = Plan_columns(pass.header_line, quantity);
    // Dereferenced unchecked: Run_values_pass has already turned away a kind for which
    // Kind_positions gives null.
    pass.positions = *Kind_positions(pass.plan, kind);
    pass.names = Names_at(pass.header_line, pass.positions);
    // Values per record, which the binding uses as the array's second dimension: 100 records of 3
    // columns make a 100 x 3 array. It is 0 when the quantity selects no column of the kind.
    pass.columns.width = pass.positions.size();
    const Values_plan plan = Plan_values(pass.plan.nmembers, pass.positions);
    const Rows_taker take = [&pass, &keep_going](const std::string& rows) {
        if (!Add_values(pass.columns, rows)) {
            return false;
        }
        if (!keep_going()) {
            pass.interrupted = true;
            return false;
        }
        return true;
    };
    pass.end = Collect_values(reader, plan, threads, take);
    if (pass.end == Rows_end::read_error) {
        pass.problem = Reading_problem(reader);
    }
}

void Read_summary_lines(Line_reader& reader, Summary_read& read)
{
    read.columns.stats.resize(summary_statistics);
    Summary_reading reading;
    Summary_record record;
    std::string_view line;
    Read_status status = Read_line(reader, line);
    // A file with no line at all counts as not a summary, but a read error on the first line does
    // not: it skips the loop and is reported as a problem at the end.
    read.not_a_summary =
        status == Read_status::end ||
        (status == Read_status::line && Read_summary_line(reading, line, record) == Summary_line::not_a_summary);
    while (status == Read_status::line && !read.not_a_summary) {
        status = Read_line(reader, line);
        if (status != Read_status::line) {
            break;
        }
        const Summary_line kind = Read_summary_line(reading, line, record);
        if (kind == Summary_line::empty) {
            // Empty lines are passed over, unlike in a table, where one ends the pass.
            continue;
        }
        if (kind != Summary_line::record) {
            read.bad_line = reading.line_number;
            break;
        }
        // Room for the whole record is made before any of it is appended, so the time and the
        // statistics keep equal lengths.
        if (!Make_room_for(read.columns, 1)) {
            read.columns.out_of_memory = true;
            break;
        }
        Append_bytes(read.columns.time, &record.time, sizeof record.time);
        for (std::size_t s = 0; s < summary_statistics; ++s) {
            Append_bytes(read.columns.stats[s], &record.stats[s], sizeof(float));
        }
        // Counted once all seven values are in: after 3 records the time holds 24 bytes and each
        // statistic 12.
        ++read.columns.records;
    }
    read.quantity = reading.quantity;
    // Leaving the loop at a bad line or for want of memory keeps status at line, so only a failed
    // read sets problem here; the records before it stay in the columns.
    if (status == Read_status::error) {
        read.problem = Reading_problem(reader);
    }
}

}  // namespace

void Run_pass(const std::string& path, const std::vector<std::string>& quantities, int threads,
              const std::function<bool()>& keep_going, Table_pass& pass)
{
    if (!Read_opened(path, threads, pass.open_error, pass.compression,
                     [&](Line_reader& reader) { Read_table(reader, quantities, threads, keep_going, pass); })) {
        // Both fields are set because the bad_alloc may have cut the read short before it set
        // either, leaving end at its default, table_end.
        pass.end = Rows_end::read_error;
        pass.problem = Read_problem::out_of_memory;
    }
}

void Run_values_pass(const std::string& path, const std::string& quantity, const std::string& kind, int threads,
                     const std::function<bool()>& keep_going, Values_pass& pass)
{
    // An empty plan will do, as only the kind's name matters here; checking before the file is
    // opened means a wrong kind is reported even when the table does not exist.
    if (Kind_positions(Column_plan(), kind) == nullptr) {
        pass.unknown_kind = true;
        return;
    }
    if (!Read_opened(path, threads, pass.open_error, pass.compression,
                     [&](Line_reader& reader) { Read_values(reader, quantity, kind, threads, keep_going, pass); })) {
        pass.end = Rows_end::read_error;
        pass.problem = Read_problem::out_of_memory;
    }
}

void Read_summary_file(const std::string& path, Summary_read& read)
{
    if (!Read_opened(path, 1, read.open_error, read.compression,
                     [&](Line_reader& reader) { Read_summary_lines(reader, read); })) {
        read.problem = Read_problem::out_of_memory;
    }
}

void Read_table_header(const std::string& path, Header_read& read)
{
    const bool memory_left = Read_opened(path, 1, read.open_error, read.compression, [&read](Line_reader& reader) {
        // The result can be ignored: a failure is already in read.problem, and an empty table
        // leaves header_line empty with no problem.
        Read_header(reader, read.problem, read.header_line);
    });
    if (!memory_left) {
        read.problem = Read_problem::out_of_memory;
    }
}

const char* Ending_name(Rows_end end)
{
    switch (end) {
    case Rows_end::empty_line:
        return "empty_line";
    case Rows_end::incomplete:
        return "incomplete_line";
    case Rows_end::read_error:
        return "read_error";
    // Any other end counts as the table's end, so a new Rows_end value needs its own case above to
    // be told apart.
    default:
        return "table_end";
    }
}
