/*
 * Reads a table's file through a sliding window and turns the lines that start in one byte range
 * into records. Take_chunk_records resets the window, lets Skip_to_first_line pass over a line
 * begun before the chunk, then alternates Find_newline and Take_pass_record until a line starts at
 * or past the chunk's end. Both searches move the window on through Read_further, which does the
 * reading. Positions are kept as file offsets, so they stay valid when the window's bytes move.
 */
#include <algorithm>
#include <cstring>
#include <string_view>

#include "run/file_io/file_io.h"
#include "run/pass/chunk_window.h"
#include "run/pass/pass.h"
#include "run/pass/record.h"

bool Read_further(int fd, File_window& window, std::uint64_t from)
{
    // from must not lie before window.offset, or the unsigned difference wraps. A from at the end
    // of the held bytes drops them all.
    const std::size_t dropped = static_cast<std::size_t>(std::min<std::uint64_t>(from - window.offset, window.filled));
    if (dropped > 0 && dropped < window.filled) {
        std::memmove(window.bytes.data(), window.bytes.data() + dropped, window.filled - dropped);
    }
    window.filled -= dropped;
    window.offset += dropped;
    const std::uint64_t read_at = window.offset + window.filled;
    if (read_at >= window.ends_at) {
        window.at_end = true;
        return true;
    }
    // A read covers what the chunk still lacks plus room for its last line, capped at
    // chunk_read_bytes and the file's size: 16384 bytes short asks for 32768, 100000 short for
    // 65536, and past the chunk's end it is 16384.
    const std::uint64_t short_of = window.needed > read_at ? window.needed - read_at : 0;
    const std::size_t wanted = static_cast<std::size_t>(
        std::min<std::uint64_t>({chunk_read_bytes, short_of + read_past_chunk, window.ends_at - read_at}));
    if (window.bytes.size() - window.filled < wanted) {
        window.bytes.resize(window.filled + wanted);
    }
    const ssize_t got = Read_some_at(fd, window.bytes.data() + window.filled, wanted, read_at);
    // Zero bytes before a known size means the file got shorter; with unknown_size it is the
    // ordinary end.
    if (got < 0 || (got == 0 && window.ends_at != unknown_size)) {
        window.problem = got < 0 ? Read_problem::read_error : Read_problem::shrank;
        return false;
    }
    if (got == 0) {
        window.at_end = true;
    }
    window.filled += static_cast<std::size_t>(got);
    return true;
}

bool Find_newline(int fd, File_window& window, std::uint64_t from, std::uint64_t& newline)
{
    std::uint64_t searched = from;
    for (;;) {
        const std::size_t start = static_cast<std::size_t>(searched - window.offset);
        if (start < window.filled) {
            const void* found = std::memchr(window.bytes.data() + start, '\n', window.filled - start);
            if (found != nullptr) {
                newline = window.offset +
                          static_cast<std::uint64_t>(static_cast<const char*>(found) - window.bytes.data());
                return true;
            }
            searched = window.offset + window.filled;
        }
        if (window.at_end) {
            newline = window.offset + window.filled;
            return true;
        }
        // Passing from, not searched, keeps the whole line in the window for the caller, however
        // many reads it takes; searched only spares bytes already looked at.
        if (!Read_further(fd, window, from)) {
            return false;
        }
    }
}

namespace {

// Finds where the chunk's first line starts: after the first newline at or
// after the byte before the chunk. No line starts in the chunk when that is
// at its end or later, and none is looked for past it.
Chunk_end Skip_to_first_line(int fd, std::uint64_t chunk_end, File_window& window, std::uint64_t& line_begin)
{
    for (;;) {
        const void* found = window.filled > 0 ? std::memchr(window.bytes.data(), '\n', window.filled) : nullptr;
        if (found != nullptr) {
            line_begin = window.offset +
                         static_cast<std::uint64_t>(static_cast<const char*>(found) - window.bytes.data()) + 1;
            return Chunk_end::more;
        }
        if (window.at_end) {
            return Chunk_end::table_end;
        }
        // No newline from the byte before the chunk up to its end: line_begin at chunk_end makes
        // the caller's loop take nothing and return more.
        if (window.offset + window.filled >= chunk_end) {
            line_begin = chunk_end;
            return Chunk_end::more;
        }
        if (!Read_further(fd, window, window.offset + window.filled)) {
            return Chunk_end::read_error;
        }
    }
}

}  // namespace

Chunk_end Take_chunk_records(const Chunk_source& source, std::uint64_t begin, std::uint64_t end,
                             std::vector<Record_scratch>& scratch, File_window& window, std::string& out)
{
    window.offset = begin > source.records_begin ? begin - 1 : begin;
    window.filled = 0;
    window.at_end = false;
    window.needed = end;
    window.ends_at = source.file_bytes;
    window.problem = Read_problem::none;
    std::uint64_t line_begin = begin;
    if (begin > source.records_begin) {
        // A line starts here only after a newline: the chunk's first line
        // starts after the first newline at or after the byte before it.
        const Chunk_end skipped = Skip_to_first_line(source.fd, end, window, line_begin);
        if (skipped != Chunk_end::more) {
            return skipped;
        }
    }
    while (line_begin < end) {
        std::uint64_t line_end = 0;
        if (!Find_newline(source.fd, window, line_begin, line_end)) {
            return Chunk_end::read_error;
        }
        // With no newline after it, the table's last line ends the table.
        const bool last = window.at_end && line_end == window.offset + window.filled;
        // Nothing follows the table's final newline, so this is the end and not an empty record;
        // an empty line with its own newline goes on to Take_pass_record.
        if (last && line_end == line_begin) {
            return Chunk_end::table_end;
        }
        // The view points into window.bytes, which the next Read_further may shift or reallocate,
        // so the line is taken before the next search.
        const std::string_view line(window.bytes.data() + (line_begin - window.offset),
                                    static_cast<std::size_t>(line_end - line_begin));
        const Record_verdict verdict = Take_pass_record(line, source.plans, scratch, out);
        if (verdict != Record_verdict::accepted) {
            return verdict == Record_verdict::empty ? Chunk_end::empty : Chunk_end::incomplete;
        }
        if (last) {
            return Chunk_end::table_end;
        }
        line_begin = line_end + 1;
    }
    // Accepted records may still wait in scratch, not yet in out, until Finish_pass_records is
    // called.
    return Chunk_end::more;
}
