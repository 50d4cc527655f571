#include "run/compression/compression.h"
#include "run/compression/formats.h"

namespace {

std::unique_ptr<Stream_encoder> Open_encoder(Compression compression)
{
    switch (compression) {
    case Compression::gzip:
        return Open_gzip_encoder();
    case Compression::zstd:
        return Open_zstd_encoder();
    case Compression::xz:
        return Open_xz_encoder();
    case Compression::none:
        break;
    }
    return nullptr;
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

bool Start_encoding(Encoding& encoding, Compression compression)
{
    encoding.compression = compression;
    encoding.stream = Open_encoder(compression);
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
    return Encode(encoding, std::string_view(), true, out);
}
