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

bool Write_pending(Summary_writer& writer)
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
