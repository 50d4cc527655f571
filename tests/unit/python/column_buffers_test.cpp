// The Python module's column buffers: they grow without losing a byte, and
// the pass's rows and values go to the right columns in the right order.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "python/column_buffers.h"
#include "run/pass/record_rows.h"
#include "run/pass/record_values.h"

namespace {

TEST(Column_buffer, GrowsKeepingEveryByteAppended)
{
    Column_buffer column;
    std::vector<unsigned char> expected;
    // Appends of several sizes, one far larger than a doubling, across many
    // growths of the mapping.
    for (const std::size_t size : {std::size_t{1}, std::size_t{7}, column_bytes_min - 8, std::size_t{3},
                                   column_bytes_min * 5, std::size_t{100000}}) {
        std::vector<unsigned char> bytes(size);
        for (std::size_t i = 0; i < size; ++i) {
            bytes[i] = static_cast<unsigned char>((expected.size() + i) * 131 + 7);
        }
        ASSERT_TRUE(Make_room(column, size));
        EXPECT_GE(column.capacity - column.used, size);
        Append_bytes(column, bytes.data(), size);
        expected.insert(expected.end(), bytes.begin(), bytes.end());
    }
    ASSERT_EQ(column.used, expected.size());
    EXPECT_EQ(std::memcmp(column.data, expected.data(), expected.size()), 0);
    Free_column(column);
    EXPECT_EQ(column.data, nullptr);
    EXPECT_EQ(column.used, 0U);
    EXPECT_EQ(column.capacity, 0U);
}

TEST(Column_buffer, MakesNoRoomWhereThereIsRoom)
{
    Column_buffer column;
    ASSERT_TRUE(Make_room(column, 10));
    EXPECT_EQ(column.capacity, column_bytes_min);
    char* const data = column.data;
    ASSERT_TRUE(Make_room(column, column_bytes_min));
    EXPECT_EQ(column.data, data);
    EXPECT_EQ(column.capacity, column_bytes_min);
    Free_column(column);
}

// Rows as the pass lays them out (record_rows.h): each group's record count,
// its times, then each plan's six statistics, each a column of the group.
void Append_group(std::string& rows, std::size_t records, std::size_t plans, double first_time, float first_value)
{
    const std::size_t start = rows.size();
    rows.resize(start + Rows_group_bytes(records, plans));
    char* at = &rows[start];
    const std::uint64_t count = records;
    std::memcpy(at, &count, sizeof count);
    at += sizeof count;
    for (std::size_t r = 0; r < records; ++r) {
        const double time = first_time + static_cast<double>(r);
        std::memcpy(at, &time, sizeof time);
        at += sizeof time;
    }
    for (std::size_t column = 0; column < plans * 6; ++column) {
        for (std::size_t r = 0; r < records; ++r) {
            const float value = first_value + static_cast<float>(column * 100 + r);
            std::memcpy(at, &value, sizeof value);
            at += sizeof value;
        }
    }
}

template <typename T>
std::vector<T> Values(const Column_buffer& column)
{
    std::vector<T> values(column.used / sizeof(T));
    if (!values.empty()) {
        std::memcpy(values.data(), column.data, values.size() * sizeof(T));
    }
    return values;
}

TEST(Add_rows, EachGroupsColumnsGoToTheirColumnsInOrder)
{
    const std::size_t plans = 2;
    Result_columns columns;
    columns.stats.resize(plans * 6);
    std::string rows;
    Append_group(rows, 3, plans, 10.0, 0.5F);
    Append_group(rows, 1, plans, 20.0, 5000.5F);
    ASSERT_TRUE(Add_rows(columns, plans, rows));
    rows.clear();
    ASSERT_TRUE(Add_rows(columns, plans, rows));
    Append_group(rows, 2, plans, 30.0, 9000.5F);
    ASSERT_TRUE(Add_rows(columns, plans, rows));

    EXPECT_EQ(columns.records, 6U);
    EXPECT_FALSE(columns.out_of_memory);
    EXPECT_EQ(Values<double>(columns.time), (std::vector<double>{10, 11, 12, 20, 30, 31}));
    for (std::size_t c = 0; c < plans * 6; ++c) {
        SCOPED_TRACE(c);
        const float base = static_cast<float>(c * 100);
        EXPECT_EQ(Values<float>(columns.stats[c]),
                  (std::vector<float>{base + 0.5F, base + 1.5F, base + 2.5F, base + 5000.5F, base + 9000.5F,
                                      base + 9001.5F}));
    }
}

// Values as the values pass lays them out (record_values.h): each group's
// record count, its times, then its records' values one record after
// another. Record r's time is r and its value i is r * 1000 + i.
void Append_values_group(std::string& rows, std::size_t first_record, std::size_t records, std::size_t width)
{
    const std::size_t start = rows.size();
    rows.resize(start + Values_group_bytes(records, width));
    char* at = &rows[start];
    const std::uint64_t count = records;
    std::memcpy(at, &count, sizeof count);
    at += sizeof count;
    for (std::size_t r = first_record; r < first_record + records; ++r) {
        const auto time = static_cast<double>(r);
        std::memcpy(at, &time, sizeof time);
        at += sizeof time;
    }
    for (std::size_t r = first_record; r < first_record + records; ++r) {
        for (std::size_t i = 0; i < width; ++i) {
            const auto value = static_cast<float>(r * 1000 + i);
            std::memcpy(at, &value, sizeof value);
            at += sizeof value;
        }
    }
}

TEST(Add_values, EachGroupsTimesAndRecordsGoToTheirColumnsInOrder)
{
    // Hand-overs of groups of these sizes, one after the other; an empty
    // hand-over among them.
    const std::vector<std::vector<std::size_t>> handovers = {{3, 1}, {}, {16}, {1, 1, 2}, {16, 16, 5}};
    for (const std::size_t width : {std::size_t{0}, std::size_t{1}, std::size_t{3}, std::size_t{4000}}) {
        SCOPED_TRACE(std::to_string(width) + " columns");
        Value_columns columns;
        columns.width = width;
        std::size_t records = 0;
        for (const std::vector<std::size_t>& groups : handovers) {
            std::string rows;
            for (const std::size_t group : groups) {
                Append_values_group(rows, records, group, width);
                records += group;
            }
            ASSERT_TRUE(Add_values(columns, rows));
        }
        EXPECT_EQ(columns.records, records);
        EXPECT_FALSE(columns.out_of_memory);
        std::vector<double> times(records);
        std::vector<float> values;
        for (std::size_t r = 0; r < records; ++r) {
            times[r] = static_cast<double>(r);
            for (std::size_t i = 0; i < width; ++i) {
                values.push_back(static_cast<float>(r * 1000 + i));
            }
        }
        EXPECT_EQ(Values<double>(columns.time), times);
        EXPECT_EQ(Values<float>(columns.values), values);
    }
}

}  // namespace
