// The console's lines and the Python module's messages for a table that
// cannot be read, and the line of a summary in a format the build lacks:
// scripts compare them byte for byte.
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "run/console.h"

namespace {

// Runs tables of cases through the functions that put a failure into words and compares the whole
// result with fixed text. Say_read_error and Say_format_not_in_build write into a string stream,
// so the asterisks, the spacing and the closing newline all count. Read_problem_message is checked
// beside the first of these with the same problem and compression, which keeps the console's
// wording and the module's in step.
struct Problem_case {
    Read_problem problem;
    Compression compression;
    const char* console;  // the whole line for the table t.txt.zst
    const char* message;  // the module's
};

TEST(Read_problem_texts, SayEachProblemOnTheConsoleAndInTheModule)
{
    const Compression zstd = Compression::zstd;
    // Four problems share the plain "Can't read" line, and the module's message is what tells
    // damaged from no_decoder; none gets the same two texts as read_error. In the not_in_build
    // rows the format's name follows the compression given, not the file's ending: xz is named
    // although the table is t.txt.zst.
    const Problem_case cases[] = {
        {Read_problem::none, zstd, "*****  Can't read: t.txt.zst\n", "a read of the file failed"},
        {Read_problem::read_error, zstd, "*****  Can't read: t.txt.zst\n", "a read of the file failed"},
        {Read_problem::damaged, zstd, "*****  Can't read: t.txt.zst\n",
         "the compressed table is damaged, cut short or stuck"},
        {Read_problem::no_decoder, zstd, "*****  Can't read: t.txt.zst\n", "the decompressor could not be set up"},
        {Read_problem::not_in_build, zstd, "*****  Can't read zstd (not in this build): t.txt.zst\n",
         "a zstd table, and this build does not read zstd"},
        {Read_problem::not_in_build, Compression::xz, "*****  Can't read xz (not in this build): t.txt.zst\n",
         "a xz table, and this build does not read xz"},
        {Read_problem::no_thread, zstd, "*****  Can't read (no thread to decompress on): t.txt.zst\n",
         "no thread to decompress on"},
        {Read_problem::zstd_window_too_large, zstd, "*****  Can't read (zstd window over 16 MiB): t.txt.zst\n",
         "the zstd window is over 16 MiB"},
        {Read_problem::xz_memory_too_large, Compression::xz,
         "*****  Can't read (xz needs over 18 MiB to decode): t.txt.zst\n", "xz needs over 18 MiB to decode"},
        {Read_problem::out_of_memory, Compression::none, "*****  Can't read (out of memory): t.txt.zst\n",
         "out of memory"},
        {Read_problem::shrank, Compression::none, "*****  Can't read (the file shrank while it was read): t.txt.zst\n",
         "the file shrank while it was read"},
    };
    for (const Problem_case& c : cases) {
        SCOPED_TRACE(c.console);
        // A new stream for each case, since str() returns all that was written so far.
        std::ostringstream console;
        Say_read_error(console, c.problem, c.compression, "t.txt.zst");
        EXPECT_EQ(console.str(), c.console);
        EXPECT_EQ(Read_problem_message(c.problem, c.compression), c.message);
    }
}

TEST(Say_format_not_in_build, NamesTheFormatAndTheSummary)
{
    // The gzip row keeps the .zst name on purpose of the check: the format comes from the
    // compression and the summary's name is printed as given.
    const struct {
        Compression compression;
        const char* line;
    } cases[] = {
        {Compression::zstd, "*****  Can't write zstd (not in this build): tCa.txt.zst\n"},
        {Compression::gzip, "*****  Can't write gzip (not in this build): tCa.txt.zst\n"},
    };
    for (const auto& c : cases) {
        std::ostringstream console;
        Say_format_not_in_build(console, c.compression, "tCa.txt.zst");
        EXPECT_EQ(console.str(), c.line);
    }
}

}  // namespace
