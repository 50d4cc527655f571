/*
 * Wraps read, pread, poll, write and writev in loops that repeat a call cut short by a signal, so
 * callers do not see EINTR as a failure. The readers return after one completed call, which may
 * give fewer bytes than asked for. The writers go on from where the last write stopped until the
 * text is out or a write gets nowhere. No state outlives a call.
 */
#include <algorithm>
#include <cerrno>

#include <poll.h>
#include <sys/uio.h>
#include <unistd.h>

#include "run/file_io/file_io.h"

ssize_t Read_some(int fd, char* bytes, std::size_t size)
{
    for (;;) {
        const ssize_t got = read(fd, bytes, size);
        if (got >= 0 || errno != EINTR) {
            return got;
        }
    }
}

ssize_t Read_some_at(int fd, char* bytes, std::size_t size, std::uint64_t offset)
{
    for (;;) {
        const ssize_t got = pread(fd, bytes, size, static_cast<off_t>(offset));
        if (got >= 0 || errno != EINTR) {
            return got;
        }
    }
}

bool Readable_now(int fd)
{
    struct pollfd ready = {fd, POLLIN, 0};
    for (;;) {
        // The zero timeout makes poll return at once: 0 when nothing is ready, 1 when there is
        // data, a hang-up or an error.
        const int result = poll(&ready, 1, 0);
        if (result >= 0) {
            return result > 0;
        }
        if (errno != EINTR) {
            return true;  // the read itself will tell
        }
    }
}

std::size_t Write_bytes(int fd, const std::string& text)
{
    std::size_t written = 0;
    while (written < text.size()) {
        const ssize_t done = write(fd, text.data() + written, text.size() - written);
        if (done < 0 && errno == EINTR) {
            continue;
        }
        // A write of 0 bytes ends the loop too, since repeating it might go on for ever.
        if (done <= 0) {
            break;
        }
        written += static_cast<std::size_t>(done);
    }
    return written;
}

std::size_t Write_texts(int fd, const std::string* texts, std::size_t count)
{
    // At most this many pieces a write, well within every system's IOV_MAX.
    constexpr std::size_t pieces_a_write = 64;
    std::size_t written = 0;
    std::size_t first = 0;     // the first text not written whole
    std::size_t first_at = 0;  // and how much of it is written
    for (;;) {
        // Steps over empty texts as well as finished ones, so texts[first] has bytes left below
        // and at least one piece is filled.
        while (first < count && first_at == texts[first].size()) {
            ++first;
            first_at = 0;
        }
        if (first == count) {
            return written;
        }
        iovec pieces[pieces_a_write];
        std::size_t used = 0;
        for (std::size_t k = first; k < count && used < pieces_a_write; ++k) {
            const std::size_t from = k == first ? first_at : 0;
            if (texts[k].size() > from) {
                // The iov_base field is not const, but writev only reads through it.
                pieces[used].iov_base = const_cast<char*>(texts[k].data() + from);
                pieces[used].iov_len = texts[k].size() - from;
                ++used;
            }
        }
        const ssize_t done = writev(fd, pieces, static_cast<int>(used));
        if (done < 0 && errno == EINTR) {
            continue;
        }
        if (done <= 0) {
            return written;
        }
        written += static_cast<std::size_t>(done);
        // Spreads the bytes written over the texts. With sizes 3, 0 and 5 and 5 bytes done, it
        // takes 3, 0 and 2, leaving first at 2 and first_at at 2.
        for (std::size_t left = static_cast<std::size_t>(done); left > 0;) {
            const std::size_t taken = std::min(left, texts[first].size() - first_at);
            first_at += taken;
            left -= taken;
            if (first_at == texts[first].size()) {
                ++first;
                first_at = 0;
            }
        }
    }
}

bool Write_all(int fd, const std::string& text)
{
    return Write_bytes(fd, text) == text.size();
}
