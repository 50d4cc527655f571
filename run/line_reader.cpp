/*
 * Hands out lines as views into the reader's own buffer, so no line is copied. Read_line tries
 * Read_buffered_line first and calls Fill only when no whole line is buffered and the file has not
 * ended. Filling may move or reallocate the bytes, which leaves earlier views dangling.
 * Start_reading has to run first, as it sizes the buffer and resets the positions.
 */
#include <cerrno>
#include <cstring>

#include <unistd.h>

#include "run/line_reader.h"

namespace {

constexpr std::size_t block_size = 1 << 18;

// Moves the unread bytes to the front and makes room for at least one more
// block, growing the buffer only when a single line needs it.
void Make_room(Line_reader& reader)
{
    const std::size_t unread = reader.end - reader.begin;
    if (reader.begin > 0) {
        // The two ranges may overlap, hence memmove. The searched count is relative to begin, so
        // it stays right after the move.
        std::memmove(reader.buffer.data(), reader.buffer.data() + reader.begin, unread);
        reader.begin = 0;
        reader.end = unread;
    }
    // With 300000 unread bytes in a buffer of 524288, only 224288 are free, less than the block of
    // 262144, so it grows to 562144.
    if (reader.buffer.size() - reader.end < block_size) {
        reader.buffer.resize(reader.end + block_size);
    }
}

// Reads more bytes after the unread ones. False on a read error.
bool Fill(Line_reader& reader)
{
    Make_room(reader);
    for (;;) {
        const ssize_t got = read(reader.fd, reader.buffer.data() + reader.end, reader.buffer.size() - reader.end);
        if (got > 0) {
            reader.end += static_cast<std::size_t>(got);
            reader.bytes_read += static_cast<std::uint64_t>(got);
            return true;
        }
        // Make_room left at least a block free, so 0 means the end of the file and not a request
        // for no bytes.
        if (got == 0) {
            reader.at_end = true;
            return true;
        }
        if (errno != EINTR) {
            return false;
        }
    }
}

} // namespace

void Start_reading(Line_reader& reader, int fd)
{
    reader.fd = fd;
    reader.buffer.assign(block_size, '\0');
    reader.begin = 0;
    reader.end = 0;
    reader.searched = 0;
    reader.at_end = false;
    reader.bytes_read = 0;
}

bool Read_buffered_line(Line_reader& reader, std::string_view& line, Read_status& status)
{
    const char* first = reader.buffer.data() + reader.begin;
    const std::size_t unread = reader.end - reader.begin;
    const void* newline = std::memchr(first + reader.searched, '\n', unread - reader.searched);
    if (newline != nullptr) {
        const std::size_t length = static_cast<std::size_t>(static_cast<const char*>(newline) - first);
        line = std::string_view(first, length);
        reader.begin += length + 1;
        reader.searched = 0;
        status = Read_status::line;
        return true;
    }
    if (!reader.at_end) {
        // The next search starts at the new bytes, so a line spanning many blocks is not scanned
        // again from its start.
        reader.searched = unread;
        return false;
    }
    // A file ending in a newline gets here with nothing unread, so no extra empty line follows its
    // last one.
    if (reader.end == reader.begin) {
        status = Read_status::end;
        return true;
    }
    line = std::string_view(first, unread);
    reader.begin = reader.end;
    reader.searched = 0;
    status = Read_status::line;
    return true;
}

Read_status Read_line(Line_reader& reader, std::string_view& line)
{
    Read_status status;
    while (!Read_buffered_line(reader, line, status)) {
        if (!Fill(reader)) {
            return Read_status::error;
        }
    }
    return status;
}
