// Runs the built dendsum on tables compressed with gzip, zstd and xz by their
// command-line tools: whole, in several members or frames, cut short,
// corrupted, with a bad checksum, and with a window larger than the reader
// allows; and writes summaries named to be compressed, whole, cut by a full
// disk and cut by a kill. The console and the summary are checked against a
// run on the plain table, and the compressed summaries with the tools.
#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include <lzma.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>
#include <zlib.h>
#ifdef DENDSUM_HAVE_ZSTD
#include <zstd.h>
#endif

#include <gtest/gtest.h>

#include "run/compression/compression.h"
#include "run/output/summary_writer.h"
#include "support/binary_test.h"
#include "support/deflate_bits.h"

namespace {

struct Format {
    const char* name;
    Compression compression;
    const char* compress;    // a command from standard input to standard output
    const char* decompress;  // the same the other way
    const char* suffix;      // the ending of a name in the format
};

const Format formats[] = {
    {"gzip", Compression::gzip, "gzip -c", "gzip -dc", ".gz"},
    {"zstd", Compression::zstd, "zstd -q -c", "zstd -q -dc", ".zst"},
    {"xz", Compression::xz, "xz -c", "xz -dc", ".xz"},
};

// Whether cut is whole lines from the start of full.
bool Is_whole_line_prefix(const std::string& cut, const std::string& full)
{
    return !cut.empty() && cut.back() == '\n' && full.compare(0, cut.size(), cut) == 0;
}

class Compressed : public Binary_test {
protected:
    // Runs a shell command in the temporary directory; true on status 0.
    bool Shell(const std::string& command) const
    {
        return std::system(("cd '" + directory + "' && " + command).c_str()) == 0;
    }

    // The bytes of plain compressed by format.
    std::string Compress(const Format& format, const std::string& plain) const
    {
        Write_file(Path("plain.tmp"), plain);
        EXPECT_TRUE(Shell(std::string(format.compress) + " <plain.tmp >packed.tmp"));
        return Read_file(Path("packed.tmp"));
    }

    // What the format's tool decompresses from the file name; true when the
    // stream is whole and its checksum right.
    bool Decompress(const Format& format, const std::string& name, std::string& plain) const
    {
        const bool whole = Shell(std::string(format.decompress) + " '" + name + "' >unpacked.tmp 2>/dev/null");
        plain = Read_file(Path("unpacked.tmp"));
        return whole;
    }

    // The console and the summary of a run on the plain table, to compare with.
    void Run_plain(const std::string& table, Outcome& outcome, std::string& summary) const
    {
        Write_file(Path("t.txt"), table);
        outcome = Run_arguments({"t.txt", "Ca"});
        ASSERT_EQ(outcome.status, 0);
        summary = Read_file(Path("tCa.txt"));
    }

    // A table, whole or damaged, and what it is called.
    struct Threads_case {
        const char* what;
        std::string damaged;
    };

    // Each case run on 1, 3 and 8 threads (DENDSUM_THREADS): the same console,
    // status and summary on every count; for the whole table (packed) the
    // plain table's, for a damaged one a report of it after the whole lines
    // of the plain table's summary.
    template <std::size_t count>
    void Expect_one_threads_outcomes(const Threads_case (&cases)[count], const std::string& packed,
                                     const Outcome& plain, const std::string& plain_summary) const
    {
        for (const Threads_case& c : cases) {
            Write_file(Path("t.txt"), c.damaged);
            Outcome reference;
            std::string reference_summary;
            for (const char* threads : {"1", "3", "8"}) {
                SCOPED_TRACE(std::string(c.what) + ", " + threads + " threads");
                ASSERT_EQ(setenv("DENDSUM_THREADS", threads, 1), 0);
                const Outcome outcome = Run_arguments({"t.txt", "Ca"});
                unsetenv("DENDSUM_THREADS");
                const std::string summary = Read_file(Path("tCa.txt"));
                unlink(Path("tCa.txt").c_str());
                if (std::string(threads) == "1") {
                    reference = outcome;
                    reference_summary = summary;
                    continue;
                }
                EXPECT_EQ(outcome.console, reference.console);
                EXPECT_EQ(outcome.status, reference.status);
                EXPECT_TRUE(summary == reference_summary)
                    << summary.size() << " bytes, not " << reference_summary.size();
            }
            SCOPED_TRACE(c.what);
            if (c.damaged == packed) {
                EXPECT_EQ(reference.console, plain.console);
                EXPECT_EQ(reference.status, 0);
                EXPECT_TRUE(reference_summary == plain_summary) << "not the plain table's summary";
            } else {
                EXPECT_EQ(reference.console, plain.console + "*****  Can't read: t.txt\n");
                EXPECT_EQ(reference.status, 1);
                EXPECT_TRUE(Is_whole_line_prefix(reference_summary, plain_summary))
                    << reference_summary.size() << " bytes";
            }
        }
    }
};

// A table of many records with a hundred dendrite columns, all different,
// long enough for several blocks of every format.
std::string Long_table(long records)
{
    std::string table = "time";
    for (int c = 0; c < 50; ++c) {
        table += " d" + std::to_string(c) + "_Ca_dendrite_submembrane_Ca d" + std::to_string(c) +
                 "_Ca_dendrite_cytosol_Ca";
    }
    table += "\n";
    for (long r = 0; r < records; ++r) {
        table += std::to_string(r) + ".5";
        for (long c = 0; c < 100; ++c) {
            table += " " + std::to_string((r * 7 + c * c) % 1000) + "." + std::to_string((r + c) % 997);
        }
        table += "\n";
    }
    return table;
}

// What the format's library decodes from the start of bytes, fed piece
// bytes a call, as far as they go.
std::string Library_decoded(Compression compression, const std::string& bytes, std::size_t piece)
{
    std::string text;
    char out[1 << 17];
    if (compression == Compression::gzip) {
        z_stream z = {};
        EXPECT_EQ(inflateInit2(&z, 16 + MAX_WBITS), Z_OK);
        int result = Z_OK;
        for (std::size_t at = 0; at < bytes.size() && result == Z_OK; at += piece) {
            z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data() + at));
            z.avail_in = static_cast<uInt>(std::min(piece, bytes.size() - at));
            do {
                z.next_out = reinterpret_cast<Bytef*>(out);
                z.avail_out = sizeof out;
                result = inflate(&z, Z_NO_FLUSH);
                text.append(out, sizeof out - z.avail_out);
            } while (result == Z_OK && z.avail_out == 0);
        }
        inflateEnd(&z);
    } else if (compression == Compression::xz) {
        lzma_stream x = LZMA_STREAM_INIT;
        EXPECT_EQ(lzma_stream_decoder(&x, UINT64_MAX, 0), LZMA_OK);
        lzma_ret result = LZMA_OK;
        for (std::size_t at = 0; at < bytes.size() && result == LZMA_OK; at += piece) {
            x.next_in = reinterpret_cast<const std::uint8_t*>(bytes.data() + at);
            x.avail_in = std::min(piece, bytes.size() - at);
            do {
                x.next_out = reinterpret_cast<std::uint8_t*>(out);
                x.avail_out = sizeof out;
                result = lzma_code(&x, LZMA_RUN);
                text.append(out, sizeof out - x.avail_out);
            } while (result == LZMA_OK && x.avail_out == 0);
        }
        lzma_end(&x);
    } else {
#ifdef DENDSUM_HAVE_ZSTD
        ZSTD_DStream* const z = ZSTD_createDStream();
        std::size_t result = 0;
        for (std::size_t at = 0; at < bytes.size() && ZSTD_isError(result) == 0; at += piece) {
            ZSTD_inBuffer input = {bytes.data() + at, std::min(piece, bytes.size() - at), 0};
            ZSTD_outBuffer output = {out, sizeof out, 0};
            do {
                output.pos = 0;
                result = ZSTD_decompressStream(z, &output, &input);
                text.append(out, output.pos);
            } while (ZSTD_isError(result) == 0 && (input.pos < input.size || output.pos == output.size));
        }
        ZSTD_freeDStream(z);
#else
        ADD_FAILURE() << "no zstd in this build";
#endif
    }
    return text;
}

