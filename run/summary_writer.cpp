#include <unistd.h>

#include "run/summary_writer.h"
#include "run/write_all.h"

void Start_summary(Summary_writer& writer, int fd, std::uint64_t length)
{
    writer.fd = fd;
    writer.length = length;
    writer.pending.clear();
    writer.pending.reserve(summary_batch_limit + 1024);
}

namespace {

// Writes the compressed bytes whole, or cuts the file back to where they
// started: the end of the last flush, which decompresses to whole lines.
bool Write_encoded(Summary_writer& writer)
{
    const std::size_t written = Write_bytes(writer.fd, writer.encoded);
    const bool whole = written == writer.encoded.size();
    // A file that cannot be cut, such as a FIFO, keeps what it took.
    if (whole || (written > 0 && ftruncate(writer.fd, static_cast<off_t>(writer.length)) != 0)) {
        writer.length += written;
    }
    writer.encoded.clear();
    return whole;
}

}  // namespace

bool Start_compressing(Summary_writer& writer, Compression compression)
{
    return Start_encoding(writer.encoding, compression);
}

bool Finish_summary(Summary_writer& writer)
{
    if (writer.encoding.compression == Compression::none) {
        return true;
    }
    return Finish_encoding(writer.encoding, writer.encoded) && Write_encoded(writer);
}

bool Write_pending(Summary_writer& writer)
{
    if (writer.encoding.compression != Compression::none) {
        if (writer.pending.empty()) {
            return true;
        }
        const bool encoded = Encode_flushed(writer.encoding, writer.pending, writer.encoded);
        writer.pending.clear();
        return encoded && Write_encoded(writer);
    }
    const std::size_t written = Write_bytes(writer.fd, writer.pending);
    const bool whole = written == writer.pending.size();
    std::size_t kept = written;
    if (!whole && written > 0) {
        const std::size_t last_newline = writer.pending.rfind('\n', written - 1);
        kept = last_newline == std::string::npos ? 0 : last_newline + 1;
    }
    writer.length += kept;
    if (kept < written && ftruncate(writer.fd, static_cast<off_t>(writer.length)) != 0) {
        // A file that cannot be cut, such as a FIFO, keeps what it took.
        writer.length += written - kept;
    }
    writer.pending.clear();
    return whole;
}
