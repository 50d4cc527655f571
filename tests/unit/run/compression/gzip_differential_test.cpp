// ISA-L's inflater against zlib's, its twin, through the decoder thread: the
// same gzip bytes in a file (some read first by the caller, as the reader
// does to tell the format) must give the same decoded bytes and the same verdict (the end, or the problem
// after the bytes before it) with either. The streams are valid (several
// members, every header field), damaged in each way a gzip file can be, cut
// at random places, mutated at random, and random bytes after the signature.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include <gtest/gtest.h>

#include "run/compression/compression.h"
#include "run/compression/formats.h"
#include "support/decoded_tables.h"
#include "support/deflate_bits.h"
#include "support/files.h"

namespace {

// The table read from a file, its first lead bytes by the caller, as the
// reader takes them to tell the format, the rest by the decoder thread.
Decoded Decode_file(const std::string& path, Gzip_inflater inflater, std::size_t lead = 0)
{
    setenv("DENDSUM_GZIP_INFLATER", inflater == Gzip_inflater::zlib ? "zlib" : "isal", 1);
    const int fd = open(path.c_str(), O_RDONLY);
    EXPECT_GE(fd, 0);
    std::string first(lead, '\0');
    const ssize_t got = read(fd, &first[0], lead);
    first.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
    Decoded decoded = Decode_all(fd, false, Compression::gzip, first, 1);
    close(fd);
    return decoded;
}

// The decoder thread's loop (decoder.cpp) over ISA-L's decoder alone, the
// table handed over in pieces of 1 to 600 bytes, so that a member's end, the
// bytes ISA-L reads ahead of it and the next header fall anywhere in a piece.
Decoded Decode_isal_in_pieces(const std::string& path, const std::string& packed, unsigned seed)
{
    Decoded decoded;
    const int fd = open(path.c_str(), O_RDONLY);
    EXPECT_GE(fd, 0);
    const std::unique_ptr<Stream_decoder> decoder = Open_isal_gzip_decoder(fd, 0);
    std::mt19937 random(seed);
    std::string out(1 << 16, '\0');
    std::size_t begin = 0;
    std::size_t end = 0;
    bool ended = false;
    for (;;) {
        if (begin == end && !ended) {
            ended = end == packed.size();
            end = std::min(packed.size(), end + 1 + random() % 600);
        }
        std::size_t consumed = 0;
        std::size_t made = 0;
        decoded.problem = decoder->Decode(std::string_view(packed).substr(begin, end - begin), ended, &out[0],
                                          out.size(), consumed, made);
        begin += consumed;
        decoded.bytes.append(out, 0, made);
        decoded.bytes.resize(decoded.bytes.size() - std::min(decoded.bytes.size(), decoder->taken_back));
        decoder->taken_back = 0;
        if (decoded.problem != Read_problem::none) {
            decoded.status = Decode_status::error;
            break;
        }
        if (consumed == 0 && made == 0 && (ended || begin < end)) {
            const bool whole = ended && begin == end && decoder->complete;
            decoded.status = whole ? Decode_status::end : Decode_status::error;
            decoded.problem = whole ? Read_problem::none : Read_problem::damaged;
            break;
        }
    }
    close(fd);
    return decoded;
}

class Gzip_inflaters : public testing::Test {
protected:
    void SetUp() override
    {
        if (!Gzip_inflater_built_in(Gzip_inflater::isal)) {
            GTEST_SKIP() << "this build has no ISA-L: zlib inflates every gzip table";
        }
        path = Make_temporary_file("dendsum_gzip");
    }
    void TearDown() override
    {
        if (!path.empty()) {
            std::remove(path.c_str());
        }
        unsetenv("DENDSUM_GZIP_INFLATER");
    }

