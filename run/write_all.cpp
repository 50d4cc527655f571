/*
 * Hands the text to write() in a loop, each call starting after the bytes already taken, and stops
 * at the first real failure.
 */
#include <cerrno>

#include <unistd.h>

#include "run/write_all.h"

std::size_t Write_bytes(int fd, const std::string& text)
{
    std::size_t written = 0;
    while (written < text.size()) {
        const ssize_t done = write(fd, text.data() + written, text.size() - written);
        if (done < 0 && errno == EINTR) {
            continue;
        }
        // Zero ends the loop too, since retrying it might never finish.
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
