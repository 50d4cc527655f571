#include <unistd.h>

#include "run/file_io/file_io.h"
#include "run/output/summary_writer.h"

void Start_summary(Summary_writer& writer, int fd, std::uint64_t length)
{
    writer.fd = fd;
    writer.length = length;
    writer.pending.clear();
    writer.pending.reserve(summary_batch_limit + 1024);
}

void Keep_live(Summary_writer& writer, bool live)
{
    writer.live = live;
}

void Set_line_precision(Summary_writer& writer, Field_precision precision)
{
    writer.precision = precision;
}

Field_precision Line_precision(const Summary_writer& writer)
{
    return writer.precision;
}

std::string& Pending_lines(Summary_writer& writer)
{
    return writer.pending;
}

std::uint64_t Summary_length(const Summary_writer& writer)
{
    return writer.length;
}

bool Close_summary(Summary_writer& writer)
{
    return close(writer.fd) == 0;
}

namespace {

// Writes the compressed bytes whole, in one write unless the kernel takes
// fewer, or cuts the file back to where they started: the end of the last
// flush, which decompresses to whole lines.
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

// Compresses the first length bytes of the unflushed lines with a flush
// after them, writes them and drops them.
bool Flush_lines(Summary_writer& writer, std::size_t length)
{
    const bool encoded =
        Encode_flushed(writer.encoding, std::string_view(writer.unflushed.data(), length), writer.encoded);
    writer.unflushed.erase(0, length);
    return encoded && Write_encoded(writer);
}

// Moves the pending lines behind the unflushed ones and flushes at every
// flush point they reach; all of them when flush_all.
bool Write_compressed(Summary_writer& writer, bool flush_all)
{
    writer.unflushed += writer.pending;
    writer.pending.clear();
    while (writer.unflushed.size() >= compressed_flush_bytes) {
        // The unflushed lines are whole, so a newline ends them.
        const std::size_t point = writer.unflushed.find('\n', compressed_flush_bytes - 1) + 1;
        if (!Flush_lines(writer, point)) {
            return false;
        }
    }
    return !(flush_all || writer.live) || writer.unflushed.empty() || Flush_lines(writer, writer.unflushed.size());
}

bool Write_plain(Summary_writer& writer)
{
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

}  // namespace

bool Start_compressing(Summary_writer& writer, Compression compression)
{
    return Start_encoding(writer.encoding, compression);
}

bool Finish_summary(Summary_writer& writer)
{
    if (Compression_of(writer.encoding) == Compression::none) {
        return true;
    }
    // The last lines and the stream's end go out in one write.
    writer.unflushed += writer.pending;
    writer.pending.clear();
    const bool encoded =
        (writer.unflushed.empty() || Encode_flushed(writer.encoding, writer.unflushed, writer.encoded)) &&
        Finish_encoding(writer.encoding, writer.encoded);
    writer.unflushed.clear();
    return encoded && Write_encoded(writer);
}

bool Write_pending(Summary_writer& writer)
{
    return Compression_of(writer.encoding) == Compression::none ? Write_plain(writer) : Write_compressed(writer, false);
}

bool Write_pending_flushed(Summary_writer& writer)
{
    return Compression_of(writer.encoding) == Compression::none ? Write_plain(writer) : Write_compressed(writer, true);
}
