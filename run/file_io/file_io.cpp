#include <cerrno>

#include <poll.h>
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
        if (done <= 0) {
            break;
        }
        written += static_cast<std::size_t>(done);
    }
    return written;
}

bool Write_all(int fd, const std::string& text)
{
    return Write_bytes(fd, text) == text.size();
}
