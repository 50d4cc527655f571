// The format table as detection reads it: each format's signatures, the
// bytes around them that are not one, and the endings of summaries' names.
#include <string>

#include <gtest/gtest.h>

#include "run/compression/compression.h"

namespace {

using namespace std::string_literals;

// The bytes are held as std::string rather than a C string because signatures contain zero bytes,
// and a C string would end at the first of them.
struct Bytes_case {
    const char* what;
    std::string first_bytes;
    // Expecting none covers plain text, empty input and a signature that is cut short or altered.
    Compression expected;
};

TEST(Detect_compression, TellsEachFormatByItsFirstBytesAndNothingElse)
{
    // The s suffix keeps each literal's full length: xz's signature counts six bytes with its
    // final zero, and without that zero the row expects none. For skippable frames the first byte
    // may run from 0x50 to 0x5f, so 0x4f and 0x60 probe just outside both ends.
    const Bytes_case cases[] = {
        {"gzip", "\x1f\x8b\x08\x00\x00\x00"s, Compression::gzip},
        {"gzip's two bytes alone", "\x1f\x8b"s, Compression::gzip},
        {"gzip's first byte alone", "\x1f"s, Compression::none},
        {"gzip's second byte wrong", "\x1f\x8c\x08\x00\x00\x00"s, Compression::none},
        {"zstd frame", "\x28\xb5\x2f\xfd\x04\x00"s, Compression::zstd},
        {"zstd frame, a byte wrong", "\x28\xb5\x2f\xfc\x04\x00"s, Compression::none},
        {"first skippable frame", "\x50\x2a\x4d\x18\x00\x00"s, Compression::zstd},
        {"last skippable frame", "\x5f\x2a\x4d\x18\x00\x00"s, Compression::zstd},
        {"below the skippable frames", "\x4f\x2a\x4d\x18\x00\x00"s, Compression::none},
        {"above the skippable frames", "\x60\x2a\x4d\x18\x00\x00"s, Compression::none},
        {"skippable frame, last byte wrong", "\x50\x2a\x4d\x19\x00\x00"s, Compression::none},
        {"xz", "\xfd\x37\x7a\x58\x5a\x00"s, Compression::xz},
        {"xz cut before its zero byte", "\xfd\x37\x7a\x58\x5a"s, Compression::none},
        {"xz with its last byte not zero", "\xfd\x37\x7a\x58\x5a\x01"s, Compression::none},
        {"plain text", "time\tCa"s, Compression::none},
        {"nothing", ""s, Compression::none},
    };
    for (const Bytes_case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Detect_compression(c.first_bytes), c.expected);
    }
}

TEST(Compression_of_name, TellsEachFormatByTheNamesEndingOnly)
{
    // The ending needs its dot, so tCagz is none, and its case matters, so .GZ is none too. A name
    // that is nothing but the ending, .xz, still counts.
    const struct {
        const char* name;
        Compression expected;
    } cases[] = {
        {"tCa.txt.gz", Compression::gzip}, {"tCa.txt.zst", Compression::zstd}, {"tCa.txt.xz", Compression::xz},
        {"tCa.txt", Compression::none},    {"tCa.gz.txt", Compression::none},  {"tCagz", Compression::none},
        {"tCa.txt.zs", Compression::none}, {".xz", Compression::xz},           {"tCa.txt.GZ", Compression::none},
    };
    for (const auto& c : cases) {
        // A failed EXPECT does not stop the loop, so the trace tells which name failed.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Compression_of_name(c.name), c.expected);
    }
}

TEST(Compression_built_in, HasPlainTextAndEveryLibraryTheBuildFound)
{
    // These three are expected whatever the build's options; only zstd's answer depends on a
    // macro, which must be defined for this test exactly when the library has zstd.
    EXPECT_TRUE(Compression_built_in(Compression::none));
    EXPECT_TRUE(Compression_built_in(Compression::gzip));
    EXPECT_TRUE(Compression_built_in(Compression::xz));
#ifdef DENDSUM_HAVE_ZSTD
    EXPECT_TRUE(Compression_built_in(Compression::zstd));
#else
    EXPECT_FALSE(Compression_built_in(Compression::zstd));
#endif
}

}  // namespace