// What the format's library decodes from the start of bytes, as far as they
// go, as a program reading a file that is still being written would see it.
// zstd's command-line tool keeps back the last part of a stream cut short,
// up to its 128 KiB output buffer, so it cannot show that.
std::string Decodable_prefix(Compression compression, const std::string& bytes)
{
    return Library_decoded(compression, bytes, std::max<std::size_t>(1, bytes.size()));
}

// What the format's streaming decoder hands out of bytes before it finds
// them damaged, fed one byte at a time, so that the call that fails holds no
// more than the byte where the damage shows: a failing call of libzstd's
// hands out nothing of what it decoded.
std::string Streamed_before_damage(Compression compression, const std::string& bytes)
{
    return Library_decoded(compression, bytes, 1);
}

TEST_F(Compressed, ATableIsReadAsTheSameLinesInOneOrSeveralPieces)
{
    const std::string table = Long_table(3000);
    Outcome plain;
    std::string plain_summary;
    Run_plain(table, plain, plain_summary);
    // Cut points inside lines: the pieces are compressed one by one and joined.
    const std::size_t third = table.size() / 3 + 17;
    struct Piece_case {
        const char* what;
        std::vector<std::string> pieces;
    } const cases[] = {
        {"one piece", {table}},
        {"two pieces", {table.substr(0, third), table.substr(third)}},
        {"an empty piece between two", {table.substr(0, third), "", table.substr(third)}},
    };
    for (const Format& format : formats) {
        for (const Piece_case& c : cases) {
            SCOPED_TRACE(std::string(format.name) + ", " + c.what);
            std::string packed;
            for (const std::string& piece : c.pieces) {
                packed += Compress(format, piece);
            }
            // The name does not say the table is compressed: its bytes do.
            Write_file(Path("t.txt"), packed);
            const Outcome outcome = Run_arguments({"t.txt", "Ca"});
            EXPECT_EQ(outcome.console, plain.console);
            EXPECT_EQ(outcome.status, 0);
            EXPECT_EQ(Read_file(Path("tCa.txt")), plain_summary);
        }
    }
}

TEST_F(Compressed, LinesLongerThanADecodedBlockAreReadWhole)
{
    // 80,000 columns: each record is 640 kB, longer than the blocks the
    // decoder hands over, and the last two columns are the selected ones.
    constexpr int columns = 80000;
    std::string table = "t";
    for (int c = 1; c < columns - 2; ++c) {
        table += " x";
    }
    table += " a_Ca_dendrite_cytosol_Ca b_Ca_dendrite_submembrane_Ca\n";
    for (int r = 0; r < 6; ++r) {
        table += std::to_string(r) + ".5000";
        for (int c = 1; c < columns - 2; ++c) {
            table += " " + std::to_string((r + c) % 10) + ".00000";
        }
        table += " " + std::to_string(r) + ".25000 -" + std::to_string(r) + ".7500\n";
    }
    Outcome plain;
    std::string plain_summary;
    Run_plain(table, plain, plain_summary);
    ASSERT_EQ(std::count(plain_summary.begin(), plain_summary.end(), '\n'), 7) << "a header and six records";
    for (const Format& format : formats) {
        SCOPED_TRACE(format.name);
        Write_file(Path("t.txt"), Compress(format, table));
        const Outcome outcome = Run_arguments({"t.txt", "Ca"});
        EXPECT_EQ(outcome.console, plain.console);
        EXPECT_EQ(outcome.status, 0);
        EXPECT_EQ(Read_file(Path("tCa.txt")), plain_summary);
    }
}

// Where the index of an xz stream of one block starts: the stream footer
// (its last 12 bytes) gives the index's size in 4-byte units.
std::size_t Xz_index_offset(const std::string& packed)
{
    std::uint32_t backward = 0;
    for (int i = 3; i >= 0; --i) {
        backward = backward << 8 | static_cast<unsigned char>(packed[packed.size() - 8 + static_cast<std::size_t>(i)]);
    }
    return packed.size() - 12 - (std::size_t{backward} + 1) * 4;
}

// Where a format keeps the checksum of the data before it.
std::size_t Checksum_offset(const Format& format, const std::string& packed)
{
    switch (format.compression) {
    case Compression::gzip:
        return packed.size() - 8;  // CRC-32, then the length
    case Compression::zstd:
        return packed.size() - 4;  // the frame's content checksum ends it
    default:
        return Xz_index_offset(packed) - 8;  // the block's check comes before the index
    }
}

