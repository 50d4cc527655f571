/*
 * Turns a summary's text into output bytes, compressed or plain. Start_encoding comes first and
 * sets up the stream that Encode_flushed and Finish_encoding then share. A null stream means plain
 * text.
 */
#include <cstdlib>

#include "run/compression/compression.h"
#include "run/compression/format_table.h"
#include "run/compression/formats.h"

namespace {

std::unique_ptr<Stream_encoder> Open_encoder(Compression compression, Gzip_deflater deflater)
{
    const Compression_format* const format = Format_of(compression);
    return format == nullptr ? nullptr : format->open_encoder(deflater);
}

// A summary without a compressor is its text itself.
bool Encode(Encoding& encoding, std::string_view text, bool finish, std::string& out)
{
    if (encoding.stream == nullptr) {
        out.append(text.data(), text.size());
        return true;
    }
    return encoding.stream->Encode(text, finish, out);
}

}  // namespace

Gzip_deflater Gzip_deflater_of(const char* setting)
{
    if (setting != nullptr && std::string_view(setting) == "zlib") {
        return Gzip_deflater::zlib;
    }
    // Any setting but "zlib", null included, gets ISA-L where it is built in; the inflater's
    // answer stands for the deflater too.
    return Gzip_inflater_built_in(Gzip_inflater::isal) ? Gzip_deflater::isal : Gzip_deflater::zlib;
}

bool Start_encoding(Encoding& encoding, Compression compression)
{
    encoding.compression = compression;
    encoding.stream = Open_encoder(compression, Gzip_deflater_of(std::getenv("DENDSUM_GZIP_DEFLATER")));
    // A null stream is right only for Compression::none; for another format the text would go out
    // uncompressed, so it is a failure.
    return compression == Compression::none || encoding.stream != nullptr;
}

Compression Compression_of(const Encoding& encoding)
{
    return encoding.compression;
}

bool Encode_flushed(Encoding& encoding, std::string_view text, std::string& out)
{
    return Encode(encoding, text, false, out);
}

bool Finish_encoding(Encoding& encoding, std::string& out)
{
    // No text is added here, so a plain summary gains nothing, while a compressor still writes its
    // ending.
    return Encode(encoding, std::string_view(), true, out);
}
