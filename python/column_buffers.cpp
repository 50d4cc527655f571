/*
 * Grows one anonymous mapping per column and unpacks batches of records into them. A batch is a
 * run of groups, each a 64-bit record count, the times as doubles, then the floats. Room for the
 * whole batch is made before its first byte is copied, so it goes in completely or not at all, and
 * a failure is noted in the columns' out_of_memory flag. What the columns still hold at the end is
 * unmapped by their destructors.
 */
#include <cstdint>
#include <cstring>
#include <string>

#include <sys/mman.h>

#include "python/column_buffers.h"
#include "run/pass/record_rows.h"
#include "run/pass/record_values.h"

bool Make_room(Column_buffer& column, std::size_t more)
{
    // Subtracting cannot wrap, since used stays within capacity; used + more could.
    if (column.capacity - column.used >= more) {
        return true;
    }
    std::size_t capacity = column.capacity > 0 ? column.capacity : column_bytes_min;
    // With 65536 bytes mapped, 60000 used and 100000 more wanted, the capacity doubles twice, to
    // 262144.
    while (capacity - column.used < more) {
        capacity *= 2;
    }
    // mremap may move the mapping, so pointers into the column do not outlive a growth.
    void* grown = column.data == nullptr
                      ? mmap(nullptr, capacity, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0)
                      : mremap(column.data, column.capacity, capacity, MREMAP_MAYMOVE);
    // The column is still unchanged here, and its old mapping stays valid with all its data.
    if (grown == MAP_FAILED) {
        return false;
    }
    if (column.huge_pages) {
        // Only advice: without huge pages the column takes small ones.
        madvise(grown, capacity, MADV_HUGEPAGE);
    }
    column.data = static_cast<char*>(grown);
    column.capacity = capacity;
    return true;
}

void Free_column(Column_buffer& column)
{
    if (column.data != nullptr) {
        munmap(column.data, column.capacity);
    }
    // Clearing the pointer makes a second call harmless; it also resets huge_pages to false.
    column = Column_buffer();
}

void Append_bytes(Column_buffer& column, const void* bytes, std::size_t count)
{
    // A column of no values (a kind without columns) has no pages at all.
    if (count == 0) {
        // data is null in such a column, and memcpy may not be given a null pointer even for zero
        // bytes.
        return;
    }
    std::memcpy(column.data + column.used, bytes, count);
    column.used += count;
}

Result_columns::~Result_columns()
{
    // Columns already turned into arrays were reset by Owning_array, so nothing is unmapped twice.
    Free_column(time);
    for (Column_buffer& column : stats) {
        Free_column(column);
    }
}

bool Make_room_for(Result_columns& columns, std::size_t count)
{
    if (!Make_room(columns.time, count * sizeof(double))) {
        return false;
    }
    for (Column_buffer& column : columns.stats) {
        if (!Make_room(column, count * sizeof(float))) {
            // Columns grown before the failure just keep spare capacity; no used count has
            // changed.
            return false;
        }
    }
    return true;
}

bool Add_rows(Result_columns& columns, std::size_t quantities, const std::string& rows)
{
    const std::size_t per_record = Rows_group_bytes(1, quantities) - sizeof(std::uint64_t);
    // An upper bound, as the groups' counts are included in the size. At 32 bytes a record, five
    // groups of one record take 200 bytes and give 6.
    const std::size_t count = rows.size() / per_record;
    if (count == 0) {
        return true;
    }
    if (!Make_room_for(columns, count)) {
        columns.out_of_memory = true;
        return false;
    }
    const char* at = rows.data();
    const char* const end = rows.data() + rows.size();
    std::size_t added = 0;
    while (at < end) {
        std::uint64_t group;
        // A group can start at an address not aligned for 64 bits, after an odd number of floats,
        // so its count is copied out.
        std::memcpy(&group, at, sizeof group);
        at += sizeof group;
        const std::size_t records = static_cast<std::size_t>(group);
        Append_bytes(columns.time, at, records * sizeof(double));
        at += records * sizeof(double);
        // The group's statistics lie in the order of stats, which must have exactly as many
        // columns, or at would lose step with the groups.
        for (Column_buffer& column : columns.stats) {
            Append_bytes(column, at, records * sizeof(float));
            at += records * sizeof(float);
        }
        added += records;
    }
    columns.records += added;
    return true;
}

Value_columns::~Value_columns()
{
    Free_column(time);
    Free_column(values);
}

bool Add_values(Value_columns& columns, const std::string& rows)
{
    const std::size_t row_bytes = columns.width * sizeof(float);
    // At least the records of the groups: the groups' counts take room too.
    const std::size_t most = rows.size() / (sizeof(double) + row_bytes);
    if (most == 0) {
        return true;
    }
    if (!Make_room(columns.time, most * sizeof(double)) || !Make_room(columns.values, most * row_bytes)) {
        columns.out_of_memory = true;
        return false;
    }
    const char* at = rows.data();
    const char* const end = rows.data() + rows.size();
    while (at < end) {
        std::uint64_t group;
        std::memcpy(&group, at, sizeof group);
        at += sizeof group;
        const auto records = static_cast<std::size_t>(group);
        Append_bytes(columns.time, at, records * sizeof(double));
        at += records * sizeof(double);
        // The group already holds its values record after record, so one copy keeps the matrix
        // row-major.
        Append_bytes(columns.values, at, records * row_bytes);
        at += records * row_bytes;
        columns.records += records;
    }
    return true;
}