TEST_F(Compressed, DamagedDataIsAReadErrorAfterTheWholeLinesBeforeIt)
{
    const std::string table = Long_table(3000);
    Outcome plain;
    std::string plain_summary;
    Run_plain(table, plain, plain_summary);
    // packed: the table in one member, frame or stream; in_two: in two, the
    // first ending a third of the way into the table.
    struct Damage_case {
        const char* what;
        std::string (*damage)(const Format& format, const std::string& packed, const std::string& in_two);
    } const cases[] = {
        {"cut in the middle", [](const Format&, const std::string& packed,
                                 const std::string&) { return packed.substr(0, packed.size() / 2); }},
        {"last byte missing", [](const Format&, const std::string& packed,
                                 const std::string&) { return packed.substr(0, packed.size() - 1); }},
        {"the second of two members cut short",
         [](const Format&, const std::string&, const std::string& in_two) {
             return in_two.substr(0, in_two.size() * 3 / 4);
         }},
        {"a corrupt byte",
         [](const Format&, const std::string& packed, const std::string&) {
             std::string damaged = packed;
             damaged[packed.size() / 2] = static_cast<char>(packed[packed.size() / 2] ^ 0x5a);
             return damaged;
         }},
        {"a bad checksum",
         [](const Format& format, const std::string& packed, const std::string&) {
             std::string damaged = packed;
             const std::size_t at = Checksum_offset(format, packed);
             damaged[at] = static_cast<char>(packed[at] ^ 1);
             return damaged;
         }},
        {"garbage after the end",
         [](const Format&, const std::string& packed, const std::string&) { return packed + "trailing text\n"; }},
    };
    for (const Format& format : formats) {
        const std::string packed = Compress(format, table);
        const std::size_t third = table.size() / 3;
        const std::string in_two = Compress(format, table.substr(0, third)) + Compress(format, table.substr(third));
        for (const Damage_case& c : cases) {
            SCOPED_TRACE(std::string(format.name) + ", " + c.what);
            Write_file(Path("t.txt"), c.damage(format, packed, in_two));
            const Outcome outcome = Run_arguments({"t.txt", "Ca"});
            EXPECT_EQ(outcome.console, plain.console + "*****  Can't read: t.txt\n");
            EXPECT_EQ(outcome.status, 1);
            const std::string summary = Read_file(Path("tCa.txt"));
            EXPECT_TRUE(Is_whole_line_prefix(summary, plain_summary)) << summary.size() << " bytes";
        }
    }
}

TEST_F(Compressed, AFlippedBitKeepsEveryRecordTheDecoderHandsOutBeforeIt)
{
    // Long enough for many zstd blocks (of 128 KiB) and gzip and xz blocks,
    // so that one call of a decoder spans several of them. Each damaged table
    // must summarise as the whole lines its library hands out before the
    // damage, read as a plain table, with a read error after them.
    const std::string table = Long_table(4000);
    for (const Format& format : formats) {
        if (!Compression_built_in(format.compression)) {
            continue;
        }
        const std::string packed = Compress(format, table);
        std::mt19937 random(11);
        int tried = 0;
        int kept = 0;
        for (int i = 0; i < 60; ++i) {
            // A few in the first bytes, where the header is, the rest anywhere.
            const std::size_t at = i < 6 ? random() % 64 : random() % packed.size();
            std::string damaged = packed;
            damaged[at] = static_cast<char>(damaged[at] ^ (1 << (random() % 8)));
            const std::string decoded = Streamed_before_damage(format.compression, damaged);
            if (decoded == table) {
                continue;  // a bit the format does not check, such as the gzip header's time
            }
            SCOPED_TRACE(std::string(format.name) + ", bit flipped at byte " + std::to_string(at));
            ++tried;
            // No whole line: the run stops where it would read the header.
            const std::string lines = decoded.substr(0, decoded.rfind('\n') + 1);
            Write_file(Path("t.txt"), lines);
            Outcome prefix = Run_arguments({"t.txt", "Ca"});
            const std::string prefix_summary = lines.empty() ? "" : Read_file(Path("tCa.txt"));
            if (lines.empty()) {
                prefix.console.resize(prefix.console.find("outfname: tCa.txt\n") + 18);
            }
            // A line the damage garbled ends the plain run; in the damaged
            // table the read error is what is reported there.
            prefix.console.resize(std::min(prefix.console.size(), prefix.console.find("*****  ")));
            unlink(Path("tCa.txt").c_str());
            Write_file(Path("t.txt"), damaged);
            const Outcome outcome = Run_arguments({"t.txt", "Ca"});
            const std::string summary = Read_file(Path("tCa.txt"));
            EXPECT_EQ(outcome.status, 1);
            EXPECT_EQ(outcome.console, prefix.console + "*****  Can't read: t.txt\n");
            EXPECT_EQ(summary, prefix_summary);
            if (summary == prefix_summary && outcome.console == prefix.console + "*****  Can't read: t.txt\n") {
                ++kept;
            }
        }
        std::printf("%s: %d damaged tables, %d kept every record decoded before the damage\n", format.name, tried,
                    kept);
    }
}

TEST_F(Compressed, ZeroPaddingAfterAGzipTableIsAcceptedAndOtherBytesAreNot)
{
    // Tape and block devices leave zero bytes after a file's end, which gzip
    // -t accepts; anything else after the last member stays an error.
    const std::string table = Long_table(1000);
    Outcome plain;
    std::string plain_summary;
    Run_plain(table, plain, plain_summary);
    const std::string packed = Compress(formats[0], table);
    const std::string half = Compress(formats[0], table.substr(0, table.size() / 2)) +
                             Compress(formats[0], table.substr(table.size() / 2));
    struct Padding_case {
        const char* what;
        std::string bytes;
        bool whole;
    } const cases[] = {
        {"one zero byte", packed + std::string(1, '\0'), true},
        {"512 zero bytes", packed + std::string(512, '\0'), true},
        {"zero bytes over several read blocks", packed + std::string(std::size_t{1300} << 10, '\0'), true},
        {"two members, then zero bytes", half + std::string(4096, '\0'), true},
        {"zero bytes, then text", packed + std::string(512, '\0') + "trailing text\n", false},
        {"zero bytes, then a byte over several read blocks",
         packed + std::string(std::size_t{700} << 10, '\0') + "\x01", false},
        {"zero bytes, then a member", packed + std::string(512, '\0') + packed, false},
        {"zero bytes between two members",
         Compress(formats[0], table.substr(0, table.size() / 2)) + std::string(512, '\0') +
             Compress(formats[0], table.substr(table.size() / 2)),
         false},
    };
    for (const Padding_case& c : cases) {
        SCOPED_TRACE(c.what);
        Write_file(Path("t.gz"), c.bytes);
        EXPECT_EQ(Shell("gzip -t t.gz 2>/dev/null"), c.whole) << "gzip -t disagrees with the case";
        Write_file(Path("t.txt"), c.bytes);
        const Outcome outcome = Run_arguments({"t.txt", "Ca"});
        EXPECT_EQ(outcome.console, plain.console + (c.whole ? "" : "*****  Can't read: t.txt\n"));
        EXPECT_EQ(outcome.status, c.whole ? 0 : 1);
        const std::string summary = Read_file(Path("tCa.txt"));
        if (c.whole) {
            EXPECT_EQ(summary, plain_summary);
        } else {
            EXPECT_TRUE(Is_whole_line_prefix(summary, plain_summary)) << summary.size() << " bytes";
        }
    }
}

