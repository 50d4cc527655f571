// ISA-L's deflater against zlib's, its twin, through the summary's encoder:
// text given in flushes of any size, from one byte to more than one step of
// compressed output, must come out of zlib's inflater whole at every flush
// (what a killed run leaves), and the finished stream must end with a right
// CRC-32 and length, with either deflater.
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include <zlib.h>

#include <gtest/gtest.h>

#include "run/compression/compression.h"

namespace {

// Inflates the bytes given so far, as a reader of a file still being written.
struct Inflater {
    z_stream z = {};
    std::string text;
    int last = Z_OK;

    Inflater() { EXPECT_EQ(inflateInit2(&z, 16 + MAX_WBITS), Z_OK); }
    ~Inflater() { inflateEnd(&z); }
    Inflater(const Inflater&) = delete;
    Inflater& operator=(const Inflater&) = delete;

    void Feed(const std::string& bytes)
    {
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
        z.avail_in = static_cast<uInt>(bytes.size());
        char out[1 << 15];
        do {
            z.next_out = reinterpret_cast<Bytef*>(out);
            z.avail_out = sizeof out;
            last = inflate(&z, Z_SYNC_FLUSH);
            text.append(out, sizeof out - z.avail_out);
        } while (last == Z_OK && (z.avail_in > 0 || z.avail_out == 0));
    }
};

// Summary-like lines, runs of one byte and random bytes, which compress to
// more than they hold.
std::vector<std::string> Pieces()
{
    std::mt19937 random(7);
    std::string lines;
    for (int r = 0; r < 20000; ++r) {
        lines += std::to_string(r % 1000) + ".250 \t\t" + std::to_string(random() % 100000) + ".5\n";
    }
    std::string noise(300000, '\0');
    for (char& byte : noise) {
        byte = static_cast<char>(random());
    }
    return {"#  time \tM_cytosolCa\n", "a", lines, std::string(200000, 'x'), noise, "last line\n"};
}

class Gzip_deflaters : public testing::TestWithParam<const char*> {
protected:
    void SetUp() override { setenv("DENDSUM_GZIP_DEFLATER", GetParam(), 1); }
    void TearDown() override { unsetenv("DENDSUM_GZIP_DEFLATER"); }
};

TEST_P(Gzip_deflaters, EveryFlushDecompressesToTheTextSoFarAndTheEndIsChecked)
{
    Encoding encoding;
    ASSERT_TRUE(Start_encoding(encoding, Compression::gzip));
    Inflater inflater;
    std::string given;
    for (const std::string& piece : Pieces()) {
        std::string out;
        ASSERT_TRUE(Encode_flushed(encoding, piece, out));
        given += piece;
        inflater.Feed(out);
        ASSERT_EQ(inflater.last, Z_OK);
        ASSERT_TRUE(inflater.text == given) << "after " << given.size() << " bytes";
    }
    std::string end;
    ASSERT_TRUE(Finish_encoding(encoding, end));
    inflater.Feed(end);
    EXPECT_EQ(inflater.last, Z_STREAM_END) << "the trailer's CRC-32 and length";
    EXPECT_EQ(inflater.z.avail_in, 0u) << "nothing after the trailer";
    EXPECT_TRUE(inflater.text == given);
}

INSTANTIATE_TEST_SUITE_P(Deflaters, Gzip_deflaters, testing::Values("zlib", "isal"));

TEST(Gzip_deflater_choice, ZlibWhenAskedForAndTheFastestBuiltInOtherwise)
{
    const Gzip_deflater fastest = Gzip_inflater_built_in(Gzip_inflater::isal) ? Gzip_deflater::isal
                                                                              : Gzip_deflater::zlib;
    EXPECT_EQ(Gzip_deflater_of("zlib"), Gzip_deflater::zlib);
    EXPECT_EQ(Gzip_deflater_of("isal"), fastest);
    EXPECT_EQ(Gzip_deflater_of(nullptr), fastest);
    EXPECT_EQ(Gzip_deflater_of("other"), fastest);
}

}  // namespace
