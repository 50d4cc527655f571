// Memory running out on the decoder thread: wherever an allocation there
// fails (the decompressor, a buffer that must grow, zlib taking over from
// ISA-L), the process goes on and the table ends with an error block whose
// problem is out_of_memory, after every block decoded before it. This
// executable replaces operator new so that a test can make the decoder
// thread's allocations fail from a chosen one on.
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "run/compression/compression.h"
#include "support/files.h"

namespace {

const std::thread::id test_thread = std::this_thread::get_id();
std::atomic<bool> failing{false};
std::atomic<long> allowed{0};  // allocations off the test's thread that still succeed

// From now on, the allocations of other threads fail after the first allowed.
void Fail_other_threads_after(long allocations)
{
    allowed = allocations;
    failing = true;
}

bool Should_fail()
{
    return failing && std::this_thread::get_id() != test_thread && allowed.fetch_sub(1) <= 0;
}

}  // namespace

// Out of line, so that the compiler does not pair the new with the free of
// the delete below and warn about mismatched functions.
[[gnu::noinline]] void* operator new(std::size_t size)
{
    void* memory = Should_fail() ? nullptr : std::malloc(size > 0 ? size : 1);
    if (memory == nullptr) {
        throw std::bad_alloc();
    }
    return memory;
}

[[gnu::noinline]] void operator delete(void* memory) noexcept
{
    std::free(memory);
}

[[gnu::noinline]] void operator delete(void* memory, std::size_t /*size*/) noexcept
{
    std::free(memory);
}

namespace {

struct Decoded {
    std::string bytes;
    std::size_t blocks = 0;
    Decode_status status = Decode_status::more;
    Read_problem problem = Read_problem::none;
};

// How the test treats the decoder thread while it takes the blocks.
struct Memory_case {
    const char* what;
    const char* compress;          // a command from standard input to standard output
    const char* inflater;          // DENDSUM_GZIP_INFLATER, or nullptr
    std::size_t blocks_first = 0;  // blocks taken before the thread's allocations fail
    long allowed = 0;              // allocations that still succeed after that
    bool cut = false;              // the table cut in the middle of its compressed bytes
};

// Everything the decoder thread hands over for the file, its allocations
// failing as the case says once blocks_first blocks are taken. Each buffer
// goes back as the line reader gives its first one back, a quarter of the
// size of a block's, so that the thread must grow it.
Decoded Decode_file(const std::string& path, const Memory_case& c)
{
    Decoded decoded;
    const int fd = open(path.c_str(), O_RDONLY);
    EXPECT_GE(fd, 0);
    Decoding decoding;
    if (c.blocks_first == 0) {
        Fail_other_threads_after(c.allowed);  // before the thread starts, so from its first allocation on
    }
    EXPECT_TRUE(Start_decoding(decoding, fd, false, Detect_compression(Read_file(path).substr(0, signature_bytes)),
                               std::string_view(), 1));
    for (;;) {
        Decoded_block block;
        Take_block(decoding, block);
        decoded.bytes.append(block.bytes.data() + decoded_headroom, block.size);
        ++decoded.blocks;
        decoded.status = block.status;
        decoded.problem = block.problem;
        if (decoded.blocks == c.blocks_first) {
            Fail_other_threads_after(c.allowed);
        }
        Return_buffer(decoding, std::vector<char>(decoded_headroom));
        if (block.status != Decode_status::more) {
            break;
        }
    }
    Stop_decoding(decoding);
    failing = false;
    close(fd);
    return decoded;
}

class Decoder_memory : public testing::Test {
protected:
    void SetUp() override { directory = Make_temporary_folder("dendsum_memory"); }
    void TearDown() override
    {
        failing = false;
        unsetenv("DENDSUM_GZIP_INFLATER");
        ASSERT_EQ(std::system(("rm -rf '" + directory + "'").c_str()), 0);
    }
    std::string directory;
};

// Lines of numbers, several decoded blocks long.
std::string Table_text()
{
    std::string text = "time a_Ca_dendrite_cytosol_Ca b_Ca_dendrite_submembrane_Ca\n";
    for (long r = 0; text.size() < 12 * decoded_block; ++r) {
        text += std::to_string(r) + ".25 " + std::to_string(r * 7 % 1000) + ".5 -" + std::to_string(r % 97) + "\n";
    }
    return text;
}

TEST_F(Decoder_memory, MemoryRunningOutOnTheDecoderThreadEndsTheTableAfterTheBlocksBeforeIt)
{
    const std::string text = Table_text();
    const Memory_case cases[] = {
        {"gzip by ISA-L, no memory for the decompressor", "gzip -c", "isal", 0, 0},
        {"gzip by zlib, no memory for the decompressor", "gzip -c", "zlib", 0, 0},
        {"zstd, no memory for the decompressor", "zstd -q -c", nullptr, 0, 0},
        {"xz, no memory for the decompressor", "xz -1 -c", nullptr, 0, 0},
        {"gzip by ISA-L, a buffer cannot grow", "gzip -c", "isal", 2, 0},
        {"gzip by zlib, a buffer cannot grow", "gzip -c", "zlib", 2, 0},
        {"zstd, a buffer cannot grow", "zstd -q -c", nullptr, 2, 0},
        {"xz, a buffer cannot grow", "xz -1 -c", nullptr, 2, 0},
        // The decompressor is the one allocation allowed: the next is zlib's.
        {"gzip by ISA-L, cut short, no memory for zlib to take over", "gzip -c", "isal", 0, 1, true},
    };
    const std::string plain = directory + "/plain";
    const std::string path = directory + "/table";
    Write_file(plain, text);
    std::map<std::string, std::string> compressed;  // by command
    for (const Memory_case& c : cases) {
        SCOPED_TRACE(c.what);
        if (std::string(c.compress).rfind("zstd", 0) == 0 && !Compression_built_in(Compression::zstd)) {
            continue;
        }
        std::string& packed = compressed[c.compress];
        if (packed.empty()) {
            ASSERT_EQ(std::system((std::string(c.compress) + " <'" + plain + "' >'" + path + "'").c_str()), 0);
            packed = Read_file(path);
        }
        Write_file(path, c.cut ? packed.substr(0, packed.size() / 2) : packed);
        if (c.inflater != nullptr) {
            setenv("DENDSUM_GZIP_INFLATER", c.inflater, 1);
        }
        const Decoded decoded = Decode_file(path, c);
        unsetenv("DENDSUM_GZIP_INFLATER");
        EXPECT_EQ(decoded.status, Decode_status::error);
        EXPECT_EQ(decoded.problem, Read_problem::out_of_memory);
        EXPECT_EQ(text.compare(0, decoded.bytes.size(), decoded.bytes), 0) << "not the table's first bytes";
        EXPECT_LT(decoded.bytes.size(), text.size());
        if (c.blocks_first > 0) {
            // The blocks taken before, and those decoded ahead of the reader.
            EXPECT_GE(decoded.bytes.size(), c.blocks_first * decoded_block);
        }
    }
}

}  // namespace
