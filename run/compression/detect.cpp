/*
 * Picks a compression from a stream's first bytes or from a file name's ending, and tells whether
 * the build can handle it. Both lookups try gzip, zstd and xz in turn and fall back to none when
 * nothing matches.
 */
#include "run/compression/compression.h"

namespace {

bool Starts_with(std::string_view bytes, std::string_view prefix)
{
    return bytes.size() >= prefix.size() && bytes.compare(0, prefix.size(), prefix) == 0;
}

bool Ends_with(const std::string& text, std::string_view end)
{
    // The size test comes first because the subtraction would wrap round for a text shorter than
    // end.
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// A zstd file may start with a skippable frame, whose magic number is
// 0x184D2A50 to 0x184D2A5F, little-endian.
bool Starts_with_skippable_frame(std::string_view bytes)
{
    // The mask drops the low four bits, so 5A 2A 4D 18 matches and 60 2A 4D 18 does not.
    return bytes.size() >= 4 && (static_cast<unsigned char>(bytes[0]) & 0xF0) == 0x50 && bytes[1] == '\x2A' &&
           bytes[2] == '\x4D' && bytes[3] == '\x18';
}

}  // namespace

Compression Detect_compression(std::string_view first_bytes)
{
    using namespace std::string_view_literals;
    if (Starts_with(first_bytes, "\x1f\x8b"sv)) {
        return Compression::gzip;
    }
    if (Starts_with(first_bytes, "\x28\xb5\x2f\xfd"sv) || Starts_with_skippable_frame(first_bytes)) {
        return Compression::zstd;
    }
    // The sv suffix keeps the closing zero byte in the prefix, which a plain C string would lose.
    if (Starts_with(first_bytes, "\xfd\x37\x7a\x58\x5a\x00"sv)) {
        return Compression::xz;
    }
    return Compression::none;
}

Compression Compression_of_name(const std::string& name)
{
    if (Ends_with(name, ".gz")) {
        return Compression::gzip;
    }
    if (Ends_with(name, ".zst")) {
        return Compression::zstd;
    }
    if (Ends_with(name, ".xz")) {
        return Compression::xz;
    }
    return Compression::none;
}

bool Compression_built_in(Compression compression)
{
#ifdef DENDSUM_HAVE_ZSTD
    static_cast<void>(compression);
    return true;
#else
    return compression != Compression::zstd;
#endif
}
