// Writing to a file descriptor.
#ifndef DENDSUM_RUN_WRITE_ALL_H
#define DENDSUM_RUN_WRITE_ALL_H

#include <string>

// Writes all of text to fd, resuming after interruptions. False on failure.
bool Write_all(int fd, const std::string& text);

#endif
