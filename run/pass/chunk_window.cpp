#include <algorithm>
#include <cstring>

#include "run/file_io/file_io.h"
#include "run/pass/chunk_window.h"
#include "run/pass/pass.h"

bool Read_further(int fd, File_window& window, std::uint64_t from)
{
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
    const std::uint64_t short_of = window.needed > read_at ? window.needed - read_at : 0;
    const std::size_t wanted = static_cast<std::size_t>(
        std::min<std::uint64_t>({chunk_read_bytes, short_of + read_past_chunk, window.ends_at - read_at}));
    if (window.bytes.size() - window.filled < wanted) {
        window.bytes.resize(window.filled + wanted);
    }
    const ssize_t got = Read_some_at(fd, window.bytes.data() + window.filled, wanted, read_at);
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
        if (!Read_further(fd, window, from)) {
            return false;
        }
    }
}