    // Decodes packed with both inflaters and compares; what zlib's gives.
    // With lead, once more with that many bytes read by the caller first.
    Decoded Compare(const std::string& packed, const std::string& what, std::size_t lead = 0)
    {
        Write_file(path, packed);
        Decoded zlib = Decode_file(path, Gzip_inflater::zlib);
        const Decoded isal = Decode_file(path, Gzip_inflater::isal);
        EXPECT_EQ(isal.status, zlib.status) << what;
        EXPECT_EQ(isal.problem, zlib.problem) << what;
        EXPECT_EQ(isal.bytes.size(), zlib.bytes.size()) << what;
        EXPECT_TRUE(isal.bytes == zlib.bytes) << what;
        if (lead > 0) {
            const Decoded led = Decode_file(path, Gzip_inflater::isal, lead);
            EXPECT_EQ(led.status, zlib.status) << what << ", " << lead << " bytes read first";
            EXPECT_EQ(led.problem, zlib.problem) << what << ", " << lead << " bytes read first";
            EXPECT_TRUE(led.bytes == zlib.bytes) << what << ", " << lead << " bytes read first";
        }
        return zlib;
    }

    // Decodes packed with zlib through the decoder thread and with ISA-L's
    // decoder in pieces, and compares.
    void Compare_in_pieces(const std::string& packed, const std::string& what, unsigned seed)
    {
        Write_file(path, packed);
        const Decoded zlib = Decode_file(path, Gzip_inflater::zlib);
        const Decoded isal = Decode_isal_in_pieces(path, packed, seed);
        EXPECT_EQ(isal.status, zlib.status) << what << ", in pieces";
        EXPECT_EQ(isal.problem, zlib.problem) << what << ", in pieces";
        EXPECT_TRUE(isal.bytes == zlib.bytes) << what << ", in pieces";
    }

    std::string path;
};

// Lines of numbers, as a table has them, different enough that deflate
// makes dynamic blocks with matches at every distance.
std::string Table_text(std::size_t bytes, unsigned seed)
{
    std::mt19937 random(seed);
    std::string text = "time a_Ca_dendrite_cytosol_Ca b_Ca_dendrite_submembrane_Ca\n";
    while (text.size() < bytes) {
        text += std::to_string(random() % 100000) + "." + std::to_string(random() % 1000) + " " +
                std::to_string(random() % 7) + ".250000 -0.00" + std::to_string(random() % 100) + "\n";
    }
    text.resize(bytes);
    return text;
}

// Raw deflate data of text at the level and strategy.
std::string Deflated(const std::string& text, int level, int strategy = Z_DEFAULT_STRATEGY)
{
    z_stream z = {};
    EXPECT_EQ(deflateInit2(&z, level, Z_DEFLATED, -MAX_WBITS, 8, strategy), Z_OK);
    std::string out(deflateBound(&z, text.size()), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    z.avail_in = static_cast<uInt>(text.size());
    z.next_out = reinterpret_cast<Bytef*>(&out[0]);
    z.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
    out.resize(out.size() - z.avail_out);
    deflateEnd(&z);
    return out;
}

void Append_32(std::string& bytes, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i) {
        bytes += static_cast<char>(value >> (8 * i) & 0xff);
    }
}

// The header fields a member may have, and what a test may change in it.
struct Member_shape {
    unsigned char flags = 0;  // FTEXT 1, FHCRC 2, FEXTRA 4, FNAME 8, FCOMMENT 16, reserved 32 to 128
    unsigned char method = Z_DEFLATED;
    int level = 6;
    int strategy = Z_DEFAULT_STRATEGY;
    std::uint32_t crc_change = 0;   // XORed into the stored CRC-32
    std::uint32_t size_change = 0;  // XORed into the stored length
    bool bad_header_crc = false;
};

std::string Member(const std::string& text, const Member_shape& shape = {})
{
    std::string bytes = {'\x1f', '\x8b', static_cast<char>(shape.method), static_cast<char>(shape.flags)};
    Append_32(bytes, 0x5f000000);  // the time
    bytes += "\x02\x03";           // extra flags, the system
    if ((shape.flags & 0x04) != 0) {
        const std::string extra("Xy\x05\x00hello", 9);
        bytes += static_cast<char>(extra.size());
        bytes += '\0';
        bytes += extra;
    }
    if ((shape.flags & 0x08) != 0) {
        bytes += std::string("table.txt") + '\0';
    }
    if ((shape.flags & 0x10) != 0) {
        bytes += std::string("a comment") + '\0';
    }
    if ((shape.flags & 0x02) != 0) {
        const uLong crc = crc32(0L, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size()));
        const unsigned stored = (crc & 0xffffu) ^ (shape.bad_header_crc ? 1u : 0u);
        bytes += static_cast<char>(stored & 0xff);
        bytes += static_cast<char>(stored >> 8);
    }
    bytes += Deflated(text, shape.level, shape.strategy);
    const uLong crc = crc32(0L, reinterpret_cast<const Bytef*>(text.data()), static_cast<uInt>(text.size()));
    Append_32(bytes, static_cast<std::uint32_t>(crc) ^ shape.crc_change);
    Append_32(bytes, static_cast<std::uint32_t>(text.size()) ^ shape.size_change);
    return bytes;
}