TEST_F(Compressed, ADamagedGzipTableThroughAFifoKeepsTheRecordsBeforeTheDamage)
{
    // From a FIFO nothing can be read again, so zlib, which needs no second
    // look at a member, inflates it: ISA-L's bytes of the damaged part would
    // be lost with the call that finds it, and all that call decoded before.
    // Three columns of 20,000 records, about 80,000 bytes compressed.
    std::string table = "time a_dendrite_0_cytosol_Ca a_dendrite_0_submembrane_Ca\n";
    for (int r = 0; r < 20000; ++r) {
        char line[64];
        std::snprintf(line, sizeof line, "%.4f %.6f %.6f\n", r * 0.025, std::sin(r), std::cos(r));
        table += line;
    }
    std::string damaged = Compress(formats[0], table);
    damaged.replace(30000, 4, "\xff\xff\xff\xff");  // deflate data that zlib and ISA-L refuse at once
    const std::string decoded = Streamed_before_damage(Compression::gzip, damaged);
    Write_file(Path("t.txt"), decoded.substr(0, decoded.rfind('\n') + 1));
    Outcome prefix = Run_arguments({"t.txt", "Ca"});
    const std::string prefix_summary = Read_file(Path("tCa.txt"));
    prefix.console.resize(std::min(prefix.console.size(), prefix.console.find("*****  ")));
    const long lines = std::count(prefix_summary.begin(), prefix_summary.end(), '\n');
    ASSERT_GT(lines, 1000) << "the damage shows too early";
    ASSERT_LT(lines, 20001) << "the damage shows only at the end";
    unlink(Path("t.txt").c_str());
    unlink(Path("tCa.txt").c_str());
    std::signal(SIGPIPE, SIG_IGN);
    int console_fd = -1;
    int fifo = -1;
    const pid_t child = Start_on_fifo("t.txt", console_fd, fifo);
    ASSERT_GT(child, 0);
    ASSERT_GE(fifo, 0) << "the run never opened the table";
    Send(fifo, damaged);  // the run may stop reading at the damage
    close(fifo);
    const Outcome outcome = Finish(child, console_fd);
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.console, prefix.console + "*****  Can't read: t.txt\n");
    EXPECT_EQ(Read_file(Path("tCa.txt")), prefix_summary);
}

// A gzip member of text in one dynamic block whose literal/length code is
// incomplete: the 256 bytes and the block's end have codes of nine bits, and
// half the codes of nine bits are left over. Its CRC-32 and length are right:
// ISA-L's inflater reads it whole, zlib's refuses the block at its header.
std::string Incomplete_code_member(const std::string& text)
{
    Deflate_bits out;
    out.bytes.assign("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03", 10);
    Put_four_bit_lengths_block(out);
    for (int symbol = 0; symbol < 257; ++symbol) {
        Put_code(out, 9, 4);
    }
    Put_code(out, 0, 4);  // no distance code
    // Equal lengths: each symbol's code is its number.
    for (const char c : text) {
        Put_code(out, static_cast<unsigned char>(c), 9);
    }
    Put_code(out, 256, 9);
    Put_bits(out, 0, 7);  // the rest of the last byte
    const uLong crc = crc32(0L, reinterpret_cast<const Bytef*>(text.data()), static_cast<uInt>(text.size()));
    for (const std::uint32_t value : {static_cast<std::uint32_t>(crc), static_cast<std::uint32_t>(text.size())}) {
        for (int i = 0; i < 4; ++i) {
            out.bytes += static_cast<char>(value >> (8 * i) & 0xff);
        }
    }
    return out.bytes;
}

TEST_F(Compressed, TheGzipInflaterIsTheOneDendsumGzipInflaterNames)
{
    // The one table the two inflaters read differently shows which ran.
    if (!Gzip_inflater_built_in(Gzip_inflater::isal)) {
        GTEST_SKIP() << "this build has no ISA-L: zlib inflates every gzip table";
    }
    const std::string table = Long_table(20);
    Outcome plain;
    std::string plain_summary;
    Run_plain(table, plain, plain_summary);
    const char* const before = std::getenv("DENDSUM_GZIP_INFLATER");
    const std::string kept = before != nullptr ? before : "";
    struct Inflater_case {
        const char* setting;  // nullptr: not set
        bool whole;           // ISA-L's verdict: the table is whole
    } const cases[] = {{nullptr, true}, {"isal", true}, {"zlib", false}, {"anything else", true}};
    for (const Inflater_case& c : cases) {
        SCOPED_TRACE(c.setting != nullptr ? c.setting : "not set");
        if (c.setting != nullptr) {
            setenv("DENDSUM_GZIP_INFLATER", c.setting, 1);
        } else {
            unsetenv("DENDSUM_GZIP_INFLATER");
        }
        Write_file(Path("t.txt"), Incomplete_code_member(table));
        unlink(Path("tCa.txt").c_str());
        const Outcome outcome = Run_arguments({"t.txt", "Ca"});
        EXPECT_EQ(outcome.status, c.whole ? 0 : 1);
        EXPECT_EQ(Read_file(Path("tCa.txt")), c.whole ? plain_summary : "");
        EXPECT_EQ(Gzip_inflater_of(c.setting), c.whole ? Gzip_inflater::isal : Gzip_inflater::zlib);
    }
    if (before != nullptr) {
        setenv("DENDSUM_GZIP_INFLATER", kept.c_str(), 1);
    } else {
        unsetenv("DENDSUM_GZIP_INFLATER");
    }
}

// Where a gzip stream was flushed: the decompressed length at the end of
// each empty stored block that a sync flush writes, found by inflating a
// block at a time.
std::vector<std::size_t> Gzip_flush_points(const std::string& packed)
{
    std::vector<std::size_t> points;
    z_stream z = {};
    EXPECT_EQ(inflateInit2(&z, 16 + MAX_WBITS), Z_OK);
    std::string out(1 << 20, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.data()));
    z.avail_in = static_cast<uInt>(packed.size());
    std::size_t block_out = 0;  // the decompressed length at the last block's end
    for (int result = Z_OK; result == Z_OK;) {
        z.next_out = reinterpret_cast<Bytef*>(&out[0]);
        z.avail_out = static_cast<uInt>(out.size());
        result = inflate(&z, Z_BLOCK);
        const std::size_t used = packed.size() - z.avail_in;
        const bool at_block_end = (z.data_type & 128) != 0;
        if (at_block_end && z.total_out == block_out && used >= 4 &&
            packed.compare(used - 4, 4, std::string("\x00\x00\xff\xff", 4)) == 0) {
            points.push_back(z.total_out);
        }
        if (at_block_end) {
            block_out = z.total_out;
        }
        EXPECT_TRUE(result == Z_OK || result == Z_STREAM_END) << "inflate says " << result;
    }
    inflateEnd(&z);
    return points;
}

