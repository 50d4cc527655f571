// The compressed formats, one row each: the one place that names a format.
// Detection by first bytes and by name, the choice of decompressor and
// compressor, and the console's texts that list or name a format all read it.
#ifndef DENDSUM_RUN_COMPRESSION_FORMAT_TABLE_H
#define DENDSUM_RUN_COMPRESSION_FORMAT_TABLE_H

#include <cstddef>
#include <memory>
#include <string_view>

#include "run/compression/compression.h"
#include "run/compression/formats.h"

// First bytes that show a format. A byte of the file counts with the bits
// its mask byte keeps; an empty mask keeps every bit.
struct Signature {
    std::string_view bytes;  // empty: no signature
    std::string_view mask;
};

struct Compression_format {
    Compression compression;
    std::string_view name;    // as the console names the format, "gzip"
    std::string_view ending;  // of a summary's name that asks for it, ".gz"
    Signature signatures[2];  // a format has one or two
    bool built_in;            // whether this build reads and writes it (libzstd is optional)
    Decoder_opener open_decoder;
    Encoder_opener open_encoder;
};

// Each format's openers, in its own file. gzip.cpp's take ISA-L's inflater
// or deflater where asked for and possible (ISA-L inflates a table in a
// regular file only), zlib's otherwise; the others need nothing of the
// setup or the deflater.
std::unique_ptr<Stream_decoder> Open_gzip_table_decoder(const Decoder_setup& setup);
std::unique_ptr<Stream_encoder> Open_gzip_summary_encoder(Gzip_deflater deflater);
std::unique_ptr<Stream_decoder> Open_zstd_decoder(const Decoder_setup& setup);
std::unique_ptr<Stream_encoder> Open_zstd_encoder(Gzip_deflater deflater);
std::unique_ptr<Stream_decoder> Open_xz_decoder(const Decoder_setup& setup);
std::unique_ptr<Stream_encoder> Open_xz_encoder(Gzip_deflater deflater);

// A string literal's bytes, a zero byte in them included.
template <std::size_t size>
constexpr std::string_view Bytes(const char (&literal)[size])
{
    return std::string_view(literal, size - 1);
}

#ifdef DENDSUM_HAVE_ZSTD
constexpr bool zstd_built_in = true;
#else
constexpr bool zstd_built_in = false;
#endif

// In the order the console lists them in.
inline constexpr Compression_format compression_formats[] = {
    {Compression::gzip,
     "gzip",
     ".gz",
     {{Bytes("\x1f\x8b"), {}}, {}},
     true,
     Open_gzip_table_decoder,
     Open_gzip_summary_encoder},
    // A zstd file may start with a skippable frame, whose magic number is
    // 0x184D2A50 to 0x184D2A5F, little-endian.
    {Compression::zstd,
     "zstd",
     ".zst",
     {{Bytes("\x28\xb5\x2f\xfd"), {}}, {Bytes("\x50\x2a\x4d\x18"), Bytes("\xf0\xff\xff\xff")}},
     zstd_built_in,
     Open_zstd_decoder,
     Open_zstd_encoder},
    {Compression::xz,
     "xz",
     ".xz",
     {{Bytes("\xfd\x37\x7a\x58\x5a\x00"), {}}, {}},
     true,
     Open_xz_decoder,
     Open_xz_encoder},
};

// The row of a format; nullptr for Compression::none.
constexpr const Compression_format* Format_of(Compression compression)
{
    for (const Compression_format& format : compression_formats) {
        if (format.compression == compression) {
            return &format;
        }
    }
    return nullptr;
}

// Every format is told by at least one signature, none longer than the
// bytes Detect_compression is given, each mask as long as its bytes.
constexpr bool Signatures_fit()
{
    for (const Compression_format& format : compression_formats) {
        if (format.signatures[0].bytes.empty()) {
            return false;
        }
        for (const Signature& signature : format.signatures) {
            if (signature.bytes.size() > signature_bytes ||
                (!signature.mask.empty() && signature.mask.size() != signature.bytes.size())) {
                return false;
            }
        }
    }
    return true;
}
static_assert(Signatures_fit(), "a signature for every format, none longer than signature_bytes");

#endif