// A last dynamic block with "ab" in it whose literal/length code is
// incomplete: 'a', 'b' and the end of the block have codes of two bits, and
// one code of two bits is left over. zlib refuses it at the block's header.
std::string Incomplete_code_block()
{
    Deflate_bits out;
    Put_four_bit_lengths_block(out);
    for (int symbol = 0; symbol < 257; ++symbol) {
        Put_code(out, symbol == 'a' || symbol == 'b' || symbol == 256 ? 2 : 0, 4);
    }
    Put_code(out, 0, 4);  // no distance code
    Put_code(out, 0, 2);  // 'a', 'b', the end of the block: the codes 00, 01, 10
    Put_code(out, 1, 2);
    Put_code(out, 2, 2);
    Put_bits(out, 0, 7);
    return out.bytes;
}

TEST_F(Gzip_inflaters, ValidStreamsGiveTheSameBytes)
{
    const std::string text = Table_text(1500000, 1);
    const std::string small = Table_text(3000, 2);
    struct Stream_case {
        const char* what;
        std::string packed;
    } const cases[] = {
        {"one member", Member(text)},
        {"level 1", Member(text, {0, Z_DEFLATED, 1})},
        {"level 9", Member(text, {0, Z_DEFLATED, 9})},
        {"stored blocks", Member(text, {0, Z_DEFLATED, 0})},
        {"fixed codes", Member(small, {0, Z_DEFLATED, 6, Z_FIXED})},
        {"runs only", Member(text, {0, Z_DEFLATED, 6, Z_RLE})},
        {"three members",
         Member(text.substr(0, 700001)) + Member(text.substr(700001, 5)) + Member(text.substr(700006))},
        {"an empty member between two", Member(small) + Member("") + Member(small)},
        {"only an empty member", Member("")},
        {"many small members",
         [&] {
             std::string packed;
             for (std::size_t at = 0; at < text.size(); at += 9973) {
                 packed += Member(text.substr(at, 9973));
             }
             return packed;
         }()},
        {"text flag", Member(small, {0x01})},
        {"header CRC", Member(small, {0x02})},
        {"extra field", Member(small, {0x04})},
        {"name", Member(small, {0x08})},
        {"comment", Member(small, {0x10})},
        {"every field", Member(text, {0x1f}) + Member(small, {0x1e})},
        // Zero padding after the last member, as tape and block devices leave it.
        {"a zero byte after the end", Member(small) + std::string(1, '\0')},
        {"zero padding after the end", Member(text) + std::string(512, '\0')},
        {"zero padding over several reads", Member(small) + Member(small) + std::string(700000, '\0')},
    };
    for (const Stream_case& c : cases) {
        const Decoded decoded = Compare(c.packed, c.what, 7);
        EXPECT_EQ(decoded.status, Decode_status::end) << c.what;
    }
}