TEST_F(Compressed, AGzipSummaryIsFlushedAtTheLinesItsTextDecides)
{
    // The header line is flushed alone; then each flush ends at the line that
    // brings the text since the last to compressed_flush_bytes; the last
    // lines are flushed before the stream's end. The same for a table read as
    // a stream. Summary lines are 68 bytes, 69 where the cytosol mean is over
    // 1000: the first flush's text is compressed_flush_bytes to the byte,
    // and the second's lines reach one byte short of it, so that a flush
    // point a byte off either way is another line's end.
    std::string table = "time a_dendrite_0_cytosol_Ca a_dendrite_1_cytosol_Ca a_dendrite_0_submembrane_Ca "
                        "a_dendrite_1_submembrane_Ca\n";
    int record = 0;
    const auto add_records = [&](int count, int long_lines) {
        for (int i = 0; i < count; ++i, ++record) {
            const char* const cytosol = i < long_lines ? " 1000.5 1000.5" : " 1.5 1.5";
            table += std::to_string(record * 0.25) + cytosol + " 3 4\n";  // times under 1000: 7 bytes
        }
    };
    add_records(963, 52);  // 911 * 68 + 52 * 69 = 65536
    add_records(963, 51);  // 912 * 68 + 51 * 69 = 65535
    add_records(100, 0);
    Outcome plain;
    std::string plain_summary;
    Run_plain(table, plain, plain_summary);
    std::vector<std::size_t> expected = {plain_summary.find('\n') + 1};
    while (plain_summary.size() - expected.back() >= compressed_flush_bytes) {
        expected.push_back(plain_summary.find('\n', expected.back() + compressed_flush_bytes - 1) + 1);
    }
    if (expected.back() < plain_summary.size()) {
        expected.push_back(plain_summary.size());
    }
    ASSERT_EQ(expected.size(), 4u);
    ASSERT_EQ(expected[1] - expected[0], compressed_flush_bytes) << "the table does not give the lines it should";
    ASSERT_EQ(plain_summary[expected[1] + compressed_flush_bytes - 2], '\n');
    for (const bool gzip_table : {false, true}) {
        SCOPED_TRACE(gzip_table ? "gzip table" : "plain table");
        Write_file(Path("t.txt.gz"), gzip_table ? Compress(formats[0], table) : table);
        ASSERT_EQ(Run_arguments({"t.txt.gz", "Ca"}).status, 0);
        const std::string packed = Read_file(Path("tCa.txt.gz"));
        EXPECT_EQ(Gzip_flush_points(packed), expected);
        EXPECT_EQ(Decodable_prefix(Compression::gzip, packed), plain_summary);
    }
}

TEST_F(Compressed, AWindowLargerThanTheReaderAllowsIsRefusedBeforeTheHeader)
{
    const std::string table = Long_table(10);
    struct Window_case {
        const char* what;
        const char* compress;
        const char* problem;
    } const cases[] = {
        // From a pipe, the tools keep the window they are asked for.
        {"zstd window of 32 MiB", "zstd -q -c --long=25", " (zstd window over 16 MiB)"},
        {"xz dictionary of 32 MiB", "xz -c -8", " (xz needs over 18 MiB to decode)"},
    };
    for (const Window_case& c : cases) {
        SCOPED_TRACE(c.what);
        Write_file(Path("plain.tmp"), table);
        ASSERT_TRUE(Shell(std::string(c.compress) + " <plain.tmp >t.txt"));
        const Outcome outcome = Run_arguments({"t.txt", "Ca"});
        EXPECT_EQ(outcome.console, "argcROOT:    3\nt.txt\nCa\nargvROOT[0]: t.txt\nargvROOT[1]: Ca\n"
                                   "infname:  t.txt\noutfname: tCa.txt\n*****  Can't read" +
                                       std::string(c.problem) + ": t.txt\n");
        EXPECT_EQ(outcome.status, 1);
    }
}

TEST_F(Compressed, MemoryStaysBoundedAtTheLargestWindowsTheReaderAllows)
{
    // More table than any window, so that the whole window is used. A child
    // starts as a copy of this process, so the table is not kept here.
    Outcome plain;
    std::string plain_summary;
    {
        const std::string table = Long_table(60000);
        Run_plain(table, plain, plain_summary);
        Write_file(Path("plain.tmp"), table);
    }
    struct Window_case {
        const char* what;
        const char* compress;
    } const cases[] = {
        {"gzip", "gzip -1 -c"},
        // From a pipe, the tools keep the window they are asked for.
        {"zstd window of 16 MiB", "zstd -q -1 --long=24 -c"},
        {"xz dictionary of 16 MiB", "xz -T1 --lzma2=preset=0,dict=16MiB -c"},
    };
    for (const Window_case& c : cases) {
        SCOPED_TRACE(c.what);
        // A zstd summary, whose compressor takes the most memory of the three.
        ASSERT_TRUE(Shell(std::string(c.compress) + " <plain.tmp >t.txt.zst"));
        const Outcome outcome = Run_arguments({"t.txt.zst", "Ca"});
        EXPECT_EQ(outcome.status, 0);
        std::string summary;
        EXPECT_TRUE(Decompress(formats[1], "tCa.txt.zst", summary));
        EXPECT_EQ(summary, plain_summary);
#ifndef DENDSUM_NOT_NATIVE_MEMORY
        EXPECT_LT(outcome.peak_rss_kb, 32 * 1024);
#endif
    }
}

// The table's bytes in each format, and plain.
struct Table_bytes {
    const char* what;
    const Format* format;  // nullptr for plain text
};

const Table_bytes table_bytes[] = {
    {"plain", nullptr}, {"gzip", &formats[0]}, {"zstd", &formats[1]}, {"xz", &formats[2]}};

// The console of a run on t.txt, as a run on the table name with the summary
// summary_name prints it.
std::string Renamed_console(std::string console, const std::string& name, const std::string& summary_name)
{
    for (const auto& [from, to] :
         {std::pair<std::string, std::string>{"t.txt\n", name + "\n"}, {"tCa.txt\n", summary_name + "\n"}}) {
        for (std::size_t at = console.find(from); at != std::string::npos; at = console.find(from, at + to.size())) {
            console.replace(at, from.size(), to);
        }
    }
    return console;
}

