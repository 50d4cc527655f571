/*
 * Tells a compression format from a file's first bytes or from the ending of a name, by walking
 * the rows of compression_formats in order and returning the first match. Where no row matches,
 * the answer is Compression::none, which has no row itself and so counts as built in.
 */
#include "run/compression/compression.h"
#include "run/compression/format_table.h"

namespace {

bool Starts_with(std::string_view bytes, const Signature& signature)
{
    // A format with one signature leaves its second slot empty; without this test that slot would
    // match every file.
    if (signature.bytes.empty() || bytes.size() < signature.bytes.size()) {
        return false;
    }
    for (std::size_t i = 0; i < signature.bytes.size(); ++i) {
        const unsigned char mask = signature.mask.empty() ? 0xFF : static_cast<unsigned char>(signature.mask[i]);
        // With mask 0xf0, a byte 0x5a against 0x50 differs by 0x0a, which masks to 0 and so
        // matches.
        if (((static_cast<unsigned char>(bytes[i]) ^ static_cast<unsigned char>(signature.bytes[i])) & mask) != 0) {
            return false;
        }
    }
    return true;
}

bool Ends_with(const std::string& text, std::string_view end)
{
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

}  // namespace

Compression Detect_compression(std::string_view first_bytes)
{
    for (const Compression_format& format : compression_formats) {
        for (const Signature& signature : format.signatures) {
            if (Starts_with(first_bytes, signature)) {
                return format.compression;
            }
        }
    }
    return Compression::none;
}

Compression Compression_of_name(const std::string& name)
{
    for (const Compression_format& format : compression_formats) {
        if (Ends_with(name, format.ending)) {
            return format.compression;
        }
    }
    return Compression::none;
}

bool Compression_built_in(Compression compression)
{
    const Compression_format* const format = Format_of(compression);
    return format == nullptr || format->built_in;
}
