// zstd tables of several frames in a regular file are decoded on several
// threads, the rest on one: which tables go which way (Zstd_table_has_frames),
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

// Many decoded blocks of numbers that compress to a few MiB, so that frames
// of a sixth of it make several jobs of the threads.
std::string Table_text()
{
    std::string text = "time a_Ca_dendrite_cytosol_Ca b_Ca_dendrite_submembrane_Ca\n";
    std::uint64_t state = 1;
    for (long r = 0; text.size() < 12 * decoded_block; ++r) {
        state = state * 6364136223846793005u + 1442695040888963407u;
        text += std::to_string(r) + ".25 " + std::to_string(state >> 44) + "." + std::to_string(state >> 20 & 0xfff) +
                " -" + std::to_string(state & 0xfffff) + "\n";
    }
    return text;
}

// A skippable frame of a few bytes, which decoders pass over.
std::string Skippable_frame()
{
    return std::string("\x53\x2a\x4d\x18\x05\0\0\0skips", 13);
}

// A table's frames, each compressed on its own, and where each starts.
struct Frames {
    std::string packed;
    std::vector<std::size_t> starts;
};

class Zstd_frames : public testing::Test {
protected:
    void SetUp() override { directory = Make_temporary_folder("dendsum_zstd_frames"); }
    void TearDown() override { ASSERT_EQ(std::system(("rm -rf '" + directory + "'").c_str()), 0); }

    std::string Piece() const { return directory + "/piece"; }
    std::string Table() const { return directory + "/table"; }

    // text cut into count pieces at any byte, each compressed by command from
    // standard input (so that the frame does not know its size), with
    // between before each frame.
    Frames Compress(const std::string& text, std::size_t count, const std::string& command,
                    const std::string& between) const
    {
        Frames frames;
        for (std::size_t i = 0; i < count; ++i) {
            const std::size_t begin = text.size() * i / count;
            Write_file(Piece(), text.substr(begin, text.size() * (i + 1) / count - begin));
            EXPECT_EQ(std::system((command + " <'" + Piece() + "' >'" + Table() + "'").c_str()), 0);
            frames.packed += between;
            frames.starts.push_back(frames.packed.size());
            frames.packed += Read_file(Table());
        }
        return frames;
    }

    std::string directory;
};

// What a case does to the compressed frames.
using Damage = std::string (*)(const Frames& frames);

std::string Whole(const Frames& frames)
{
    return frames.packed;
}

std::string Skippable_at_the_end(const Frames& frames)
{
    return frames.packed + Skippable_frame();
}

std::string Cut_in_the_middle(const Frames& frames)
{
    return frames.packed.substr(0, frames.packed.size() / 2);
}

std::string Byte_flipped_in_a_middle_frame(const Frames& frames)
{
    const std::size_t middle = frames.starts.size() / 2;
    return Flipped(frames.packed, (frames.starts[middle] + frames.starts[middle + 1]) / 2);
}

std::string Bad_header_of_a_middle_frame(const Frames& frames)
{
    return Flipped(frames.packed, frames.starts[frames.starts.size() / 2]);
}

std::string Garbage_after_the_end(const Frames& frames)
{
    return frames.packed + "trailing text\n";
}

struct Table_case {
    const char* what;
    std::size_t frames;
    const char* compress;
    bool skippable_between;  // a skippable frame before each frame
    Damage damage;
    bool several;          // what Zstd_table_has_frames says
    Read_problem problem;  // what the one-thread decoder finds
};

const char* const level_1 = "zstd -q -1 -c";
// A window over the one-thread decoder's 16 MiB.
const char* const window_of_32_mib = "zstd -q -1 --long=25 -c";

const Table_case table_cases[] = {
    {"one frame", 1, level_1, false, Whole, false, Read_problem::none},
    {"one frame after a skippable one", 1, level_1, true, Whole, false, Read_problem::none},
    {"one frame and a skippable one after it", 1, level_1, false, Skippable_at_the_end, false, Read_problem::none},
    {"two frames", 2, level_1, false, Whole, true, Read_problem::none},
    {"six frames", 6, level_1, false, Whole, true, Read_problem::none},
    {"a hundred small frames", 100, level_1, false, Whole, true, Read_problem::none},
    {"six frames after skippable ones", 6, level_1, true, Skippable_at_the_end, true, Read_problem::none},
    {"six frames cut in the middle", 6, level_1, false, Cut_in_the_middle, false, Read_problem::damaged},
    {"six frames with a byte flipped in a middle one", 6, level_1, false, Byte_flipped_in_a_middle_frame, true,
     Read_problem::damaged},
    {"six frames with a bad header in a middle one", 6, level_1, false, Bad_header_of_a_middle_frame, false,
     Read_problem::damaged},
    {"six frames with garbage after the end", 6, level_1, false, Garbage_after_the_end, false, Read_problem::damaged},
    {"six frames with a window of 32 MiB", 6, window_of_32_mib, false, Whole, false,
     Read_problem::zstd_window_too_large},
};

TEST_F(Zstd_frames, OnlyARegularFileOfSeveralWholeFramesIsTakenForThreads)
{
    const std::string text = Table_text();
    for (const Table_case& c : table_cases) {
        SCOPED_TRACE(c.what);
        Write_file(Table(),
                   c.damage(Compress(text, c.frames, c.compress, c.skippable_between ? Skippable_frame() : "")));
        const int fd = open(Table().c_str(), O_RDONLY);
        ASSERT_GE(fd, 0);
        EXPECT_EQ(Zstd_table_has_frames(fd, 0), c.several);
        EXPECT_EQ(lseek(fd, 0, SEEK_CUR), 0) << "the position moved";
        close(fd);
    }
}

TEST_F(Zstd_frames, TheTableMayStartAfterBytesThatAreNotIts)
{
    const Frames frames = Compress(Table_text(), 6, level_1, "");
    Write_file(Table(), "leading bytes" + frames.packed);
    const int fd = open(Table().c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    EXPECT_TRUE(Zstd_table_has_frames(fd, 13));
    EXPECT_FALSE(Zstd_table_has_frames(fd, 0));
    close(fd);
}

TEST_F(Zstd_frames, APipeIsNotTakenForThreads)
{
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    EXPECT_FALSE(Zstd_table_has_frames(ends[0], 0));
    close(ends[0]);
    close(ends[1]);
}

TEST_F(Zstd_frames, EveryThreadCountHandsOverWhatOneThreadDoes)
{
    const std::string text = Table_text();
    for (const Table_case& c : table_cases) {
        Write_file(Table(),
                   c.damage(Compress(text, c.frames, c.compress, c.skippable_between ? Skippable_frame() : "")));
        SCOPED_TRACE(c.what);
        const Decoded reference = One_threads_decoding_on_every_count(Table(), Compression::zstd);
        // The one-thread verdicts the threaded way must keep.
        EXPECT_EQ(reference.problem, c.problem);
        if (c.problem == Read_problem::none) {
            EXPECT_EQ(reference.status, Decode_status::end);
            EXPECT_TRUE(reference.bytes == text) << "not the table";
        } else {
            EXPECT_EQ(reference.status, Decode_status::error);
            // A flipped byte garbles what is decoded before the frame's check
            // finds it; garbage after the frames comes after all of the table.
            EXPECT_LE(reference.bytes.size(), text.size());
        }
    }
}

}  // namespace