TEST_F(Compressed, ASummaryNamedToBeCompressedIsCompressedWhateverTheTable)
{
    const std::string table = Long_table(3000);
    Outcome plain;
    std::string plain_summary;
    Run_plain(table, plain, plain_summary);
    for (const Table_bytes& bytes : table_bytes) {
        const std::string packed = bytes.format != nullptr ? Compress(*bytes.format, table) : table;
        for (const Format& summary_format : formats) {
            SCOPED_TRACE(std::string(bytes.what) + " table, " + summary_format.name + " summary");
            const std::string name = std::string("t.txt") + summary_format.suffix;
            const std::string summary_name = std::string("tCa.txt") + summary_format.suffix;
            Write_file(Path(name), packed);
            const Outcome outcome = Run_arguments({name, "Ca"});
            EXPECT_EQ(outcome.console, Renamed_console(plain.console, name, summary_name));
            EXPECT_EQ(outcome.status, 0);
            std::string summary;
            EXPECT_TRUE(Decompress(summary_format, summary_name, summary));
            EXPECT_EQ(summary, plain_summary);
        }
        // Any other name is plain text, whatever the table's format.
        SCOPED_TRACE(std::string(bytes.what) + " table, plain summary");
        Write_file(Path("t.txt"), packed);
        EXPECT_EQ(Run_arguments({"t.txt", "Ca"}).status, 0);
        EXPECT_EQ(Read_file(Path("tCa.txt")), plain_summary);
    }
}

TEST_F(Compressed, ACompressedSummaryCutByAFullDiskDecompressesToWholeLines)
{
    const std::string table = Long_table(3000);
    Outcome plain;
    std::string plain_summary;
    Run_plain(table, plain, plain_summary);
    for (const Format& format : formats) {
        SCOPED_TRACE(format.name);
        const std::string name = std::string("t.txt") + format.suffix;
        const std::string summary_name = std::string("tCa.txt") + format.suffix;
        Write_file(Path(name), table);
        ASSERT_EQ(Run_arguments({name, "Ca"}).status, 0);
        const long full_size = File_size(Path(summary_name));
        // A limit inside the compressed lines: what reached the file before
        // the failed write stays, and is whole lines.
        const Outcome outcome = Run({{name, "Ca"}, static_cast<rlim_t>(full_size / 2)});
        EXPECT_EQ(outcome.status, 1);
        EXPECT_NE(outcome.console.find("*****  Can't write: " + summary_name + "\n"), std::string::npos);
        std::string summary;
        Decompress(format, summary_name, summary);
        EXPECT_TRUE(Is_whole_line_prefix(summary, plain_summary)) << summary.size() << " bytes";
        EXPECT_LT(summary.size(), plain_summary.size());
    }
}

TEST_F(Compressed, AWriteErrorOnTheCompressingThreadIsReportedWhereverItFalls)
{
    // A table in a regular file has its summary compressed and written by a
    // thread of its own, many flushes long here so that the pass waits for
    // it too. A failed write there must end the run as one on the pass's
    // thread does: the write error reported, status 1, and the file cut
    // back to the flushes before it.
    const std::string table = Long_table(12000);
    Outcome plain;
    std::string plain_summary;
    Run_plain(table, plain, plain_summary);
    ASSERT_GT(plain_summary.size(), 2 * compressed_flushes_waiting * compressed_flush_bytes);
    for (const Format& format : formats) {
        const std::string name = std::string("t.txt") + format.suffix;
        const std::string summary_name = std::string("tCa.txt") + format.suffix;
        Write_file(Path(name), table);
        ASSERT_EQ(Run_arguments({name, "Ca"}).status, 0);
        const long full_size = File_size(Path(summary_name));
        struct Limit_case {
            const char* what;
            long limit;
        } const cases[] = {
            {"in an early flush", full_size / 10},
            {"in a late flush", full_size * 9 / 10},
            {"in the last write, with the stream's end", full_size - 1},
        };
        for (const Limit_case& c : cases) {
            SCOPED_TRACE(std::string(format.name) + ", " + c.what);
            const Outcome outcome = Run({{name, "Ca"}, static_cast<rlim_t>(c.limit)});
            EXPECT_EQ(outcome.status, 1);
            EXPECT_EQ(outcome.console, Renamed_console(plain.console, name, summary_name) +
                                           "*****  Can't write: " + summary_name + "\n");
            const std::string packed = Read_file(Path(summary_name));
            EXPECT_LE(static_cast<long>(packed.size()), c.limit);
            const std::string summary = Decodable_prefix(format.compression, packed);
            EXPECT_TRUE(Is_whole_line_prefix(summary, plain_summary)) << summary.size() << " bytes";
            EXPECT_LT(summary.size(), plain_summary.size());
        }
    }
}

TEST_F(Compressed, AKilledRunLeavesACompressedPrefixOfTheFullSummary)
{
    for (const Format& format : formats) {
        SCOPED_TRACE(format.name);
        const std::string name = std::string("long.txt") + format.suffix;
        const std::string summary_name = std::string("longCa.txt") + format.suffix;
        bool killed_once = false;
        for (long records = 50000; records <= 200000 && !killed_once; records *= 2) {
            Write_file(Path(name), Long_table(records));
            unlink(Path(summary_name).c_str());
            int console_fd = -1;
            const pid_t child = Start({{name, "Ca"}}, console_fd);
            ASSERT_GT(child, 0);
            // Kill the run once its summary holds a few flushed blocks.
            const struct timespec pause = {0, 100000};
            int status = 0;
            bool ended = false;
            while (!(ended = (waitpid(child, &status, WNOHANG) == child)) && File_size(Path(summary_name)) < 4096) {
                nanosleep(&pause, nullptr);
            }
            if (!ended) {
                kill(child, SIGKILL);
            }
            Finish(child, console_fd);
            if (ended) {
                continue;  // it finished first: try a longer table
            }
            killed_once = true;
            const long cut_size = File_size(Path(summary_name));
            std::string tool_cut;
            EXPECT_FALSE(Decompress(format, summary_name, tool_cut)) << "a killed run's stream has no end";
            const std::string cut = Decodable_prefix(format.compression, Read_file(Path(summary_name)));
            ASSERT_EQ(Run_arguments({name, "Ca"}).status, 0);
            std::string full;
            ASSERT_TRUE(Decompress(format, summary_name, full));
            EXPECT_GT(cut.size(), 0u);
            EXPECT_EQ(cut, full.substr(0, cut.size()));
            // Each flush is written whole, in one write, but the kernel may
            // stop a write that a SIGKILL interrupts at a page boundary of
            // the file.
            EXPECT_TRUE(cut.back() == '\n' || cut_size % 4096 == 0) << cut_size << " bytes";
        }
        EXPECT_TRUE(killed_once) << "every run finished before it could be killed";
    }
}

