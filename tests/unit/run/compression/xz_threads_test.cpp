// xz tables of several blocks in a regular file are decoded on several
// threads, the rest on one: which tables go which way (Xz_table_has_blocks),
// and that the threaded way hands over the same bytes and the same verdict
// as the one-thread way on whole and damaged tables.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "run/compression/compression.h"
#include "run/compression/formats.h"
#include "support/decoded_tables.h"
#include "support/files.h"

namespace {

// Several xz blocks of 64 KiB, and many decoded blocks.
std::string Table_text()
{
    std::string text = "time a_Ca_dendrite_cytosol_Ca b_Ca_dendrite_submembrane_Ca\n";
    for (long r = 0; text.size() < 6 * decoded_block; ++r) {
        text += std::to_string(r) + ".25 " + std::to_string(r * 7 % 1000) + ".5 -" + std::to_string(r % 97) + "\n";
    }
    return text;
}

// Where the index of the xz stream that ends packed starts: the stream
// footer (its last 12 bytes) gives the index's size in 4-byte units.
std::size_t Index_offset(const std::string& packed)
{
    std::uint32_t backward = 0;
    for (int i = 3; i >= 0; --i) {
        backward = backward << 8 | static_cast<unsigned char>(packed[packed.size() - 8 + static_cast<std::size_t>(i)]);
    }
    return packed.size() - 12 - (std::size_t{backward} + 1) * 4;
}

class Xz_threads : public testing::Test {
protected:
    void SetUp() override
    {
        directory = Make_temporary_folder("dendsum_xz_threads");
        Write_file(Plain(), Table_text());
    }
    void TearDown() override { ASSERT_EQ(std::system(("rm -rf '" + directory + "'").c_str()), 0); }

    std::string Plain() const { return directory + "/plain"; }
    std::string Table() const { return directory + "/table"; }

    // The plain text compressed by command, from standard input to standard output.
    std::string Compress(const std::string& command) const
    {
        EXPECT_EQ(std::system((command + " <'" + Plain() + "' >'" + Table() + "'").c_str()), 0);
        return Read_file(Table());
    }

    std::string directory;
};

const char* const one_block = "xz -1 -c";
const char* const small_blocks = "xz -T3 --block-size=64KiB -1 -c";
// Blocks whose decoder needs more than the one-thread decoder allows.
const char* const large_dictionary = "xz -T3 --block-size=64KiB --lzma2=preset=1,dict=32MiB -c";

// What a case does to the compressed bytes.
using Damage = std::string (*)(const std::string& packed);

std::string Whole(const std::string& packed)
{
    return packed;
}

std::string Two_streams(const std::string& packed)
{
    return packed + packed;
}

std::string Cut_in_the_middle(const std::string& packed)
{
    return packed.substr(0, packed.size() / 2);
}

std::string Byte_flipped_in_a_middle_block(const std::string& packed)
{
    return Flipped(packed, packed.size() / 2);
}

std::string Byte_flipped_in_the_index(const std::string& packed)
{
    return Flipped(packed, Index_offset(packed) + 2);
}

std::string Garbage_after_the_end(const std::string& packed)
{
    return packed + "trailing text\n";
}

struct Table_case {
    const char* what;
    const char* compress;
    Damage damage;
    bool several;          // what Xz_table_has_blocks says
    Read_problem problem;  // what the one-thread decoder finds
};

const Table_case table_cases[] = {
    {"one block", one_block, Whole, false, Read_problem::none},
    {"blocks of 64 KiB", small_blocks, Whole, true, Read_problem::none},
    {"two streams of one block", one_block, Two_streams, true, Read_problem::none},
    {"two streams of several blocks", small_blocks, Two_streams, true, Read_problem::none},
    {"blocks cut in the middle", small_blocks, Cut_in_the_middle, false, Read_problem::damaged},
    {"blocks with a byte flipped in a middle one", small_blocks, Byte_flipped_in_a_middle_block, true,
     Read_problem::damaged},
    {"blocks with a byte flipped in the index", small_blocks, Byte_flipped_in_the_index, false, Read_problem::damaged},
    {"blocks with garbage after the end", small_blocks, Garbage_after_the_end, false, Read_problem::damaged},
    {"blocks with a dictionary of 32 MiB", large_dictionary, Whole, false, Read_problem::xz_memory_too_large},
};

TEST_F(Xz_threads, OnlyARegularFileOfSeveralReadableBlocksIsTakenForThreads)
{
    for (const Table_case& c : table_cases) {
        SCOPED_TRACE(c.what);
        Write_file(Table(), c.damage(Compress(c.compress)));
        const int fd = open(Table().c_str(), O_RDONLY);
        ASSERT_GE(fd, 0);
        EXPECT_EQ(Xz_table_has_blocks(fd, 0), c.several);
        EXPECT_EQ(lseek(fd, 0, SEEK_CUR), 0) << "the position moved";
        close(fd);
    }
}

TEST_F(Xz_threads, TheTableMayStartAfterBytesThatAreNotIts)
{
    const std::string packed = Compress(small_blocks);
    Write_file(Table(), "leading bytes" + packed);
    const int fd = open(Table().c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    EXPECT_TRUE(Xz_table_has_blocks(fd, 13));
    EXPECT_FALSE(Xz_table_has_blocks(fd, 0));
    close(fd);
}

TEST_F(Xz_threads, APipeIsNotTakenForThreads)
{
    Compress(small_blocks);
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    EXPECT_FALSE(Xz_table_has_blocks(ends[0], 0));
    close(ends[0]);
    close(ends[1]);
}

TEST_F(Xz_threads, EveryThreadCountHandsOverWhatOneThreadDoes)
{
    const std::string text = Table_text();
    for (const Table_case& c : table_cases) {
        Write_file(Table(), c.damage(Compress(c.compress)));
        SCOPED_TRACE(c.what);
        const Decoded reference = One_threads_decoding_on_every_count(Table(), Compression::xz);
        // The one-thread verdicts the threaded way must keep.
        EXPECT_EQ(reference.problem, c.problem);
        if (c.problem == Read_problem::none) {
            EXPECT_EQ(reference.status, Decode_status::end);
            EXPECT_TRUE(reference.bytes == (c.damage == Two_streams ? text + text : text)) << "not the table";
        } else {
            EXPECT_EQ(reference.status, Decode_status::error);
            // A flipped byte garbles what is decoded before the block's check finds it.
            EXPECT_LE(reference.bytes.size(), text.size());
        }
    }
}

}  // namespace
