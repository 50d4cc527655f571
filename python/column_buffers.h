// The Python module's columns while they are filled: the times and the six
// statistics of each quantity, or the times and the values of some columns
// of the table, each in pages of its own that grow with mremap, so that
// growing never copies a column and never holds it twice; the pages past
// those written are never touched, but for the rest of the huge page being
// written in a column that takes huge pages. Plain C++: the binding makes
// each column a numpy array that owns its pages at the end.
#ifndef DENDSUM_PYTHON_COLUMN_BUFFERS_H
#define DENDSUM_PYTHON_COLUMN_BUFFERS_H

#include <cstddef>
#include <string>
#include <vector>

struct Column_buffer {
    char* data = nullptr;
    std::size_t used = 0;
    std::size_t capacity = 0;
    // Its pages are the system's transparent huge pages, where it has them:
    // for the columns of a table's values, as large as a good part of the
    // table, whose first touches of 4 KiB pages took a third of a pass.
    bool huge_pages = false;
};

// The first mapping of a column; each growth doubles it.
constexpr std::size_t column_bytes_min = std::size_t{1} << 16;

// Room for more bytes after those used. False when the system has no more
// memory to give.
bool Make_room(Column_buffer& column, std::size_t more);

// Unmaps the column's pages and leaves it empty.
void Free_column(Column_buffer& column);

// Appends count bytes, for which Make_room has made room.
void Append_bytes(Column_buffer& column, const void* bytes, std::size_t count);

// The columns of a call: the times, and the six statistics of each quantity.
// The pages of those not made into arrays go with it, on every way out of a
// call (an exception included).
struct Result_columns {
    Column_buffer time;
    std::vector<Column_buffer> stats;  // quantity q's statistic s at q * 6 + s
    std::size_t records = 0;
    bool out_of_memory = false;

    Result_columns() = default;
    Result_columns(const Result_columns&) = delete;
    Result_columns& operator=(const Result_columns&) = delete;
    ~Result_columns();
};

// Makes room for count more records in every column.
bool Make_room_for(Result_columns& columns, std::size_t count);

// Adds the rows that the pass hands over (run/pass/record_rows.h:
// Rows_group_bytes) for the quantities to the columns, each column's part
// of a group at once. False, with out_of_memory set, when there is no room.
bool Add_rows(Result_columns& columns, std::size_t quantities, const std::string& rows);

// The columns of a call for the values of some columns of a table: the
// times, and the values of each record, record after record (a row-major
// matrix of floats, records x width). Its pages go with it as those of
// Result_columns do.
struct Value_columns {
    Column_buffer time{nullptr, 0, 0, true};
    Column_buffer values{nullptr, 0, 0, true};
    std::size_t width = 0;  // the columns of each record
    std::size_t records = 0;
    bool out_of_memory = false;

    Value_columns() = default;
    Value_columns(const Value_columns&) = delete;
    Value_columns& operator=(const Value_columns&) = delete;
    ~Value_columns();
};

// Adds the records that the values pass hands over (run/pass/record_values.h:
// Values_group_bytes) to the columns, each group's times and values at
// once. False, with out_of_memory set, when there is no room.
bool Add_values(Value_columns& columns, const std::string& rows);

#endif