TEST_F(Compressed, ACompressedSummaryIsTheSameBytesForAnyThreadCount)
{
    // Summary text for several flushes. The plain table is read in chunks by
    // as many threads as asked, whose sizes follow their timing; the gzip
    // table as a stream.
    const std::string table = Long_table(5000);
    Outcome plain;
    std::string plain_summary;
    Run_plain(table, plain, plain_summary);
    ASSERT_GT(plain_summary.size(), 3 * compressed_flush_bytes);
    const std::string gzip_table = Compress(formats[0], table);
    struct Thread_case {
        const char* threads;
        const std::string* table;
    } const cases[] = {{"1", &table}, {"2", &table}, {"8", &table}, {"8", &table}, {"8", &gzip_table}};
    for (const Format& format : formats) {
        const std::string name = std::string("t.txt") + format.suffix;
        const std::string summary_name = std::string("tCa.txt") + format.suffix;
        std::string first;
        for (const Thread_case& c : cases) {
            SCOPED_TRACE(std::string(format.name) + ", " + c.threads + " threads" +
                         (c.table == &gzip_table ? ", gzip table" : ""));
            Write_file(Path(name), *c.table);
            ASSERT_EQ(setenv("DENDSUM_THREADS", c.threads, 1), 0);
            const Outcome outcome = Run_arguments({name, "Ca"});
            unsetenv("DENDSUM_THREADS");
            EXPECT_EQ(outcome.status, 0);
            const std::string packed = Read_file(Path(summary_name));
            if (first.empty()) {
                first = packed;
            }
            EXPECT_TRUE(packed == first) << "not the bytes of the first run";
        }
        std::string summary;
        EXPECT_TRUE(Decompress(format, summary_name, summary));
        EXPECT_EQ(summary, plain_summary);
        // What the stream must carry: zstd's content checksum (the frame
        // header's flag), and an xz stream whose flushes left its one block
        // open, the index holding a single record.
        if (format.compression == Compression::zstd) {
            EXPECT_NE(first[4] & 0x04, 0) << "the frame has no content checksum";
        }
        if (format.compression == Compression::xz) {
            const std::size_t index = Xz_index_offset(first);
            EXPECT_EQ(first[index], '\0') << "the index indicator";
            EXPECT_EQ(first[index + 1], '\1') << "blocks in the stream";
        }
    }
}

TEST_F(Compressed, AnXzTableOfSeveralBlocksGivesOneThreadsSummaryOnAnyThreadCount)
{
    // Blocks of 64 KiB, decoded on the threads DENDSUM_THREADS asks for; the
    // one-thread run is the reference for the damaged tables, and the plain
    // table's for the whole one.
    const std::string table = Long_table(3000);
    Outcome plain;
    std::string plain_summary;
    Run_plain(table, plain, plain_summary);
    const Format blocks = {"xz", Compression::xz, "xz -T3 --block-size=64KiB -1 -c", "xz -dc", ".xz"};
    const std::string packed = Compress(blocks, table);
    const Threads_case cases[] = {
        {"whole", packed},
        {"cut in the middle", packed.substr(0, packed.size() / 2)},
        {"a corrupt byte in a middle block", packed.substr(0, packed.size() / 2) +
                                                 static_cast<char>(packed[packed.size() / 2] ^ 0x5a) +
                                                 packed.substr(packed.size() / 2 + 1)},
        {"a corrupt byte in the index", packed.substr(0, Xz_index_offset(packed) + 2) +
                                            static_cast<char>(packed[Xz_index_offset(packed) + 2] ^ 0x5a) +
                                            packed.substr(Xz_index_offset(packed) + 3)},
    };
    Expect_one_threads_outcomes(cases, packed, plain, plain_summary);
}

TEST_F(Compressed, AZstdTableOfSeveralFramesGivesOneThreadsSummaryOnAnyThreadCount)
{
    // Six frames, each a sixth of the table cut at any byte and compressed on
    // its own, decoded on the threads DENDSUM_THREADS asks for; the one-thread
    // run is the reference for the damaged tables, and the plain table's for
    // the whole one.
    const std::string table = Long_table(3000);
    Outcome plain;
    std::string plain_summary;
    Run_plain(table, plain, plain_summary);
    const Format zstd = {"zstd", Compression::zstd, "zstd -q -c", "zstd -q -dc", ".zst"};
    std::string packed;
    std::vector<std::size_t> starts;  // where each frame starts
    for (std::size_t i = 0; i < 6; ++i) {
        starts.push_back(packed.size());
        packed += Compress(zstd, table.substr(table.size() * i / 6, table.size() * (i + 1) / 6 - table.size() * i / 6));
    }
    const auto flipped = [&packed](std::size_t at) {
        std::string damaged = packed;
        damaged[at] = static_cast<char>(damaged[at] ^ 0x5a);
        return damaged;
    };
    const Threads_case cases[] = {
        {"whole", packed},
        {"cut in the middle", packed.substr(0, packed.size() / 2)},
        {"a corrupt byte in a middle frame", flipped((starts[3] + starts[4]) / 2)},
        {"a corrupt header of a middle frame", flipped(starts[3])},
        {"garbage after the end", packed + "trailing text\n"},
    };
    Expect_one_threads_outcomes(cases, packed, plain, plain_summary);
}

TEST_F(Compressed, AZstdTableOfSeveralFramesWithALargerWindowIsRefusedOnAnyThreadCount)
{
    const std::string table = Long_table(200);
    const Format long_window = {"zstd", Compression::zstd, "zstd -q -c --long=25", "zstd -q -dc", ".zst"};
    Write_file(Path("t.txt"), Compress(long_window, table) + Compress(long_window, table));
    for (const char* threads : {"1", "3", "8"}) {
        SCOPED_TRACE(std::string(threads) + " threads");
        ASSERT_EQ(setenv("DENDSUM_THREADS", threads, 1), 0);
        const Outcome outcome = Run_arguments({"t.txt", "Ca"});
        unsetenv("DENDSUM_THREADS");
        EXPECT_EQ(outcome.console, "argcROOT:    3\nt.txt\nCa\nargvROOT[0]: t.txt\nargvROOT[1]: Ca\n"
                                   "infname:  t.txt\noutfname: tCa.txt\n*****  Can't read (zstd window over 16 MiB): "
                                   "t.txt\n");
        EXPECT_EQ(outcome.status, 1);
    }
}

