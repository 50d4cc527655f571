#include <algorithm>
#include <cstring>
#include <new>

#include <sys/stat.h>
#include <unistd.h>

#include "run/file_io/file_io.h"
#include "run/input/line_reader.h"

namespace {

constexpr std::size_t block_size = 1 << 18;

// Moves the unread bytes to the front and makes room for at least one more
// block, growing the buffer only when a single line needs it.
void Make_room(Line_reader& reader)
{
    const std::size_t unread = reader.end - reader.begin;
    if (reader.begin > 0) {
        std::memmove(reader.buffer.data(), reader.buffer.data() + reader.begin, unread);
        reader.begin = 0;
        reader.end = unread;
    }
    if (reader.buffer.size() - reader.end < block_size) {
        reader.buffer.resize(reader.end + block_size);
    }
}

// Reads more bytes of the file after the unread ones, up to the size a
// regular file had when it was opened. False on a read error, and when the
// file ends before that size.
bool Fill_plain(Line_reader& reader)
{
    Make_room(reader);
    std::size_t wanted = reader.buffer.size() - reader.end;
    if (reader.file_bytes > 0) {
        const std::uint64_t left = reader.file_bytes > reader.bytes_read ? reader.file_bytes - reader.bytes_read : 0;
        wanted = static_cast<std::size_t>(std::min<std::uint64_t>(wanted, left));
        if (wanted == 0) {
            reader.at_end = true;
            return true;
        }
    }
    const ssize_t got = Read_some(reader.fd, reader.buffer.data() + reader.end, wanted);
    if (got < 0) {
        reader.problem = Read_problem::read_error;
        return false;
    }
    if (got == 0 && reader.file_bytes > 0) {
        reader.problem = Read_problem::shrank;
        return false;
    }
    if (got == 0) {
        reader.at_end = true;
    }
    reader.end += static_cast<std::size_t>(got);
    reader.bytes_read += static_cast<std::uint64_t>(got);
    return true;
}

// Takes the next decompressed block, with the unread bytes before it.
bool Fill_decoded(Line_reader& reader)
{
    Decoded_block block;
    Take_block(reader.decoding, block);
    const std::size_t unread = reader.end - reader.begin;
    if (unread <= decoded_headroom) {
        // The block goes in place of the buffer, the unread bytes in its headroom.
        const std::size_t begin = decoded_headroom - unread;
        std::memcpy(block.bytes.data() + begin, reader.buffer.data() + reader.begin, unread);
        reader.buffer.swap(block.bytes);
        reader.begin = begin;
        reader.end = decoded_headroom + block.size;
    } else {
        // A line longer than the headroom: the block joins it in the buffer.
        std::memmove(reader.buffer.data(), reader.buffer.data() + reader.begin, unread);
        if (reader.buffer.size() < unread + block.size) {
            reader.buffer.resize(unread + block.size);
        }
        std::memcpy(reader.buffer.data() + unread, block.bytes.data() + decoded_headroom, block.size);
        reader.begin = 0;
        reader.end = unread + block.size;
    }
    if (block.bytes.size() > decoded_headroom + decoded_block) {
        // A buffer that grew for a long line is not kept for the next blocks.
        std::vector<char>(decoded_headroom + decoded_block).swap(block.bytes);
    }
    Return_buffer(reader.decoding, std::move(block.bytes));
    reader.bytes_read = block.compressed_through;
    if (block.status == Decode_status::end) {
        reader.at_end = true;
    } else if (block.status == Decode_status::error) {
        // The bytes decoded before the fault are still handed out.
        reader.failed = true;
        reader.problem = block.problem;
        return block.size > 0;
    }
    return true;
}

// Reads the first bytes and, when they show a compressed table, starts
// decompressing it with them.
bool Sniff(Line_reader& reader)
{
    reader.sniffed = true;
    while (reader.end - reader.begin < signature_bytes && !reader.at_end) {
        if (!Fill_plain(reader)) {
            return false;
        }
    }
    reader.compression =
        Detect_compression(std::string_view(reader.buffer.data() + reader.begin, reader.end - reader.begin));
    if (reader.compression == Compression::none) {
        return true;
    }
    if (!Compression_built_in(reader.compression)) {
        reader.failed = true;
        reader.problem = Read_problem::not_in_build;
        return false;
    }
    if (!Start_decoding(reader.decoding, reader.fd, reader.may_wait, reader.compression,
                        std::string_view(reader.buffer.data() + reader.begin, reader.end - reader.begin),
                        reader.decoding_threads)) {
        reader.failed = true;
        reader.problem = Read_problem::no_thread;
        return false;
    }
    reader.begin = 0;
    reader.end = 0;
    reader.searched = 0;
    reader.at_end = false;
    return Fill_decoded(reader);
}

bool Fill_more(Line_reader& reader)
{
    if (!reader.sniffed) {
        return Sniff(reader);
    }
    return reader.compression == Compression::none ? Fill_plain(reader) : Fill_decoded(reader);
}

// Brings more bytes after the unread ones. False on a read error, damaged
// data, or no memory for a line that long.
bool Fill(Line_reader& reader)
{
    if (reader.failed) {
        return false;
    }
    try {
        return Fill_more(reader);
    } catch (const std::bad_alloc&) {
        // The line being read is lost, and its room freed for what follows;
        // the lines before it were handed out.
        std::vector<char>().swap(reader.buffer);
        reader.begin = 0;
        reader.end = 0;
        reader.searched = 0;
        reader.failed = true;
        reader.problem = Read_problem::out_of_memory;
        return false;
    }
}

}  // namespace

void Start_reading(Line_reader& reader, int fd, int decoding_threads)
{
    reader.fd = fd;
    reader.decoding_threads = decoding_threads;
    reader.buffer.assign(block_size, '\0');
    reader.begin = 0;
    reader.end = 0;
    reader.searched = 0;
    reader.at_end = false;
    reader.bytes_read = 0;
    reader.sniffed = false;
    struct stat info;
    reader.may_wait = fstat(fd, &info) != 0 || !S_ISREG(info.st_mode);
    reader.file_bytes = reader.may_wait || info.st_size <= 0 ? 0 : static_cast<std::uint64_t>(info.st_size);
    reader.compression = Compression::none;
    reader.failed = false;
    reader.problem = Read_problem::none;
}

bool Check_rest(Line_reader& reader)
{
    while (reader.compression != Compression::none && !reader.at_end) {
        reader.begin = reader.end;
        reader.searched = 0;
        if (!Fill(reader)) {
            return false;
        }
    }
    return true;
}

void Stop_reading(Line_reader& reader)
{
    Stop_decoding(reader.decoding);
    close(reader.fd);
    reader.fd = -1;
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
        reader.searched = unread;
        return false;
    }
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

Read_problem Reading_problem(const Line_reader& reader)
{
    return reader.problem;
}

void Note_reading_problem(Line_reader& reader, Read_problem problem)
{
    reader.failed = true;
    reader.problem = problem;
}

std::uint64_t File_bytes(const Line_reader& reader)
{
    return reader.file_bytes;
}

std::uint64_t Bytes_read(const Line_reader& reader)
{
    return reader.bytes_read;
}

int Table_fd(const Line_reader& reader)
{
    return reader.fd;
}

bool May_wait(const Line_reader& reader)
{
    return reader.may_wait;
}

bool Plain_table(const Line_reader& reader)
{
    return reader.sniffed && reader.compression == Compression::none && !reader.failed;
}

std::uint64_t Bytes_handed_out(const Line_reader& reader)
{
    return reader.bytes_read - (reader.end - reader.begin);
}