TEST_F(Gzip_inflaters, DamagedStreamsGiveTheSameBytesAndVerdict)
{
    const std::string text = Table_text(600000, 3);
    const std::string member = Member(text);
    const std::string two = Member(text.substr(0, 200000)) + Member(text.substr(200000));
    std::string corrupt = member;
    corrupt[member.size() / 2] = static_cast<char>(corrupt[member.size() / 2] ^ 0x5a);
    // A member whose one block has an incomplete literal/length code, and
    // the zero bits after it, which that code reads as a literal, cut short.
    const std::string incomplete_cut = std::string("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03\x85\x90\x4b\x4e\xc3\x50"
                                                   "\x0c\x45\xe7\xad\x22\x28\x78\xf2\x0a\x33\x85\x85\x54\xa5\xcd\x00"
                                                   "\xa9\xa5\x12\x2d\x03\x76\x37\x00\x00\x00\x00\x00\x00\x00\x00\x00"
                                                   "\x00\x02\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\xff\xff\xff\x0f",
                                                   64) +
                                       std::string(68, '\0') + "\x85";
    struct Damage_case {
        const char* what;
        std::string packed;
    } const cases[] = {
        {"a bad CRC-32", Member(text, {0, Z_DEFLATED, 6, Z_DEFAULT_STRATEGY, 1})},
        {"a bad length", Member(text, {0, Z_DEFLATED, 6, Z_DEFAULT_STRATEGY, 0, 0x100})},
        {"a bad CRC-32 in the first of two members",
         Member(text, {0, Z_DEFLATED, 6, Z_DEFAULT_STRATEGY, 0x80000000}) + member},
        {"a bad header CRC", Member(text, {0x02, Z_DEFLATED, 6, Z_DEFAULT_STRATEGY, 0, 0, true})},
        {"a reserved flag", Member(text, {0x20})},
        {"another method", Member(text, {0, 7})},
        {"a corrupt byte", corrupt},
        {"the last byte missing", member.substr(0, member.size() - 1)},
        {"the trailer missing", member.substr(0, member.size() - 8)},
        {"cut in the second member's header", two.substr(0, Member(text.substr(0, 200000)).size() + 5)},
        {"trailing text", member + "trailing text\n"},
        {"zero padding, then text", member + std::string(512, '\0') + "x"},
        {"zero padding, then a member", member + std::string(512, '\0') + member},
        {"a signature alone after the end", member + "\x1f\x8b"},
        {"half a header after the end", member + member.substr(0, 6)},
        {"a header alone after the end", member + member.substr(0, 10)},
        {"the signature alone", "\x1f\x8b"},
        {"a header without data", member.substr(0, 10)},
        {"a block of the reserved type", member.substr(0, 10) + std::string("\x07\x00\x00\x00", 4)},
        {"a stored block whose length check fails", member.substr(0, 10) + std::string("\x01\x05\x00\x00\x00", 5)},
        // ISA-L reads the block and finds the CRC-32 wrong; zlib stops at its header.
        {"an incomplete code and a bad CRC-32",
         member.substr(0, 10) + Incomplete_code_block() + std::string("\x01\x02\x03\x04\x02\x00\x00\x00", 8)},
        {"an incomplete code after a whole member",
         member + member.substr(0, 10) + Incomplete_code_block() + std::string(8, '\0')},
        // ISA-L hands on what it reads with an incomplete code before the
        // stream's end shows it cut; zlib gives nothing of that block.
        {"an incomplete code, cut in the trailer", member.substr(0, 10) + Incomplete_code_block() + "\x01\x02"},
        {"an incomplete code, then the file's end", member.substr(0, 10) + Incomplete_code_block()},
        {"an incomplete code, cut in its block", incomplete_cut},
        {"an incomplete code in the second member, cut",
         member + member.substr(0, 10) + Incomplete_code_block().substr(0, 150)},
    };
    for (const Damage_case& c : cases) {
        const Decoded decoded = Compare(c.packed, c.what, 300);
        EXPECT_EQ(decoded.status, Decode_status::error) << c.what;
        EXPECT_EQ(decoded.problem, Read_problem::damaged) << c.what;
    }
}