TEST_F(Compressed, AnXzTableOfSeveralBlocksNeedingMoreThanTheLimitIsRefusedOnAnyThreadCount)
{
    Write_file(Path("plain.tmp"), Long_table(200));
    ASSERT_TRUE(Shell("xz -T3 --block-size=64KiB --lzma2=preset=1,dict=32MiB -c <plain.tmp >t.txt"));
    for (const char* threads : {"1", "3", "8"}) {
        SCOPED_TRACE(std::string(threads) + " threads");
        ASSERT_EQ(setenv("DENDSUM_THREADS", threads, 1), 0);
        const Outcome outcome = Run_arguments({"t.txt", "Ca"});
        unsetenv("DENDSUM_THREADS");
        EXPECT_EQ(outcome.console, "argcROOT:    3\nt.txt\nCa\nargvROOT[0]: t.txt\nargvROOT[1]: Ca\n"
                                   "infname:  t.txt\noutfname: tCa.txt\n*****  Can't read (xz needs over 18 MiB to "
                                   "decode): t.txt\n");
        EXPECT_EQ(outcome.status, 1);
    }
}

TEST_F(Compressed, ATableStillBeingWrittenShowsEachLineBeforeTheNextRecord)
{
    // A simulation writes its table compressed through a FIFO and flushes its
    // stream after each record: each summary line must be in the file before
    // the next record is sent, in a plain summary and in a compressed one,
    // which is then flushed after each line. The stream's first bytes come
    // two at a time, fewer than a format's signature.
    const std::string table = Long_table(6);
    Outcome plain;
    std::string plain_summary;
    Run_plain(table, plain, plain_summary);
    std::vector<std::string> records;
    std::vector<std::size_t> summary_ends;  // the end of each summary line
    for (std::size_t at = 0; at < table.size(); at = table.find('\n', at) + 1) {
        records.push_back(table.substr(at, table.find('\n', at) + 1 - at));
    }
    for (std::size_t at = 0; at < plain_summary.size(); at = plain_summary.find('\n', at) + 1) {
        summary_ends.push_back(plain_summary.find('\n', at) + 1);
    }
    ASSERT_EQ(records.size(), summary_ends.size());
    std::signal(SIGPIPE, SIG_IGN);
    struct Live_case {
        const Format& table;
        const Format* summary;  // nullptr for a plain one
    } const cases[] = {{formats[0], nullptr},     {formats[1], nullptr},     {formats[2], nullptr},
                       {formats[0], &formats[1]}, {formats[1], &formats[2]}, {formats[2], &formats[0]}};
    for (const Live_case& c : cases) {
        const std::string name = std::string("t.txt") + (c.summary != nullptr ? c.summary->suffix : "");
        const std::string summary_name = std::string("tCa.txt") + (c.summary != nullptr ? c.summary->suffix : "");
        SCOPED_TRACE(std::string(c.table.name) + " table, summary " + summary_name);
        unlink(Path(name).c_str());
        unlink(Path(summary_name).c_str());
        // The summary's text so far, decompressed as far as it goes.
        const auto summary_text = [&]() {
            const std::string bytes = Read_file(Path(summary_name));
            return c.summary != nullptr ? Decodable_prefix(c.summary->compression, bytes) : bytes;
        };
        int console_fd = -1;
        int fifo = -1;
        const pid_t child = Start_on_fifo(name, console_fd, fifo);
        ASSERT_GT(child, 0);
        ASSERT_GE(fifo, 0) << "the run never opened the table";
        Encoding encoding;
        ASSERT_TRUE(Start_encoding(encoding, c.table.compression));
        double longest_wait_ms = 0;
        for (std::size_t r = 0; r < records.size() && !HasFailure(); ++r) {
            std::string piece;
            ASSERT_TRUE(Encode_flushed(encoding, records[r], piece));
            const std::size_t step = r == 0 ? 2 : piece.size();
            for (std::size_t at = 0; at < piece.size(); at += step) {
                if (at > 0) {
                    Pause_a_millisecond();  // so that the run reads each piece alone
                }
                EXPECT_TRUE(Send(fifo, piece.substr(at, step)));
            }
            struct timespec sent;
            clock_gettime(CLOCK_MONOTONIC, &sent);
            Wait_until([&] { return summary_text().size() >= summary_ends[r]; });
            struct timespec seen;
            clock_gettime(CLOCK_MONOTONIC, &seen);
            longest_wait_ms = std::max(longest_wait_ms, static_cast<double>(seen.tv_sec - sent.tv_sec) * 1e3 +
                                                            static_cast<double>(seen.tv_nsec - sent.tv_nsec) / 1e6);
            EXPECT_EQ(summary_text(), plain_summary.substr(0, summary_ends[r])) << "after record " << r;
        }
        std::string end;
        EXPECT_TRUE(Finish_encoding(encoding, end) && Send(fifo, end));
        close(fifo);
        const Outcome outcome = Finish(child, console_fd);
        EXPECT_EQ(outcome.status, 0);
        EXPECT_EQ(outcome.console, Renamed_console(plain.console, name, summary_name));
        EXPECT_EQ(summary_text(), plain_summary);
        std::printf("%s table, summary %s: the longest wait for a summary line was %.1f ms\n", c.table.name,
                    summary_name.c_str(), longest_wait_ms);
    }
}

TEST_F(Compressed, AZstdTableMayStartWithSkippableFrames)
{
    // A skippable frame holds bytes a reader passes over; its magic number is
    // any of 0x184D2A50 to 0x184D2A5F, little-endian, then its length.
    using namespace std::string_literals;
    const std::string table = Long_table(20);
    Outcome plain;
    std::string plain_summary;
    Run_plain(table, plain, plain_summary);
    const std::string packed = Compress(formats[1], table);
    for (const std::string& skipped : {"\x5f\x2a\x4d\x18\0\0\0\0"s, "\x50\x2a\x4d\x18\3\0\0\0abc"s}) {
        SCOPED_TRACE("skippable frame of " + std::to_string(skipped.size()) + " bytes");
        Write_file(Path("t.txt"), skipped + packed);
        const Outcome outcome = Run_arguments({"t.txt", "Ca"});
        EXPECT_EQ(outcome.console, plain.console);
        EXPECT_EQ(outcome.status, 0);
        EXPECT_EQ(Read_file(Path("tCa.txt")), plain_summary);
    }
}

}  // namespace
