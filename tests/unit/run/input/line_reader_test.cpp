// The table's lines as the reader hands them out, from a file and from a
// pipe, and a failed read.
#include <string>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "run/input/line_reader.h"
#include "support/files.h"

namespace {

// A temporary file holding the given bytes, opened for reading.
struct Temporary_input {
    std::string path;
    int fd = -1;
};

// The struct has no destructor, so the caller must close fd and unlink path.
Temporary_input Open_temporary(const std::string& bytes)
{
    Temporary_input input;
    input.path = Make_temporary_file("dendsum_reader");
    Write_file(input.path, bytes);
    input.fd = open(input.path.c_str(), O_RDONLY);
    EXPECT_GE(input.fd, 0);
    return input;
}

// Copies each view into its own string before the next Read_line, so the result does not depend on
// how long a view stays valid. The status that ended the loop is left in last, which lets a caller
// tell the end from an error.
std::vector<std::string> All_lines(int fd, Read_status& last)
{
    Line_reader reader;
    Start_reading(reader, fd);
    std::vector<std::string> lines;
    std::string_view line;
    while ((last = Read_line(reader, line)) == Read_status::line) {
        lines.emplace_back(line);
    }
    return lines;
}

TEST(Read_line, HandsOutEveryLineOnce)
{
    const std::string long_line(3 * 1024 * 1024 + 17, 'x');
    // A newline ends a line rather than separating two, so "a\nb\n" and "a\nb" both give two lines
    // and an empty file gives none. A carriage return stays in its line. Strings with NUL bytes
    // carry explicit lengths, since building them from a bare literal would stop at the first NUL.
    struct Reader_case {
        const char* what;
        std::string bytes;
        std::vector<std::string> lines;
    } const cases[] = {
        {"empty file", "", {}},
        {"final newline", "a\nb\n", {"a", "b"}},
        {"no final newline", "a\nb", {"a", "b"}},
        {"empty lines and carriage returns", "a\r\n\n\nb\r", {"a\r", "", "", "b\r"}},
        {"NUL bytes", std::string("a\0b\n\0\n", 6), {std::string("a\0b", 3), std::string("\0", 1)}},
        {"lines longer than a block", "h\n" + long_line + "\n" + long_line, {"h", long_line, long_line}},
    };
    for (const Reader_case& c : cases) {
        SCOPED_TRACE(c.what);
        const Temporary_input input = Open_temporary(c.bytes);
        Read_status last = Read_status::line;
        EXPECT_EQ(All_lines(input.fd, last), c.lines);
        EXPECT_EQ(last, Read_status::end);
        close(input.fd);
        unlink(input.path.c_str());
    }
}

TEST(Read_line, ReadsAPipeInPieces)
{
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    const std::string bytes = "time a\n1 2\n3 4";
    for (const char byte : bytes) {
        ASSERT_EQ(write(ends[1], &byte, 1), 1);
    }
    // Without this close the reader would wait for more bytes after "3 4" instead of seeing the
    // end.
    close(ends[1]);
    Read_status last = Read_status::line;
    EXPECT_EQ(All_lines(ends[0], last), (std::vector<std::string>{"time a", "1 2", "3 4"}));
    EXPECT_EQ(last, Read_status::end);
    close(ends[0]);
}

TEST(Read_line, AReadFailureIsAnErrorNotTheEnd)
{
    // Opening a directory succeeds but reading from it fails, which gives a dependable read error.
    const int directory = open(Temporary_folder().c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(directory, 0);
    Read_status last = Read_status::line;
    EXPECT_TRUE(All_lines(directory, last).empty());
    EXPECT_EQ(last, Read_status::error);
    close(directory);
}

}  // namespace