TEST_F(Gzip_inflaters, StreamsCutAnywhereGiveTheSameBytes)
{
    const std::string text = Table_text(300000, 4);
    const std::string packed = Member(text.substr(0, 100000), {0x1e}) + Member(text.substr(100000));
    std::mt19937 random(5);
    for (int i = 0; i < 150; ++i) {
        const std::size_t cut = random() % packed.size();
        Compare(packed.substr(0, cut), "cut at " + std::to_string(cut), i % 10 == 0 ? 1 + random() % 5000 : 0);
    }
    // Every cut in the first member's header and in its trailer.
    for (std::size_t cut = 0; cut < 40; ++cut) {
        Compare(packed.substr(0, cut), "cut at " + std::to_string(cut));
    }
    const std::size_t first_end = Member(text.substr(0, 100000), {0x1e}).size();
    for (std::size_t cut = first_end - 12; cut < first_end + 14; ++cut) {
        Compare(packed.substr(0, cut), "cut at " + std::to_string(cut));
    }
}

TEST_F(Gzip_inflaters, InputInPiecesGivesTheSameBytesAndVerdict)
{
    const std::string text = Table_text(200000, 8);
    std::string many;
    for (std::size_t at = 0; at < text.size(); at += 1999) {
        many += Member(text.substr(at, 1999), {static_cast<unsigned char>(at % 32 & 0x1e)});
    }
    const std::string two = Member(text.substr(0, 100000), {0x1e}) + Member(text.substr(100000));
    std::string corrupt = two;
    corrupt[two.size() * 3 / 4] = static_cast<char>(corrupt[two.size() * 3 / 4] ^ 0x21);
    const std::string cases[] = {many,
                                 two,
                                 corrupt,
                                 many + "trailing",
                                 many.substr(0, many.size() - 3),
                                 two.substr(0, two.size() / 2),
                                 Member(text, {0, Z_DEFLATED, 0})};
    unsigned seed = 9;
    for (const std::string& packed : cases) {
        for (int i = 0; i < 4; ++i) {
            Compare_in_pieces(packed, "case " + std::to_string(&packed - cases) + ", seed " + std::to_string(seed),
                              seed);
            ++seed;
        }
    }
}

TEST_F(Gzip_inflaters, RandomDamageGivesTheSameBytesAndVerdict)
{
    const std::string text = Table_text(200000, 6);
    const std::string packed = Member(text) + Member(text.substr(0, 5000), {0x08});
    std::mt19937 random(7);
    for (int i = 0; i < 300; ++i) {
        std::string damaged = packed;
        const int changes = 1 + static_cast<int>(random() % 3);
        for (int k = 0; k < changes; ++k) {
            // Mostly near the start, where a changed bit is seen soonest.
            const std::size_t at = k == 0 && i % 2 == 0 ? 10 + random() % 300 : random() % damaged.size();
            damaged[at] = static_cast<char>(damaged[at] ^ (1 + random() % 255));
        }
        Compare(damaged, "random damage " + std::to_string(i), i % 25 == 0 ? 1 + random() % 5000 : 0);
    }
    // Random bytes after the signature.
    for (int i = 0; i < 300; ++i) {
        std::string bytes = "\x1f\x8b\x08";
        bytes += static_cast<char>(random() % 4 == 0 ? random() % 256 : 0);
        const std::size_t size = random() % 2000;
        for (std::size_t k = 0; k < size; ++k) {
            bytes += static_cast<char>(random() % 256);
        }
        Compare(bytes, "random bytes " + std::to_string(i));
    }
}

}  // namespace
