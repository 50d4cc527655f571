// Writing to a file descriptor.
#ifndef DENDSUM_RUN_WRITE_ALL_H
#define DENDSUM_RUN_WRITE_ALL_H

#include <cstddef>
#include <string>

// Writes text to fd, resuming after interruptions and short writes, and
// returns how many of its bytes were written: all of them unless a write
// failed.
std::size_t Write_bytes(int fd, const std::string& text);

// Writes all of text to fd. False on failure.
bool Write_all(int fd, const std::string& text);

#endif
