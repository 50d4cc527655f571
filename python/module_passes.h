// The Python module's reads, which run without the GIL: the pass over a
// table for the plans of several quantities, and the read of a summary file
// back, each into Result_columns; and the pass for the values of one
// quantity's columns of a kind, into Value_columns. Plain C++: the binding
// turns what they found into results and exceptions.
#ifndef DENDSUM_PYTHON_MODULE_PASSES_H
#define DENDSUM_PYTHON_MODULE_PASSES_H

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "common/common.h"
#include "python/column_buffers.h"
#include "run/compression/compression.h"
#include "run/pass/pass.h"

// What the pass over a table found, before it is made into results.
struct Table_pass {
    int open_error = 0;  // errno of a table that could not be opened
    Read_problem header_problem = Read_problem::none;
    Compression compression = Compression::none;  // the table's format, as its first bytes show
    std::string header_line;
    std::vector<Column_plan> plans;
    Result_columns columns;
    Rows_end end = Rows_end::table_end;
    Read_problem problem = Read_problem::none;
    bool interrupted = false;  // keep_going stopped the pass
};

// Opens the table and reads its header, the plans of the quantities and the
// rows of the pass. Between blocks and chunks, on the calling thread, it asks
// keep_going; false stops the pass. Memory that runs out on this thread ends
// the pass as a read problem, the table closed.
void Run_pass(const std::string& path, const std::vector<std::string>& quantities, int threads,
              const std::function<bool()>& keep_going, Table_pass& pass);

// What the pass for the values of a quantity's columns of a kind found.
struct Values_pass {
    int open_error = 0;         // errno of a table that could not be opened
    bool unknown_kind = false;  // the kind is not "dendrite", "submembrane" or "cytosol": nothing was opened
    Read_problem header_problem = Read_problem::none;
    Compression compression = Compression::none;  // the table's format, as its first bytes show
    std::string header_line;
    Column_plan plan;       // the quantity's
    Index_list positions;   // those of the kind's columns, in the header's order
    Token_list names;       // their names in the header
    Value_columns columns;  // the times, and records x positions.size() values
    Rows_end end = Rows_end::table_end;
    Read_problem problem = Read_problem::none;
    bool interrupted = false;  // keep_going stopped the pass
};

// Opens the table and reads its header, the quantity's plan and the values
// of the columns of the kind ("dendrite", "submembrane" or "cytosol") that
// the column rule selects, all of them, from the records the summary pass
// accepts: each value is the float of the double the summary pass reads for
// its word, and the pass ends where the summary pass ends. keep_going,
// threads and memory as for Run_pass.
void Run_values_pass(const std::string& path, const std::string& quantity, const std::string& kind, int threads,
                     const std::function<bool()>& keep_going, Values_pass& pass);

// What the read of a summary file found.
struct Summary_read {
    int open_error = 0;  // errno of a file that could not be opened
    Read_problem problem = Read_problem::none;
    Compression compression = Compression::none;  // the file's format, as its first bytes show
    bool not_a_summary = false;
    std::size_t bad_line = 0;  // the line number of a line that is not a record line
    std::string quantity;
    Result_columns columns;  // the time and the six statistics
};

// Opens the summary file and reads it (run/output/summary_reader.h), up to
// its end or its first line that is not a record line; memory that runs out
// ends the read as a read problem, the file closed.
void Read_summary_file(const std::string& path, Summary_read& read);

// What the read of a table's header found.
struct Header_read {
    int open_error = 0;  // errno of a table that could not be opened
    Read_problem problem = Read_problem::none;
    Compression compression = Compression::none;
    std::string header_line;  // empty for an empty table
};

// Opens the table and reads its header line alone.
void Read_table_header(const std::string& path, Header_read& read);

// How a pass ended, in the result's words: "table_end", "empty_line",
// "incomplete_line" or "read_error".
const char* Ending_name(Rows_end end);

#endif
