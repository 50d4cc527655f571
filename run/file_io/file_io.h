// Reading and writing a file descriptor: the one home of the loops that
// resume after interruptions (EINTR) and short writes.
#ifndef DENDSUM_RUN_FILE_IO_FILE_IO_H
#define DENDSUM_RUN_FILE_IO_FILE_IO_H

#include <cstddef>
#include <cstdint>
#include <string>

#include <sys/types.h>

// Reads up to size bytes of fd into bytes, resuming after interruptions: the
// count read, 0 at the file's end, -1 on a read error.
ssize_t Read_some(int fd, char* bytes, std::size_t size);

// The same, at offset of the file, without moving its position.
ssize_t Read_some_at(int fd, char* bytes, std::size_t size, std::uint64_t offset);

// Whether a read of fd would return without waiting: bytes, its end or an error are there.
bool Readable_now(int fd);

// Writes text to fd, resuming after interruptions and short writes, and
// returns how many of its bytes were written: all of them unless a write
// failed.
std::size_t Write_bytes(int fd, const std::string& text);

// Writes the count texts from texts on to fd as one stream, with as few
// writes as the system allows, resuming after interruptions and short writes;
// returns how many bytes were written, all of them unless a write failed.
std::size_t Write_texts(int fd, const std::string* texts, std::size_t count);

// Writes all of text to fd. False on failure.
bool Write_all(int fd, const std::string& text);

#endif
